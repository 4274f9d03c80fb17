// Makes the installed icons from the six 1024 x 1024 window icons: each kind's icon scaled
// to every size of the hicolor theme, and the suite's packaging icons "icon.png" (512 x 512)
// and "icon.ico" (16 to 256 pixels, 32-bit images with their transparency mask).
// Usage: make_packaging_icons <window icons> <hicolor folder> <packaging folder> <size>...
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

constexpr const char* kKinds[] = {"office", "writer", "sheet", "present", "draw", "pdf"};
constexpr int kPackagingPng = 512;
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 128, 256};

Surface load(const fs::path& path) {
  Surface s(cairo_image_surface_create_from_png(path.c_str()));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "make_packaging_icons: cannot read %s\n", path.c_str());
    return nullptr;
  }
  return s;
}

// One scaling step with cairo's box-filtered downscaling.
Surface resample(cairo_surface_t* source, int size) {
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  cairo_t* cr = cairo_create(out.get());
  double factor = static_cast<double>(size) / cairo_image_surface_get_width(source);
  cairo_scale(cr, factor, factor);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

// Halves first while the icon is more than twice the size wanted, so that every step
// averages whole neighbourhoods: one big step would skip most source pixels.
Surface scaled(cairo_surface_t* source, int size) {
  Surface current(cairo_surface_reference(source));
  while (cairo_image_surface_get_width(current.get()) > 2 * size)
    current = resample(current.get(), cairo_image_surface_get_width(current.get()) / 2);
  if (cairo_image_surface_get_width(current.get()) != size) current = resample(current.get(), size);
  return current;
}

bool write_png(cairo_surface_t* surface, const fs::path& path) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS) return true;
  std::fprintf(stderr, "make_packaging_icons: cannot write %s\n", path.c_str());
  return false;
}

void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// One icon image as a device-independent bitmap: the header, 32-bit pixels (blue, green,
// red, alpha, not premultiplied) from the bottom row up, then the 1-bit mask that older
// readers use for transparency (set where the pixel is fully transparent).
std::string bitmap(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  int size = cairo_image_surface_get_width(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int mask_stride = ((size + 31) / 32) * 4;
  std::string out;
  put32(out, 40);
  put32(out, size);
  put32(out, 2 * size);  // the pixels and the mask, one above the other
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(size * size * 4 + mask_stride * size));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < size; ++x) {
      std::uint32_t p = row[x];  // premultiplied ARGB in native order
      unsigned a = p >> 24, channel[3] = {p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff};
      for (unsigned c : channel) out.push_back(static_cast<char>(a ? (c * 255 + a / 2) / a : 0));
      out.push_back(static_cast<char>(a));
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    std::string bits(static_cast<std::size_t>(mask_stride), '\0');
    for (int x = 0; x < size; ++x)
      if ((row[x] >> 24) == 0) bits[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += bits;
  }
  return out;
}

// An icon file: its header, one directory entry per image, then the images.
bool write_ico(cairo_surface_t* source, const fs::path& path) {
  std::vector<std::string> images;
  for (int size : kIcoSizes) images.push_back(bitmap(scaled(source, size).get()));
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    int size = kIcoSizes[i];
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
    out.push_back(static_cast<char>(size >= 256 ? 0 : size));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out += image;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "make_packaging_icons: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_packaging_icons <window icons> <hicolor folder> <packaging folder> <size>...\n");
    return 2;
  }
  fs::path sources = argv[1], hicolor = argv[2], packaging = argv[3];
  std::vector<int> sizes;
  for (int i = 4; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  for (const char* kind : kKinds) {
    Surface source = load(sources / (std::string(kind) + ".png"));
    if (!source) return 1;
    for (int size : sizes) {
      if (size <= 0 || size > cairo_image_surface_get_width(source.get())) {
        std::fprintf(stderr, "make_packaging_icons: bad size %d\n", size);
        return 2;
      }
      std::string folder = std::to_string(size) + "x" + std::to_string(size);
      if (!write_png(scaled(source.get(), size).get(), hicolor / folder / "apps" / ("ulvo" + std::string(kind) + ".png")))
        return 1;
    }
    if (std::string(kind) == "office") {
      std::error_code error;
      fs::create_directories(packaging, error);
      if (!write_png(scaled(source.get(), kPackagingPng).get(), packaging / "icon.png")) return 1;
      if (!write_ico(source.get(), packaging / "icon.ico")) return 1;
    }
  }
  return 0;
}
