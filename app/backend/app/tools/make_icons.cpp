// Draws the six window icons (1024 x 1024 RGBA PNG): a rounded square in the kind's colour,
// the kind's letter in bold italics, and a short orange bar under it.
// Usage: make_icons <output folder>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Paints each entry of main's table on a Cairo surface of its own and saves it as a PNG named
// after the entry, in a folder that must already exist. The square, the letter and the bar are
// painted in that order, because later paint covers earlier; rounded_square only leaves a path for
// draw to fill. The first image that cannot be written ends the run with status 1, and those
// already saved stay.
struct Icon {
  const char* name;
  double square[3];
  const char* letter;
  double ink[3];
};

constexpr double kWhite[3] = {1, 1, 1};
constexpr double kOrange[3] = {0.96, 0.56, 0.10};

void rounded_square(cairo_t* cr, double x, double y, double size, double radius) {
  // Starts without a current point, so no stray line leads into the first corner; cairo_arc itself
  // adds the straight sides between corners.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + size - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + size - radius, y + size - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + size - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

bool draw(const Icon& icon, const std::string& folder) {
  const int size = 1024;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  rounded_square(cr, 48, 48, size - 96, 190);
  cairo_set_source_rgb(cr, icon.square[0], icon.square[1], icon.square[2]);
  cairo_fill(cr);

  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD);
  // Three letters at the large size would not fit the square, so "PDF" takes 300.
  double font = std::string(icon.letter).size() > 1 ? 300 : 560;
  cairo_set_font_size(cr, font);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, icon.letter, &ext);
  // Centres the ink, not the advance: a width of 400 and a bearing of 30 give x = 312 - 30 = 282,
  // with ink from 312 to 712.
  double x = (size - ext.width) / 2 - ext.x_bearing;
  // Puts the ink's middle at y = 470: a y_bearing of -400 and a height of 400 give a baseline at
  // 670.
  cairo_move_to(cr, x, 470 - (ext.y_bearing + ext.height / 2));
  cairo_set_source_rgb(cr, icon.ink[0], icon.ink[1], icon.ink[2]);
  cairo_show_text(cr, icon.letter);

  // The bar keeps its contrast on the orange square by taking a lighter orange.
  bool orange_square = icon.square[0] > 0.9 && icon.square[1] > 0.4 && icon.square[2] < 0.2;
  // In main's table only "present" passes; the red of "pdf", 0.82, is too low.
  if (orange_square)
    cairo_set_source_rgb(cr, 1.0, 0.82, 0.55);
  else
    cairo_set_source_rgb(cr, kOrange[0], kOrange[1], kOrange[2]);
  // Centred, as 352 + 320 + 352 = 1024.
  cairo_rectangle(cr, 352, 800, 320, 56);
  cairo_fill(cr);

  cairo_destroy(cr);
  std::string path = folder + "/" + icon.name + ".png";
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <folder>\n");
    return 2;
  }
  const Icon icons[] = {
      {"office", {0.23, 0.25, 0.28}, "U", {kOrange[0], kOrange[1], kOrange[2]}},
      {"writer", {0.16, 0.42, 0.83}, "W", {kWhite[0], kWhite[1], kWhite[2]}},
      {"sheet", {0.12, 0.60, 0.33}, "S", {kWhite[0], kWhite[1], kWhite[2]}},
      {"present", {0.93, 0.45, 0.05}, "P", {kWhite[0], kWhite[1], kWhite[2]}},
      {"draw", {0.48, 0.31, 0.79}, "D", {kWhite[0], kWhite[1], kWhite[2]}},
      {"pdf", {0.82, 0.20, 0.20}, "PDF", {kWhite[0], kWhite[1], kWhite[2]}},
  };
  for (const auto& icon : icons)
    if (!draw(icon, argv[1])) return 1;
  return 0;
}
