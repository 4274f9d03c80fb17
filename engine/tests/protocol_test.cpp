// The wire protocol over real pipes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "common/fd.hpp"
#include "engine/protocol/messages.hpp"
#include "engine/protocol/protocol.hpp"

namespace {
namespace protocol = ulvo::protocol;

using nlohmann::json;

// Both ends are owned, so a test can close either one early with reset() and the rest are closed
// when the pipe goes out of scope.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  ulvo::UniqueFd read_end;
  ulvo::UniqueFd write_end;
};

// The 8 bytes that open a frame: the length of the JSON part, then that of the binary part, each
// with its lowest byte first. A length of 300, 0x12C, becomes 2C 01 00 00.
std::string header(std::uint32_t json_len, std::uint32_t bin_len) {
  std::string h(8, '\0');
  for (int i = 0; i < 4; ++i) {
    // The cast keeps the lowest 8 bits of the shifted value, so byte i holds bits 8i to 8i + 7.
    h[i] = static_cast<char>(json_len >> (8 * i));
    h[4 + i] = static_cast<char>(bin_len >> (8 * i));
  }
  return h;
}

// Writes `bytes` into a pipe from a thread, closes it, and reads every frame back.
struct ReadResult {
  std::vector<protocol::Frame> frames;
  // True when the input ended where a frame could have begun. After read_all() either this is set
  // or `error` is, and `frames` holds what was read before.
  bool ended = false;
  std::string error;
};

// The writer has its own thread because a pipe holds a limited amount: writing a long stream first
// and reading it afterwards would block. After an error the remaining bytes are not read, so a
// stream meant to fail must be short enough to fit in the pipe.
ReadResult read_all(const std::string& bytes) {
  Pipe pipe;
  std::thread writer([&] {
    (void)ulvo::write_all(pipe.write_end.get(), bytes.data(), bytes.size());
    // Without this close the reader would wait for more bytes and never see the end.
    pipe.write_end.reset();
  });
  protocol::Reader reader(pipe.read_end.get());
  ReadResult out;
  while (true) {
    auto frame = protocol::read_frame(reader);
    if (!frame) {
      out.error = frame.error();
      break;
    }
    // Two levels are unwrapped: the result says whether reading worked, the optional inside it
    // whether there was a frame or the end of the input.
    if (!frame->has_value()) {
      out.ended = true;
      break;
    }
    out.frames.push_back(std::move(**frame));
  }
  // The thread uses `pipe` and `bytes` by reference, so it has to finish before they go away.
  writer.join();
  return out;
}

// The reverse of read_all(): returns the exact bytes write_frame() puts on the pipe. A thread
// empties the pipe meanwhile, so frames larger than its capacity do not block the writing.
std::string encode(const json& message, std::string_view bytes = {}) {
  Pipe pipe;
  std::string out;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipe.read_end.get(), buf, sizeof buf)) > 0) out.append(buf, n);
  });
  protocol::Writer writer(pipe.write_end.get());
  EXPECT_TRUE(protocol::write_frame(writer, message, bytes).ok());
  // The close comes before the join: the thread stops only when read() returns 0, which needs the
  // writing end closed.
  pipe.write_end.reset();
  reader.join();
  return out;
}

TEST(Protocol, FramesRoundTripThroughAPipe) {
  // 24581 bytes, deliberately not a multiple of 8192, so the last piece is a short one if the data
  // moves in blocks of that size.
  std::string pixels(3 * 8192 + 5, '\0');
  // Since 7 is odd, i * 7 modulo 256 runs through all 256 byte values, including zero and newline,
  // which must have no special meaning in the binary part.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7);
  // The JSON part may be any value, so an array and a bare string are tried beside objects, with
  // and without bytes after them.
  std::vector<std::pair<json, std::string>> cases = {
      {{{"cmd", "hello"}, {"id", 1}}, ""},
      {{{"cmd", "paint"}, {"id", 2}}, pixels},
      {json::array({1, 2.5, "é"}), "x"},
      {json("texte seul"), ""},
      {{{"grand", std::string(20000, 'a')}}, std::string(100, 'b')},
  };
  // All frames are joined into one stream, so the reader must find each boundary from the lengths
  // alone.
  std::string stream;
  for (const auto& [message, bytes] : cases) stream += encode(message, bytes);
  auto result = read_all(stream);
  ASSERT_TRUE(result.ended) << result.error;
  ASSERT_EQ(result.frames.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(result.frames[i].message, cases[i].first);
    EXPECT_EQ(result.frames[i].bytes, cases[i].second);
  }
}

TEST(Protocol, WrittenTextIsCompactSortedAndRawUtf8) {
  // The keys are given out of order on purpose; they must come out sorted, in the nested object as
  // well.
  json message = {{"payload", "é\"\\\n\x01"},
                  {"type", 16},
                  {"event", "callback"},
                  {"name", "uno_command_result"},
                  {"nested", {{"b", 1.5}, {"a", -3}, {"\xc3\xa9", nullptr}}}};
  std::string frame = encode(message, "ab");
  std::string expected_json =
      "{\"event\":\"callback\",\"name\":\"uno_command_result\",\"nested\":{\"a\":-3,\"b\":1.5,"
      "\"\xc3\xa9\":null},\"payload\":\"\xc3\xa9\\\"\\\\\\n\\u0001\",\"type\":16}";
  // The header counts bytes, not characters, and the binary part follows the JSON directly.
  EXPECT_EQ(frame, header(expected_json.size(), 2) + expected_json + "ab");
}

