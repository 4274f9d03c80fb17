/*
 * Serves a block of memory as a GInputStream whose asynchronous reads normally complete inside the
 * call that starts them. Blocking and asynchronous reads share one routine that copies the next
 * piece and moves the offset. An immediate read reports its count in a small UlvoBodyRead result,
 * while a deferred or cancelled one uses a GTask, so the finish function accepts either kind. A
 * per-thread depth counter decides when to defer.
 */
#include "app/backend/shell/body_stream.hpp"

#include <algorithm>
#include <cstring>

namespace ulvo::shell {

namespace {

// ---- The stream -----------------------------------------------------------------------

struct UlvoBodyStream {
  // GObject casts between a type and its parent by address, so the parent struct has to stay the
  // first field.
  GInputStream parent;
  GBytes* bytes;
  gsize offset;
};

struct UlvoBodyStreamClass {
  GInputStreamClass parent_class;
};

// ---- A read answered at once ----------------------------------------------------------

struct UlvoBodyRead {
  GObject parent;
  GObject* source;
  gpointer user_data;
  gssize count;
};

struct UlvoBodyReadClass {
  GObjectClass parent_class;
};

GType ulvo_body_stream_get_type();
GType ulvo_body_read_get_type();
void ulvo_body_read_iface_init(GAsyncResultIface* iface);

G_DEFINE_TYPE(UlvoBodyStream, ulvo_body_stream, G_TYPE_INPUT_STREAM)
G_DEFINE_TYPE_WITH_CODE(UlvoBodyRead, ulvo_body_read, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ASYNC_RESULT, ulvo_body_read_iface_init))

// Reads nested in one another on this thread (each completion may start the next read).
thread_local int nested_reads = 0;

UlvoBodyStream* as_body(gpointer p) { return G_TYPE_CHECK_INSTANCE_CAST(p, ulvo_body_stream_get_type(), UlvoBodyStream); }

gssize take(UlvoBodyStream* self, void* buffer, gsize count) {
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(g_bytes_get_data(self->bytes, &size));
  // Limited by the caller's count, kBodyPiece and what is left: with a large enough buffer, 10000
  // bytes go out as 3968, 3968 and 2064, then 0, which GIO takes as end of stream. offset never
  // passes size, so the unsigned subtraction cannot wrap.
  gsize n = std::min({count, static_cast<gsize>(kBodyPiece), size - self->offset});
  if (n) std::memcpy(buffer, data + self->offset, n);
  self->offset += n;
  return static_cast<gssize>(n);
}

gssize stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                    GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return take(as_body(stream), buffer, count);
}

void stream_read_async(GInputStream* stream, void* buffer, gsize count, int priority,
                     GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  // Depths 0 to 127 are answered inline. If each callback starts the next full-sized read, a
  // 1000000-byte body takes 254 reads, end of stream included: the 129th goes through the task and
  // the rest nest from a count of zero again.
  if (nested_reads >= kBodyNested || g_cancellable_is_cancelled(cancellable)) {
    // Completes on a later turn of the loop, from an empty stack.
    GTask* task = g_task_new(stream, cancellable, callback, user_data);
    g_task_set_priority(task, priority);
    GError* error = nullptr;
    // The bytes are copied and the offset moved now; only the callback waits.
    gssize n = stream_read(stream, buffer, count, cancellable, &error);
    if (n < 0)
      g_task_return_error(task, error);
    else
      g_task_return_int(task, n);
    g_object_unref(task);
    return;
  }
  auto* read = static_cast<UlvoBodyRead*>(g_object_new(ulvo_body_read_get_type(), nullptr));
  read->source = G_OBJECT(g_object_ref(stream));
  read->user_data = user_data;
  read->count = take(as_body(stream), buffer, count);
  // Raised only around the callback, so that a read started inside it sees the added depth.
  ++nested_reads;
  callback(G_OBJECT(stream), G_ASYNC_RESULT(read), user_data);
  --nested_reads;
  g_object_unref(read);
}

gssize stream_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  if (G_IS_TASK(result)) return g_task_propagate_int(G_TASK(result), error);
  return G_TYPE_CHECK_INSTANCE_CAST(result, ulvo_body_read_get_type(), UlvoBodyRead)->count;
}

void ulvo_body_stream_finalize(GObject* object) {
  g_bytes_unref(as_body(object)->bytes);
  G_OBJECT_CLASS(ulvo_body_stream_parent_class)->finalize(object);
}

void ulvo_body_stream_class_init(UlvoBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ulvo_body_stream_finalize;
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
  input->read_fn = stream_read;
  input->read_async = stream_read_async;
  input->read_finish = stream_read_finish;
}

void ulvo_body_stream_init(UlvoBodyStream*) {}

GObject* ulvo_body_read_source(GAsyncResult* result) {
  auto* read = G_TYPE_CHECK_INSTANCE_CAST(result, ulvo_body_read_get_type(), UlvoBodyRead);
  // GAsyncResult requires a new reference here, which the caller releases.
  return G_OBJECT(g_object_ref(read->source));
}

gpointer ulvo_body_read_user_data(GAsyncResult* result) {
  return G_TYPE_CHECK_INSTANCE_CAST(result, ulvo_body_read_get_type(), UlvoBodyRead)->user_data;
}

gboolean ulvo_body_read_is_tagged(GAsyncResult*, gpointer tag) {
  return tag == reinterpret_cast<gpointer>(&stream_read_async);
}

void ulvo_body_read_iface_init(GAsyncResultIface* iface) {
  iface->get_source_object = ulvo_body_read_source;
  iface->get_user_data = ulvo_body_read_user_data;
  iface->is_tagged = ulvo_body_read_is_tagged;
}

void ulvo_body_read_finalize(GObject* object) {
  g_clear_object(&G_TYPE_CHECK_INSTANCE_CAST(object, ulvo_body_read_get_type(), UlvoBodyRead)->source);
  G_OBJECT_CLASS(ulvo_body_read_parent_class)->finalize(object);
}

void ulvo_body_read_class_init(UlvoBodyReadClass* klass) { G_OBJECT_CLASS(klass)->finalize = ulvo_body_read_finalize; }

void ulvo_body_read_init(UlvoBodyRead*) {}

}  // namespace

GInputStream* body_stream(GBytes* bytes) {
  auto* self = as_body(g_object_new(ulvo_body_stream_get_type(), nullptr));
  // GObject zero-fills the instance, so offset starts at 0 with an empty init function. The stream
  // takes its own reference to the bytes; the caller keeps its own and owns the returned stream.
  self->bytes = g_bytes_ref(bytes);
  return G_INPUT_STREAM(self);
}

}  // namespace ulvo::shell
