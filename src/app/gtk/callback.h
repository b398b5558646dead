// A captureless lambda as a GLib signal callback (G_CALLBACK cannot take one whose body
// holds commas).
#pragma once

#include <glib-object.h>

namespace vendelo::gtk {

template<typename F>
GCallback as_callback(F function)
{
    return reinterpret_cast<GCallback>(+function);
}

} // namespace vendelo::gtk