TEST(Protocol, InvalidUtf8IsReplacedWhenWriting) {
  // The literal is split because "\xffb" would be read as a single hexadecimal escape. Byte 0xFF
  // never occurs in UTF-8.
  std::string frame = encode({{"t", std::string("a\xff" "b")}});
  // EF BF BD is U+FFFD, the replacement character; the letters around it are kept.
  EXPECT_NE(frame.find("a\xEF\xBF\xBD" "b"), std::string::npos);
}

TEST(Protocol, EndOfInputAndBrokenFrames) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ended;
    std::string error_start;
  };
  std::string ok = header(2, 0) + "{}";
  // A stream cut inside a header counts as a normal end, even after a complete frame; one cut
  // inside a body is an error. The third group announces 0x20000001 bytes, one more than allowed,
  // for either part.
  std::vector<Case> cases = {
      {"nothing", "", true, ""},
      {"three header bytes", header(2, 0).substr(0, 3), true, ""},
      {"seven header bytes after a frame", ok + header(2, 0).substr(0, 7), true, ""},
      {"json cut short", header(10, 0) + "{\"a\":", false, "fin du flux au milieu du message"},
      {"binary cut short", header(2, 10) + "{}abc", false, "fin du flux au milieu de la partie binaire"},
      {"empty json", header(0, 0), false, "message JSON illisible"},
      {"trailing text", header(4, 0) + "{} x", false, "message JSON illisible"},
      {"json too large", header(0x20000001, 0) + "{}", false, "trame trop grande"},
      {"binary too large", header(2, 0x20000001) + "{}", false, "trame trop grande"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = read_all(c.bytes);
    EXPECT_EQ(result.ended, c.ended);
    // An empty `error_start` matches any text, but read_all() leaves the error empty whenever it
    // reports an end.
    EXPECT_EQ(result.error.rfind(c.error_start, 0), 0u) << result.error;
    if (c.error_start == "trame trop grande") {
      EXPECT_EQ(result.error, "trame trop grande");
    }
  }
}

TEST(Protocol, WhiteSpaceAroundTheValueIsAccepted) {
  // The 6 bytes announced include the spaces and the newline around the value.
  auto result = read_all(header(6, 0) + " [1] \n");
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0].message, json::array({1}));
}

TEST(Protocol, TooLargeFrameIsRefusedBeforeItsBodyIsRead) {
  // The body never arrives and the pipe stays open: only the header may be read.
  Pipe pipe;
  std::string h = header(0x20000001, 0);
  ASSERT_EQ(ulvo::write_all(pipe.write_end.get(), h.data(), h.size()), 0);
  protocol::Reader reader(pipe.read_end.get());
  // With the writing end still open, an attempt to read the body would wait forever, so returning
  // at all is part of the check.
  auto frame = protocol::read_frame(reader);
  ASSERT_FALSE(frame.ok());
  EXPECT_EQ(frame.error(), "trame trop grande");
}

TEST(Protocol, LargestAllowedFrameIsRead) {
  // A JSON part of exactly 0x20000000 bytes: one number followed by spaces.
  constexpr std::uint32_t size = protocol::max_part;
  Pipe pipe;
  // The body is sent in pieces from a thread, both because it far exceeds what a pipe holds and to
  // avoid building a second copy of 512 MiB.
  std::thread writer([&] {
    std::string start = header(size, 1) + "7";
    (void)ulvo::write_all(pipe.write_end.get(), start.data(), start.size());
    std::string spaces(1 << 20, ' ');
    // The digit already sent counts as one byte of the JSON part, which leaves 536870911 spaces:
    // 511 blocks of 1 MiB and a last one of 1048575.
    std::uint64_t left = size - 1;
    while (left > 0) {
      std::size_t n = std::min<std::uint64_t>(left, spaces.size());
      // Stops when the write fails, so the thread can still be joined.
      if (ulvo::write_all(pipe.write_end.get(), spaces.data(), n) != 0) break;
      left -= n;
    }
    (void)ulvo::write_all(pipe.write_end.get(), "z", 1);
    pipe.write_end.reset();
  });
  protocol::Reader reader(pipe.read_end.get());
  auto frame = protocol::read_frame(reader);
  // Joined before the ASSERTs: one of them returning early would destroy a running thread, which
  // ends the whole program.
  writer.join();
  ASSERT_TRUE(frame.ok()) << frame.error();
  ASSERT_TRUE(frame->has_value());
  EXPECT_EQ((*frame)->message, json(7));
  EXPECT_EQ((*frame)->bytes, "z");
}

TEST(Protocol, WritingToAClosedPipeFails) {
  ::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  // With no reader left a write fails with EPIPE. SIGPIPE is ignored above because its default
  // action would kill the test program before the error could be returned.
  pipe.read_end.reset();
  protocol::Writer writer(pipe.write_end.get());
  auto written = protocol::write_frame(writer, {{"event", "ready"}});
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("écriture impossible"), std::string::npos);
}

TEST(Protocol, CallbackNames) {
  // Numbers on both sides of the gaps are tried, such as 33, 34 and 35, so that a table shifted by
  // one is noticed. Negative numbers and the two extremes must give "other" too, without reading
  // outside the table.
  std::vector<std::pair<std::int32_t, std::string_view>> cases = {
      {0, "invalidate_tiles"},  {8, "state_changed"},   {16, "uno_command_result"},
      {23, "context_menu"},     {24, "other"},          {33, "other"},
      {34, "cell_address"},     {35, "other"},          {36, "window"},
      {46, "jsdialog"},         {52, "document_background_color"},
      {57, "fonts_missing"},    {59, "export_file"},    {70, "other"},
      {71, "tooltip"},          {72, "other"},          {-1, "other"},
      {INT32_MIN, "other"},     {INT32_MAX, "other"},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(protocol::callback_name(number), name) << number;
}

}  // namespace
