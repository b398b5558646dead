/*
 * Implements a GIO filter stream that counts down the bytes it may still hand out and reports the
 * end of the stream at zero. bounded_stream_new wraps the base stream and sets the count; reads
 * and skips then both draw on that one count. Each clamps its request first and afterwards
 * subtracts what the base stream really delivered.
 */
#include "app/gtk/bounded_stream.h"

#include <algorithm>

namespace vendelo::gtk {

namespace {

struct BoundedStream {
    GFilterInputStream parent;
    guint64 remaining;
};

struct BoundedStreamClass {
    GFilterInputStreamClass parent_class;
};

GType bounded_stream_get_type();

G_DEFINE_TYPE(BoundedStream, bounded_stream, G_TYPE_FILTER_INPUT_STREAM)

BoundedStream* self_of(GInputStream* stream) { return G_TYPE_CHECK_INSTANCE_CAST(stream, bounded_stream_get_type(), BoundedStream); }

GInputStream* base_of(GInputStream* stream) { return g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(stream)); }

gssize bounded_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    BoundedStream* self = self_of(stream);
    // Compared as 64-bit values; the result is at most count, so the cast back loses nothing. With
    // 10 bytes left, a request for 4096 asks the base for 10.
    count = static_cast<gsize>(std::min<guint64>(count, self->remaining));
    if (count == 0)
        return 0;
    gssize read = g_input_stream_read(base_of(stream), buffer, count, cancellable, error);
    // A short read lowers the count by what arrived only; an error (-1) or an early end (0) leaves
    // it alone.
    if (read > 0)
        self->remaining -= static_cast<guint64>(read);
    return read;
}

// The filter's own skip would pass the whole count to the base stream.
gssize bounded_skip(GInputStream* stream, gsize count, GCancellable* cancellable, GError** error)
{
    BoundedStream* self = self_of(stream);
    count = static_cast<gsize>(std::min<guint64>(count, self->remaining));
    if (count == 0)
        return 0;
    gssize skipped = g_input_stream_skip(base_of(stream), count, cancellable, error);
    if (skipped > 0)
        self->remaining -= static_cast<guint64>(skipped);
    return skipped;
}

void bounded_stream_class_init(BoundedStreamClass* klass)
{
    GInputStreamClass* stream = G_INPUT_STREAM_CLASS(klass);
    stream->read_fn = bounded_read;
    stream->skip = bounded_skip;
}

void bounded_stream_init(BoundedStream* self) { self->remaining = 0; }

} // namespace

GInputStream* bounded_stream_new(GInputStream* base, guint64 length)
{
    auto* stream = static_cast<BoundedStream*>(g_object_new(bounded_stream_get_type(), "base-stream", base, "close-base-stream", TRUE, nullptr));
    // Instance init left the count at 0, so the stream would look empty without this.
    stream->remaining = length;
    return G_INPUT_STREAM(stream);
}

} // namespace vendelo::gtk
