#pragma once
// Reading the PNG images that LibreOffice's image export writes: 8 bits a channel, RGB or
// RGBA, not interlaced, into straight RGBA pixels, rows from the top.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ulvo::engine {

struct Pixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string rgba;  // width × height × 4 bytes
};

// The largest side read: the engine paints nothing larger.
inline constexpr std::int32_t kPngMaxSide = 4096;

// The image's pixels; a French reason when the bytes are not such an image (another kind
// of PNG, a side above kPngMaxSide, a cut or damaged file).
Result<Pixels> decode_png(std::string_view bytes);

}  // namespace ulvo::engine
