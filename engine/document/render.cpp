// "paint" and "paint_window": document tiles and dialog images as straight RGBA pixels.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/private_temp.hpp"
#include "common/read_file.hpp"
#include "engine/document/files.hpp"
#include "engine/document/png.hpp"
#include "engine/handlers.hpp"
#include "engine/protocol/protocol.hpp"

namespace ulvo::engine {
namespace {

bool valid_side(std::int32_t v) { return v >= 1 && v <= 4096; }

nlohmann::json long_argument(std::int32_t value) {
  return {{"type", "long"}, {"value", std::to_string(value)}};
}

// Part `part` of a presentation or drawing as the office's image export shows it: the slide
// alone, without the placeholders' texts and frames, the selection or the page's border
// that the edit view paints. The export takes the current view's slide, so it runs in the
// second view, away from the user's slide and edit.
Result<std::string> exported_part(Engine& engine, std::int32_t part, std::int32_t px_w,
                                  std::int32_t px_h) {
  const std::string why = "rendu de la diapositive impossible : ";
  if (!engine.views.separate()) return fail(why + "ce document n'a ni diapositives ni pages");
  auto folder = private_temp_dir();
  if (!folder) return fail(why + folder.error());
  auto file = create_unique_file(*folder, "diapositive-" + std::to_string(::getpid()) + ".png");
  if (!file) return fail(why + file.error());
  const std::string path = file->path.string();
  file->fd = UniqueFd();
  struct Remove {
    const std::string& path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};
  auto url = file_url(path);
  if (!url) return fail(why + url.error());
  // Compression 1: the file is read back at once, so its size matters less than its time.
  nlohmann::json filter = {{"PixelWidth", long_argument(px_w)},
                           {"PixelHeight", long_argument(px_h)},
                           {"Compression", long_argument(1)}};
  const lok::Document& doc = *engine.document;
  // A switch to the part the view shows already would disturb an edit of that part in the
  // user's view: the view switches only when it shows another part.
  auto saved = engine.views.in_other(doc, [&] {
    if (doc.part() != part) doc.set_part(part);
    return doc.save_as(*url, "png", dump_json(filter));
  });
  if (!saved) return fail(why + saved.error());
  auto bytes = read_file(path);
  if (!bytes) return fail(why + bytes.error());
  auto image = decode_png(*bytes);
  if (!image) return fail(why + image.error());
  if (image->width != px_w || image->height != px_h) return fail(why + "image de taille inattendue");
  return std::move(image->rgba);
}

}  // namespace

ULVO_ENGINE_HANDLER(paint) {
  (void)bytes;
  std::int32_t px_w = read_int(request, "px_w");
  std::int32_t px_h = read_int(request, "px_h");
  if (!valid_side(px_w) || !valid_side(px_h)) return failure("taille de tuile invalide");
  std::int32_t x = read_int(request, "x"), y = read_int(request, "y");
  std::int32_t w = read_int(request, "w"), h = read_int(request, "h");

  const lok::Document& doc = *engine.document;
  // A negative part, like a missing one, means the current part.
  auto part = read_non_negative(request, "part");
  if (read_bool(request, "show")) {
    auto pixels = exported_part(engine, part.value_or(doc.part()), px_w, px_h);
    if (!pixels) return failure(pixels.error());
    return reply({{"px_w", px_w}, {"px_h", px_h}}, std::move(*pixels));
  }
  std::string pixels;
  if (part && engine.views.elsewhere(doc, *part)) {
    // The office switches the second view to the part for the paint and back, in one call.
    pixels = engine.views.in_other(doc, [&] { return doc.paint_part(*part, px_w, px_h, x, y, w, h); });
  } else {
    pixels = part ? doc.paint_part(*part, px_w, px_h, x, y, w, h) : doc.paint(px_w, px_h, x, y, w, h);
  }
  return reply({{"px_w", px_w}, {"px_h", px_h}}, std::move(pixels));
}

ULVO_ENGINE_HANDLER(paint_window) {
  (void)bytes;
  std::int32_t w = read_int(request, "w"), h = read_int(request, "h");
  if (!valid_side(w) || !valid_side(h)) return failure("taille de fenêtre invalide");
  double scale = std::clamp(read_number(request, "scale", 1.0), 1.0, 3.0);
  // An image the parent cannot read as one frame would break the link: refuse it here.
  double px_w = std::round(w * scale), px_h = std::round(h * scale);
  if (px_w * px_h * 4 > static_cast<double>(protocol::max_part)) {
    return failure("taille de fenêtre invalide");
  }
  auto window = static_cast<std::uint32_t>(read_int(request, "window"));
  std::int32_t x = read_int(request, "x"), y = read_int(request, "y");

  lok::WindowPixels painted = engine.document->paint_window(window, x, y, w, h, scale);
  if (auto error = engine.office_instance.last_error()) {
    return failure("rendu de la fenêtre " + std::to_string(window) + " : " + *error);
  }
  return reply({{"px_w", painted.width}, {"px_h", painted.height}}, std::move(painted.pixels));
}

}  // namespace ulvo::engine
