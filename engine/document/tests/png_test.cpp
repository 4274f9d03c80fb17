// Reading the office's PNG images: every row filter, both colour types, and refusals.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/png.hpp"

namespace ulvo::engine {
namespace {

// Most significant byte first, the order PNG uses for its integers: 3 becomes 00 00 00 03.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The checksum covers the type and the body but not the length. An empty chunk such as IEND takes
// 12 bytes: length, type and checksum.
std::string chunk(const std::string& type, const std::string& body) {
  std::string crc_input = type + body;
  auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()), crc_input.size()));
  return be32(static_cast<std::uint32_t>(body.size())) + type + body + be32(crc);
}

std::string compressed(const std::string& raw) {
  // compressBound gives the largest size possible; compress then stores the real one in size, and
  // the resize cuts off the unused tail.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(size);
  return out;
}

// The defaults fit kRgba: 3 by 2 pixels of 8-bit RGBA (colour 6). A test changes one field and
// keeps the rest valid.
struct Header {
  std::uint32_t width = 3, height = 2;
  char depth = 8, colour = 6, interlace = 0;
};

std::string header(const Header& h) {
  // Thirteen bytes in a fixed order; the two zeros are the compression and filter methods, for
  // which PNG defines no other value.
  return chunk("IHDR", be32(h.width) + be32(h.height) + std::string{h.depth, h.colour, 0, 0, h.interlace});
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

std::string png(const Header& h, const std::string& rows) {
  return kSignature + header(h) + chunk("IDAT", compressed(rows)) + chunk("IEND", "");
}

// Picks the neighbour closest to a + b - c; ties go to a, then b, and a decoder must break them
// alike. With 10, 20 and 15 the estimate is 15, so c is chosen. The estimate can be negative,
// hence int.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of `pixels` (channels bytes a pixel) each written with `filter`.
std::string filtered(const std::vector<unsigned char>& pixels, int width, int channels, int filter) {
  std::size_t stride = static_cast<std::size_t>(width) * channels;
  std::string out;
  for (std::size_t y = 0; y * stride < pixels.size(); ++y) {
    out += static_cast<char>(filter);
    for (std::size_t x = 0; x < stride; ++x) {
      int v = pixels[y * stride + x];
      // Steps back a whole pixel to reach the same channel; neighbours outside the image count as
      // 0. Predictions use the original pixels, not the filtered output, as a decoder has them
      // restored by then.
      int a = x >= static_cast<std::size_t>(channels) ? pixels[y * stride + x - channels] : 0;
      int b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      int c = y > 0 && x >= static_cast<std::size_t>(channels) ? pixels[(y - 1) * stride + x - channels] : 0;
      int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
      // Differences wrap modulo 256. With filter 1, the third pixel's red is 0 after 200: -200 is
      // stored as 56, and 200 + 56 wraps back to 0.
      out += static_cast<char>((v - predicted) & 0xFF);
    }
  }
  return out;
}

// Two rows of three pixels. Alpha values of 0, 1 and 128 would show it if the colours were
// multiplied by alpha on the way.
const std::vector<unsigned char> kRgba = {10, 20, 30, 255, 200, 100, 50, 128, 0,   0,   0,   0,
                                          250, 251, 252, 1, 40,  80,  120, 255, 7, 200, 9, 255};

TEST(Png, EveryRowFilterOfBothColourTypes) {
  for (int filter = 0; filter <= 4; ++filter) {
    SCOPED_TRACE("filtre " + std::to_string(filter));
    auto rgba = decode_png(png({}, filtered(kRgba, 3, 4, filter)));
    ASSERT_TRUE(rgba) << rgba.error();
    EXPECT_EQ(rgba->width, 3);
    EXPECT_EQ(rgba->height, 2);
    EXPECT_EQ(rgba->rgba, std::string(kRgba.begin(), kRgba.end()));

    std::vector<unsigned char> rgb;
    std::string expected;
    for (std::size_t i = 0; i < kRgba.size(); i += 4) {
      // Drops each alpha byte for the RGB image, while the expected result gets 255 in its place:
      // the decoder must always return four channels.
      rgb.insert(rgb.end(), kRgba.begin() + i, kRgba.begin() + i + 3);
      expected += std::string(kRgba.begin() + i, kRgba.begin() + i + 3) + '\xFF';
    }
    Header opaque;
    opaque.colour = 2;
    auto decoded = decode_png(png(opaque, filtered(rgb, 3, 3, filter)));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->rgba, expected);
  }
}

TEST(Png, RefusesWhatItDoesNotRead) {
  std::string rows = filtered(kRgba, 3, 4, 0);
  std::string good = png({}, rows);
  Header deep, palette, interlaced, wide, empty;
  deep.depth = 16;
  palette.colour = 3;
  interlaced.interlace = 1;
  // Just one past the limit. The rows still fit a width of 3, so the size has to be refused before
  // the data is looked at.
  wide.width = kPngMaxSide + 1;
  empty.height = 0;
  std::string bad_filter = rows;
  // The first byte of a row is its filter, and 5 is the first value after the valid 0 to 4.
  bad_filter[0] = 5;
  // The 20 bytes cut from the short file are the whole IEND chunk (12), the checksum of IDAT (4)
  // and the last 4 bytes of its data. In "rows missing" the compressed stream is complete but
  // holds 13 of the 26 bytes the header calls for.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no signature", good.substr(8), "image PNG illisible : signature absente"},
      {"cut short", good.substr(0, good.size() - 20), "image PNG illisible : fichier tronqué"},
      {"no header first", kSignature + chunk("IDAT", compressed(rows)) + header({}) + chunk("IEND", ""),
       "image PNG illisible : en-tête absent"},
      {"16 bits", png(deep, rows), "image PNG illisible : format non pris en charge"},
      {"palette", png(palette, rows), "image PNG illisible : format non pris en charge"},
      {"interlaced", png(interlaced, rows), "image PNG illisible : format non pris en charge"},
      {"too wide", png(wide, rows), "image PNG illisible : taille hors limites"},
      {"no rows", png(empty, rows), "image PNG illisible : taille hors limites"},
      {"rows missing", png({}, rows.substr(0, rows.size() / 2)), "image PNG illisible : données compressées incomplètes"},
      {"unknown filter", png({}, bad_filter), "image PNG illisible : filtre de ligne inconnu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_png(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
}

}  // namespace
}  // namespace ulvo::engine
