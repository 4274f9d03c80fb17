#pragma once
// Wire protocol between ulvo-engine and its parent: frames of one JSON message and an
// optional binary part, each preceded by their two lengths (32-bit little-endian).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ulvo::protocol {

// Largest JSON or binary part a reader accepts.
inline constexpr std::uint32_t max_part = 0x20000000;
// Size of the read and write buffers.
inline constexpr std::size_t buffer_size = 8192;

// Fills up to n bytes; returns the count (0 at end of input) or -1 with errno set.
using ReadFn = std::function<long(char* data, std::size_t n)>;
// Writes up to n bytes; returns the count or -1 with errno set.
using WriteFn = std::function<long(const char* data, std::size_t n)>;

// Buffered reader (8192 bytes) over a file descriptor it does not own, or any byte source.
class Reader {
 public:
  explicit Reader(int fd);
  explicit Reader(ReadFn source);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads n bytes, fewer only when the input ends. Interrupted reads are retried.
  ulvo::Result<std::size_t> read_full(char* data, std::size_t n);

 private:
  ReadFn source_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Buffered writer (8192 bytes) over a file descriptor it does not own, or any byte sink.
class Writer {
 public:
  explicit Writer(int fd);
  explicit Writer(WriteFn sink);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  ulvo::Result<void> write(const char* data, std::size_t n);
  ulvo::Result<void> flush();

 private:
  ulvo::Result<void> write_through(const char* data, std::size_t n);

  WriteFn sink_;
  std::vector<char> buffer_;
};

struct Frame {
  nlohmann::json message;
  std::string bytes;
};

// The next frame; std::nullopt when the input ends at or inside the 8-byte header.
ulvo::Result<std::optional<Frame>> read_frame(Reader& reader);

// Writes one frame (compact JSON, keys in byte order, non-ASCII raw) and flushes it.
ulvo::Result<void> write_frame(Writer& writer, const nlohmann::json& message,
                               std::string_view bytes = {});

// The message as it goes on the wire.
std::string encode_message(const nlohmann::json& message);

}  // namespace ulvo::protocol
