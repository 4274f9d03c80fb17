// "paint" and "paint_window": document tiles and dialog images as straight RGBA pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/handlers.hpp"
#include "engine/protocol/protocol.hpp"

namespace ulvo::engine {
namespace {

bool valid_side(std::int32_t v) { return v >= 1 && v <= 4096; }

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
  std::string pixels = part ? doc.paint_part(*part, px_w, px_h, x, y, w, h)
                            : doc.paint(px_w, px_h, x, y, w, h);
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
