// The default icon (app/icon.h) in the forms GTK and the desktop take: a pixbuf for the
// windows, PNG bytes for the tray's icon file and the deep-link registration.
// Main thread.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace vendelo::gtk {

// A new reference.
GdkPixbuf* default_icon_pixbuf();

// Empty when it cannot be encoded.
std::string default_icon_png();

} // namespace vendelo::gtk
