/*
 * Reads and writes frames through small buffers over a pair of functions that behave like read and
 * write. A frame is an 8-byte header with the two lengths, then the JSON text, then the binary
 * part. Reading checks the lengths before it allocates and parses once both parts have arrived;
 * writing encodes first, passes the three pieces to the buffer and flushes. System failures come
 * back as error results, with interrupted calls retried.
 */
#include "engine/protocol/protocol.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "common/json.hpp"

namespace ulvo::protocol {
namespace {

std::string system_error(const char* what, int err) {
  return std::string(what) + " : " + std::strerror(err);
}

std::uint32_t read_le32(const unsigned char* p) {
  // The bytes 01 02 00 00 give 1 + 2 * 256 = 513. Each byte is widened before its shift, because a
  // last byte of 0x80 or more shifted by 24 would not fit an int.
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void put_le32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads one announced part whole; the input ending inside it, or no memory for it, is an
// error.
ulvo::Result<std::string> read_part(Reader& reader, std::uint32_t size, const char* name) {
  std::string part;
  // The size comes from the other side of the stream, so a failed allocation is turned into an
  // error result here.
  try {
    part.resize(size);
  } catch (const std::bad_alloc&) {
    return ulvo::fail("mémoire insuffisante pour recevoir " + std::to_string(size) + " octets");
  }
  auto got = reader.read_full(part.data(), size);
  if (!got) return std::move(got).take_error();
  if (*got < size)
    return ulvo::fail(std::string("fin du flux au milieu ") + name + " (" +
                      std::to_string(*got) + " octets sur " + std::to_string(size) + ")");
  return part;
}


}  // namespace

Reader::Reader(int fd)
    : Reader(ReadFn([fd](char* data, std::size_t n) -> long { return ::read(fd, data, n); })) {}

// The buffer gets its full size, not just capacity, because read_full lets the source write
// straight into it.
Reader::Reader(ReadFn source) : source_(std::move(source)), buffer_(buffer_size) {}

ulvo::Result<std::size_t> Reader::read_full(char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // Bytes left from an earlier read are used up first, which keeps the stream in order; the
    // source is called when none remain.
    if (start_ < end_) {
      std::size_t take = std::min(n - done, end_ - start_);
      std::memcpy(data + done, buffer_.data() + start_, take);
      start_ += take;
      done += take;
      continue;
    }
    // Large remainders go straight into the caller's buffer, small ones through ours.
    bool direct = n - done >= buffer_.size();
    char* target = direct ? data + done : buffer_.data();
    std::size_t room = direct ? n - done : buffer_.size();
    long got = source_(target, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ulvo::fail(system_error("lecture impossible", errno));
    }
    // The end of the input is not an error here: the caller compares the count returned with the
    // one it asked for.
    if (got == 0) break;
    if (direct) {
      done += static_cast<std::size_t>(got);
    } else {
      start_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
  }
  return done;
}

Writer::Writer(int fd)
    : Writer(WriteFn(
          [fd](const char* data, std::size_t n) -> long { return ::write(fd, data, n); })) {}

Writer::Writer(WriteFn sink) : sink_(std::move(sink)) { buffer_.reserve(buffer_size); }

ulvo::Result<void> Writer::write_through(const char* data, std::size_t n) {
  while (n > 0) {
    long put = sink_(data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return ulvo::fail(system_error("écriture impossible", errno));
    }
    // A sink that accepts nothing would keep this loop running forever, so zero counts as a
    // failure.
    if (put == 0) return ulvo::fail("écriture impossible : aucun octet écrit");
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return {};
}

ulvo::Result<void> Writer::write(const char* data, std::size_t n) {
  // With 8 bytes held and 8190 arriving, the total of 8198 exceeds 8192: the 8 go out first,
  // keeping the order, and the 8190 are then buffered. The buffer thus never outgrows the capacity
  // reserved for it.
  if (buffer_.size() + n > buffer_size) {
    if (auto r = flush(); !r) return r;
    // A part larger than the buffer goes to the sink directly.
    if (n >= buffer_size) return write_through(data, n);
  }
  buffer_.insert(buffer_.end(), data, data + n);
  return {};
}

ulvo::Result<void> Writer::flush() {
  auto r = write_through(buffer_.data(), buffer_.size());
  // Cleared after a failure as well, so a later flush does not send the same bytes again.
  buffer_.clear();
  return r;
}

ulvo::Result<std::optional<Frame>> read_frame(Reader& reader) {
  unsigned char header[8];
  auto got = reader.read_full(reinterpret_cast<char*>(header), sizeof header);
  if (!got) return std::move(got).take_error();
  if (*got < sizeof header) return std::optional<Frame>();
  std::uint32_t json_len = read_le32(header);
  std::uint32_t bin_len = read_le32(header + 4);
  // Tested before either part is allocated: a length can announce almost 4 GiB, and the limit is
  // 512 MiB for each part.
  if (json_len > max_part || bin_len > max_part) return ulvo::fail("trame trop grande");

  auto text = read_part(reader, json_len, "du message");
  if (!text) return std::move(text).take_error();
  auto bytes = read_part(reader, bin_len, "de la partie binaire");
  if (!bytes) return std::move(bytes).take_error();

  Frame frame;
  try {
    // A JSON length of 0 leaves an empty text, which does not parse, so a frame with a binary part
    // alone is an error.
    frame.message = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    return ulvo::fail(std::string("message JSON illisible : ") + e.what());
  } catch (const std::bad_alloc&) {
    return ulvo::fail("mémoire insuffisante pour lire le message JSON");
  }
  frame.bytes = std::move(*bytes);
  return std::optional<Frame>(std::move(frame));
}

std::string encode_message(const nlohmann::json& message) {
  return ulvo::dump_json(message);
}

ulvo::Result<void> write_frame(Writer& writer, const nlohmann::json& message,
                               std::string_view bytes) {
  // Encoding comes before the first write, so if it throws, nothing of this frame is in the buffer
  // yet.
  std::string text = encode_message(message);
  unsigned char header[8];
  put_le32(header, static_cast<std::uint32_t>(text.size()));
  put_le32(header + 4, static_cast<std::uint32_t>(bytes.size()));
  if (auto r = writer.write(reinterpret_cast<const char*>(header), sizeof header); !r) return r;
  if (auto r = writer.write(text.data(), text.size()); !r) return r;
  if (auto r = writer.write(bytes.data(), bytes.size()); !r) return r;
  // Without this flush a short frame would stay in the buffer while the other side waits for it.
  return writer.flush();
}


}  // namespace ulvo::protocol
