/*
 * Turns PNG bytes into RGBA pixels in a fixed order: walk the chunks and gather the compressed
 * data, inflate it into one buffer of filtered rows, undo the filters in place, then copy the rows
 * out with four bytes a pixel. The header's width, height and channel count set the size of the
 * later buffers, so data that inflates to another length is refused. A failure at any step ends
 * the decoding with its reason.
 */
#include "engine/document/png.hpp"

#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace ulvo::engine {
namespace {

// The literal holds no zero byte, so the view spans all 8 bytes of the signature.
constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

// Reads a big-endian number: 00 00 01 00 gives 256. The step through unsigned char stops a byte
// such as 0x89 from being sign-extended where char is signed. The caller must make sure four bytes
// are there.
std::uint32_t be32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

Error bad(std::string_view why) { return fail("image PNG illisible : " + std::string(why)); }

// Inflates the image data into exactly `out.size()` bytes.
Result<void> inflate_all(const std::string& data, std::vector<unsigned char>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return bad("décompression impossible");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = inflate(&z, Z_FINISH);
  std::size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  // Both tests are needed: a stream with too much data fills the buffer without reaching
  // Z_STREAM_END, and one with too little reaches it with bytes missing.
  if (status != Z_STREAM_END || produced != out.size()) return bad("données compressées incomplètes");
  return {};
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b, as the PNG format
// requires. For a=10, b=20, c=12 the estimate is 18, the distances are 8, 2 and 6, and the result
// is 20.
unsigned char paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the row filters in place: each row is its filter byte and `stride` bytes.
Result<void> unfilter(std::vector<unsigned char>& raw, std::size_t stride, std::size_t rows,
                      std::size_t bpp) {
  for (std::size_t y = 0; y < rows; ++y) {
    unsigned char* row = raw.data() + y * (stride + 1);
    unsigned char filter = row[0];
    unsigned char* cur = row + 1;
    // Points past the filter byte of the row above, which is already restored because rows are
    // handled from the top.
    const unsigned char* prev = y > 0 ? cur - (stride + 1) : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      // The neighbours are the same channel one pixel to the left, above, and above left; those
      // outside the image count as 0. Going left to right means cur[x - bpp] already holds its
      // final value.
      int a = x >= bpp ? cur[x - bpp] : 0;
      int b = prev ? prev[x] : 0;
      int c = prev && x >= bpp ? prev[x - bpp] : 0;
      switch (filter) {
        case 0: break;
        // The sum wraps modulo 256 in the cast: 200 + 100 is stored as 44.
        case 1: cur[x] = static_cast<unsigned char>(cur[x] + a); break;
        case 2: cur[x] = static_cast<unsigned char>(cur[x] + b); break;
        // The average is taken in int, so a + b keeps its ninth bit: 255 and 255 average to 255.
        case 3: cur[x] = static_cast<unsigned char>(cur[x] + (a + b) / 2); break;
        case 4: cur[x] = static_cast<unsigned char>(cur[x] + paeth(a, b, c)); break;
        default: return bad("filtre de ligne inconnu");
      }
    }
  }
  return {};
}

}  // namespace

Result<Pixels> decode_png(std::string_view bytes) {
  if (!bytes.starts_with(kSignature)) return bad("signature absente");
  std::size_t at = kSignature.size();
  Pixels image;
  std::size_t channels = 0;
  std::string data;
  bool header = false, end = false;
  while (!end) {
    // A chunk takes 12 bytes besides its body: length, type and a trailing checksum. As `at` never
    // passes the end, the subtraction cannot wrap.
    if (bytes.size() - at < 12) return bad("fichier tronqué");
    std::uint32_t length = be32(bytes, at);
    std::string_view type = bytes.substr(at + 4, 4);
    // Comparing with what is left, and not adding to `at`, avoids overflow: with 50 bytes left the
    // body may hold at most 38.
    if (length > bytes.size() - at - 12) return bad("fichier tronqué");
    std::string_view body = bytes.substr(at + 8, length);
    at += 12 + static_cast<std::size_t>(length);
    if (!header && type != "IHDR") return bad("en-tête absent");
    if (type == "IHDR") {
      // A second header is refused, and the exact length makes the reads up to body[12] valid.
      if (header || length != 13) return bad("en-tête invalide");
      header = true;
      std::uint32_t w = be32(body, 0), h = be32(body, 4);
      auto depth = static_cast<unsigned char>(body[8]), colour = static_cast<unsigned char>(body[9]);
      auto interlace = static_cast<unsigned char>(body[12]);
      // Checked while still unsigned, before the casts to int32 and before a buffer is sized from
      // the sides.
      if (w < 1 || h < 1 || w > kPngMaxSide || h > kPngMaxSide) return bad("taille hors limites");
      if (depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || interlace != 0)
        return bad("format non pris en charge");
      image.width = static_cast<std::int32_t>(w);
      image.height = static_cast<std::int32_t>(h);
      channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      // The image data may be split over several chunks that form a single zlib stream, so they
      // are joined before inflating.
      data.append(body);
    } else if (type == "IEND") {
      end = true;
    }
  }
  // The loop ends normally only after a valid header, so both sides are at least 1 and channels is
  // 3 or 4.
  auto w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  std::size_t stride = w * channels;
  // One filter byte precedes each row: a 2 by 1 RGB image has a stride of 6, 7 raw bytes and 8
  // bytes of output.
  std::vector<unsigned char> raw((stride + 1) * h);
  if (auto inflated = inflate_all(data, raw); !inflated) return std::move(inflated).take_error();
  if (auto plain = unfilter(raw, stride, h, channels); !plain) return std::move(plain).take_error();
  image.rgba.resize(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const unsigned char* row = raw.data() + y * (stride + 1) + 1;
    char* out = image.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<char>(row[x * channels + c]);
      // RGB has no alpha, so its pixels are made opaque.
      out[x * 4 + 3] = static_cast<char>(channels == 4 ? row[x * 4 + 3] : 0xFF);
    }
  }
  return image;
}

}  // namespace ulvo::engine
