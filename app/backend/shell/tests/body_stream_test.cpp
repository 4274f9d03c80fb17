// The response body stream: every byte in order, in pieces that fit one socket message,
// reads answered at once with a bounded nesting, and cancellation.
#include <gtest/gtest.h>

#include <vector>

#include "app/backend/shell/body_stream.hpp"

namespace ulvo::shell {
namespace {

std::vector<guint8> pattern(std::size_t size) {
  std::vector<guint8> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<guint8>((i * 29 + 3) % 253);
  return out;
}

GInputStream* stream_over(const std::vector<guint8>& data) {
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  GInputStream* stream = body_stream(bytes);
  g_bytes_unref(bytes);
  return stream;
}

// Reads as the web view does: each completion asks for the next 8 KiB until the end.
struct AsyncReader {
  GInputStream* stream = nullptr;
  GCancellable* cancellable = nullptr;
  guint8 buffer[8192];
  std::vector<guint8> got;
  std::size_t largest = 0;
  int depth = 0;
  int deepest = 0;
  int turns = 0;  // reads that completed from the loop, not inside the caller
  bool finished = false;
  GError* error = nullptr;

  void next() {
    g_input_stream_read_async(stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, cancellable,
                              [](GObject* source, GAsyncResult* result, gpointer data) {
                                static_cast<AsyncReader*>(data)->done(source, result);
                              },
                              this);
  }
  void done(GObject* source, GAsyncResult* result) {
    if (depth == 0) ++turns;
    ++depth;
    deepest = std::max(deepest, depth);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n <= 0) {
      finished = true;
    } else {
      largest = std::max(largest, static_cast<std::size_t>(n));
      got.insert(got.end(), buffer, buffer + n);
      next();
    }
    --depth;
  }
  void run() {
    next();
    while (!finished) g_main_context_iteration(nullptr, TRUE);
  }
};

TEST(BodyStream, ReadsEveryByteInPiecesThatFitOneMessage) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kBodyPiece, kBodyPiece + 1, std::size_t{262144},
                           kBodyPiece * kBodyNested * 3 + 17}) {
    auto data = pattern(size);
    // Blocking reads.
    GInputStream* stream = stream_over(data);
    std::vector<guint8> got;
    guint8 buffer[65536];
    for (;;) {
      gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
      ASSERT_GE(n, 0);
      if (n == 0) break;
      EXPECT_LE(static_cast<std::size_t>(n), kBodyPiece);
      got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, data) << size;
    g_object_unref(stream);

    // Asynchronous reads, as the web view makes them.
    stream = stream_over(data);
    AsyncReader reader;
    reader.stream = stream;
    reader.run();
    EXPECT_EQ(reader.error, nullptr);
    EXPECT_EQ(reader.got, data) << size;
    EXPECT_LE(reader.largest, kBodyPiece);
    // Answered inside the caller, never deeper than the bound, and the stack unwinds on
    // the loop's next turn for long bodies.
    EXPECT_LE(reader.deepest, kBodyNested + 1) << size;
    int reads = static_cast<int>((size + kBodyPiece - 1) / kBodyPiece) + 1;  // the last one finds the end
    EXPECT_GE(reader.turns, (reads + kBodyNested) / (kBodyNested + 1)) << size;
    EXPECT_LE(reader.turns, (reads + kBodyNested - 1) / kBodyNested) << size;
    if (size == 262144) {
      EXPECT_EQ(reader.turns, 1);
    }
    g_object_unref(stream);
  }
}

TEST(BodyStream, CancelledReadsFailOnTheLoop) {
  auto data = pattern(10000);
  GInputStream* stream = stream_over(data);
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  AsyncReader reader;
  reader.stream = stream;
  reader.cancellable = cancellable;
  reader.run();
  ASSERT_NE(reader.error, nullptr);
  EXPECT_TRUE(g_error_matches(reader.error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
  EXPECT_TRUE(reader.got.empty());
  EXPECT_EQ(reader.turns, 1);
  g_clear_error(&reader.error);
  g_object_unref(cancellable);
  g_object_unref(stream);
}

}  // namespace
}  // namespace ulvo::shell
