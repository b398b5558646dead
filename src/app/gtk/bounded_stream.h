// An input stream that ends after `length` bytes of another one: the body of a byte-range
// answer, read from a file stream already positioned at the range's first byte.
#pragma once

#include <gio/gio.h>

namespace vendelo::gtk {

// Takes a reference on `base` and closes it when closed.
GInputStream* bounded_stream_new(GInputStream* base, guint64 length);

} // namespace vendelo::gtk
