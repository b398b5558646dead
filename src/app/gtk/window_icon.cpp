/*
 * Wraps the generated RGBA pixels in a pixbuf, and encodes that same pixbuf as PNG for callers
 * that need file bytes.
 */
#include "app/gtk/window_icon.h"

#include "app/icon.h"

namespace vendelo::gtk {

GdkPixbuf* default_icon_pixbuf()
{
    auto icon = default_icon_rgba();
    // g_bytes_new copies the pixels, so the pixbuf stays valid after the local array is gone.
    GBytes* bytes = g_bytes_new(icon.data(), icon.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon_size, icon_size, icon_size * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

std::string default_icon_png()
{
    GdkPixbuf* pixbuf = default_icon_pixbuf();
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string png;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr))
        png.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return png;
}

} // namespace vendelo::gtk
