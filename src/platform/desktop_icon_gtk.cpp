/*
 * Turns a program's path into pixels: the desktop entry gives an icon name or file, GTK or
 * GdkPixbuf loads it, and to_rgba brings it to the common pixel layout and size limit. ThemeIcons
 * runs these steps afresh for each request and caches nothing. Its one field is set at
 * construction and only read afterwards, so requests share no changing state. A step that finds
 * nothing ends the request with an empty result.
 */
#include "platform/desktop_entries.h"
#include "platform/desktop_icon.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <system_error>

namespace vendelo::platform {

namespace fs = std::filesystem;

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

constexpr int icon_size = 256;
// An entry's Icon may name any image file; one larger than this is not decoded at all.
constexpr int max_file_side = 4096;

// Borrows the pixbuf; the caller keeps its reference. Formats other than 8-bit RGB, with or
// without alpha, give nothing.
std::optional<RgbaImage> to_rgba(GdkPixbuf* pixbuf)
{
    if (!pixbuf)
        return std::nullopt;
    Ref<GdkPixbuf> scaled;
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    if (width > icon_size || height > icon_size) {
        // The longer side becomes 256 and the other keeps the ratio: 1024x512 has scale 0.25 and
        // becomes 256x128. For 2000x1 the height would round to 0, so it is held at 1.
        double scale = double(icon_size) / std::max(width, height);
        width = std::max(1, int(std::lround(width * scale)));
        height = std::max(1, int(std::lround(height * scale)));
        scaled.reset(gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_BILINEAR));
        // The scaled copy is owned by scaled, which must outlive the pixel reads below. Scaling
        // can return null when memory runs out, hence the second null check.
        pixbuf = scaled.get();
    }
    if (!pixbuf || width <= 0 || height <= 0 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB
        || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return std::nullopt;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (channels != (alpha ? 4 : 3))
        return std::nullopt;
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);

    RgbaImage image { std::uint32_t(width), std::uint32_t(height), {} };
    image.rgba.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded at the end, so each start is computed from the stride and not from
        // width times channels.
        const guint8* pixel = pixels + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x, pixel += channels)
            image.rgba.insert(image.rgba.end(), { pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : guint8(255) });
    }
    return image;
}

std::optional<RgbaImage> load(GtkIconInfo* info)
{
    if (!info)
        return std::nullopt;
    // Takes over the caller's reference, so the info is released on return even when loading
    // fails.
    Ref<GtkIconInfo> hold(info);
    Ref<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info, nullptr));
    return to_rgba(pixbuf.get());
}

std::optional<RgbaImage> load_image_file(const std::string& path)
{
    int width = 0, height = 0;
    // Reads the size without decoding the image, so the limit applies before memory is spent on
    // pixels. A side of exactly 4096 still passes.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0
        || width > max_file_side || height > max_file_side)
        return std::nullopt;
    // Loading at a size keeps the ratio but would also enlarge, so an image that already fits is
    // loaded as it is.
    Ref<GdkPixbuf> pixbuf(width > icon_size || height > icon_size
            ? gdk_pixbuf_new_from_file_at_size(path.c_str(), icon_size, icon_size, nullptr)
            : gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    return to_rgba(pixbuf.get());
}

// An entry's Icon: a file by absolute path, else a theme name (some entries add the
// file's extension to it, which the theme does not know).
std::optional<RgbaImage> load_entry_icon(GtkIconTheme* theme, std::string icon)
{
    // The name must not be empty, since front() needs a character; icon_for has checked that.
    if (icon.front() == '/')
        return load_image_file(icon);
    // "viewer.png" becomes "viewer", while a name that is nothing but an extension is kept.
    for (std::string_view extension : { ".png", ".svg", ".xpm" })
        if (icon.size() > extension.size() && icon.ends_with(extension))
            icon.resize(icon.size() - extension.size());
    // GTK reads the names up to the null. The pointer refers to icon, so it is taken only after
    // the extension is cut off.
    std::array<const gchar*, 2> names { icon.c_str(), nullptr };
    return load(gtk_icon_theme_choose_icon(theme, names.data(), icon_size, GTK_ICON_LOOKUP_FORCE_REGULAR));
}

class ThemeIcons final : public DesktopIcons {
public:
    explicit ThemeIcons(std::optional<std::vector<fs::path>> data_dirs) : m_data_dirs(std::move(data_dirs)) {}

    std::optional<RgbaImage> icon_for(const fs::path& path) override
    {
        std::error_code error;
        // Tested first, so a folder or missing path costs no walk through the entries.
        if (!fs::is_regular_file(path, error))
            return std::nullopt;
        auto entry_icon = desktop_entry_icon(path, m_data_dirs ? *m_data_dirs : session_data_dirs());
        if (!entry_icon || entry_icon->empty() || is_generic_type_icon(*entry_icon))
            return std::nullopt;
        // A private theme touches no display or widget, so it may live on this thread. One
        // per request: a shared one, on noticing its files changed, would post its change
        // signal to the main loop the window runs, racing the threads that use it.
        Ref<GtkIconTheme> theme(gtk_icon_theme_new());
        if (m_data_dirs)
            set_search_path(theme.get(), *m_data_dirs);
        return load_entry_icon(theme.get(), *entry_icon);
    }

private:
    static void set_search_path(GtkIconTheme* theme, const std::vector<fs::path>& data_dirs)
    {
        std::vector<std::string> folders;
        // The kind is the outer loop, so folders a and b give a/icons, b/icons, a/pixmaps,
        // b/pixmaps.
        for (const char* kind : { "icons", "pixmaps" })
            for (const auto& dir : data_dirs)
                folders.push_back((dir / kind).string());
        // Filled only once folders is complete, because growing that vector could move its strings
        // and leave these pointers dangling.
        std::vector<const gchar*> texts;
        for (const auto& folder : folders)
            texts.push_back(folder.c_str());
        gtk_icon_theme_set_search_path(theme, texts.data(), gint(texts.size()));
    }

    std::optional<std::vector<fs::path>> m_data_dirs; // nothing: the session's
};

} // namespace

std::shared_ptr<DesktopIcons> make_theme_icons(std::vector<fs::path> data_dirs)
{
    return std::make_shared<ThemeIcons>(std::move(data_dirs));
}

std::shared_ptr<DesktopIcons> make_desktop_icons()
{
    // No list is different from an empty one: it keeps GTK's default search path and asks
    // session_data_dirs for the entries.
    return std::make_shared<ThemeIcons>(std::nullopt);
}

} // namespace vendelo::platform
