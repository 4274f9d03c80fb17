#pragma once
// Test documents written at test time as flat ODF, and a private folder to hold them.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/tests/harness.hpp"

namespace ulvo::engine::fixtures {

// A fresh private folder, removed with everything in it at the end of its life.
class TempDir {
 public:
  TempDir() : path_(folder_.path) {}
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  testing::TempFolder folder_;
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// Words of the text document, one paragraph on each of its three pages.
inline constexpr std::string_view kTextWords[] = {"Bonjour le monde", "Deuxième page",
                                                  "Troisième page"};
// The red rectangle of the drawing, in twips from the page's top-left corner.
inline constexpr int kRectLeft = 1134, kRectTop = 1134, kRectSize = 5670;

// Writes the fixture into `dir` and returns its path.
std::string text_document(const std::filesystem::path& dir, std::string_view name = "texte.fodt");
// A text of `pages` pages full of justified prose, for painting measurements.
std::string long_text_document(const std::filesystem::path& dir, int pages,
                               std::string_view name = "long.fodt");
// Two sheets "Feuille1" and "Feuille2"; A1:B2 of the first hold 1, 2, 3, 4.
std::string spreadsheet(const std::filesystem::path& dir, std::string_view name = "calcul.fods");
// Two slides named "Un" and "Deux", each with its name as text.
std::string presentation(const std::filesystem::path& dir,
                         std::string_view name = "diapos.fodp");
// Two green slides (kSlideGreen, straight RGB): the first has its layout's title and text
// placeholders, both empty; the second the words "Deux mots" in a text box at 2 cm, 2 cm.
std::string placeholder_slides(const std::filesystem::path& dir,
                               std::string_view name = "espaces.fodp");
inline constexpr unsigned char kSlideGreen[3] = {0x2a, 0x6f, 0x4e};
// One page with a pure red rectangle (no border) at kRectLeft, kRectTop, kRectSize.
std::string drawing(const std::filesystem::path& dir, std::string_view name = "dessin.fodg");

}  // namespace ulvo::engine::fixtures
