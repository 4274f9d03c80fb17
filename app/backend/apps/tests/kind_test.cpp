/*
 * Checks the kind tables and the readers built on them, mostly through lists of cases with the
 * expected kind or none. The first test ties enum order, names and JSON form together; the others
 * probe where each reader stops accepting, so a loosened comparison shows up as a failed case.
 */
#include "app/backend/apps/kind.hpp"

#include <gtest/gtest.h>

using namespace ulvo::apps;
using nlohmann::json;

TEST(AppKind, NamesInTheirFixedOrder) {
  const char* kinds[] = {"office", "writer", "sheet", "present", "draw", "pdf"};
  const char* products[] = {"UlvoOffice", "UlvoWriter", "UlvoSheet", "UlvoPresent", "UlvoDraw", "UlvoPDF"};
  for (std::size_t i = 0; i < all_kinds.size(); ++i) {
    // The name tables are indexed by this value, so a reordered enum must fail here.
    EXPECT_EQ(static_cast<std::size_t>(all_kinds[i]), i);
    EXPECT_EQ(kind_name(all_kinds[i]), kinds[i]);
    EXPECT_EQ(product_name(all_kinds[i]), products[i]);
    EXPECT_EQ(kind_to_json(all_kinds[i]), json(kinds[i]));
    // Indexes 0 and 1 are office and writer.
    EXPECT_EQ(proofreading_kind(all_kinds[i]), i < 2);
    // Every product name and kind name reads back as its kind.
    EXPECT_EQ(parse_kind(products[i]), all_kinds[i]);
    EXPECT_EQ(parse_kind(kinds[i]), all_kinds[i]);
  }
}

TEST(AppKind, ParseReadsWordsAndProgramNames) {
  using K = std::optional<AppKind>;
  // The bytes C2 A0 are a no-break space, which trimming must remove as well as the tab. An inner
  // space stays: "Ulvo Office" loses its prefix and leaves " office", which matches nothing.
  // Lower-casing covers A-Z only, so the accented capital in the last case remains.
  struct Case {
    std::string text;
    K kind;
  } cases[] = {
      {" UlvoWriter ", AppKind::writer},
      {"ULVOPDF", AppKind::pdf},
      {"Text", AppKind::writer},
      {"UlvoOffice", AppKind::office},
      {"ulvooffice", AppKind::office},
      {"\xC2\xA0" "Spreadsheet\t", AppKind::sheet},
      {"presentation", AppKind::present},
      {"Drawing", AppKind::draw},
      {"ulvotext", AppKind::writer},
      {"Ulvo Office", std::nullopt},
      {"ulvo", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"writers", std::nullopt},
      {"ulvoulvowriter", std::nullopt},
      {"ulvo writer", std::nullopt},
      {"WRITÉR", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_kind(c.text), c.kind) << "«" << c.text << "»";
}

TEST(AppKind, ForPathReadsTheExtension) {
  // The extension belongs to the last path component: a closing slash is passed over, but ".." has
  // no extension. A name that only starts with a dot, such as ".pdf", has none either, and every
  // such case falls back to writer.
  struct Case {
    std::string path;
    AppKind kind;
  } cases[] = {
      {"/home/u/Report.XLSX", AppKind::sheet},
      {"/home/u/data.csv", AppKind::sheet},
      {"/home/u/Plan.vsdx", AppKind::draw},
      {"/home/u/logo.SVG", AppKind::draw},
      {"/home/u/a.b.PDF", AppKind::pdf},
      {"/home/u/deck.pptx", AppKind::present},
      {"/home/u/deck.fodp", AppKind::present},
      {"/home/u/.pdf", AppKind::writer},
      {"/home/u/notes", AppKind::writer},
      {"/home/u/file.", AppKind::writer},
      {"/home/u/letter.odt", AppKind::writer},
      {"/home/u/Budget.ods/", AppKind::sheet},
      {"/home/u/Budget.ods/..", AppKind::writer},
      {"/home/u/x.\xFF", AppKind::writer},
      {"", AppKind::writer},
      {"/", AppKind::writer},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_for_path(c.path), c.kind) << c.path;
}

TEST(AppKind, JsonReadingAcceptsOnlyExactForms) {
  // A braced list of pairs whose first members are strings builds a JSON object, so
  // json{{"writer", nullptr}} is {"writer":null}; the array case needs json::array to say so
  // plainly.
  struct Case {
    json value;
    std::optional<AppKind> kind;
  } cases[] = {
      {"writer", AppKind::writer},
      {json{{"writer", nullptr}}, AppKind::writer},
      {json{{"pdf", nullptr}}, AppKind::pdf},
      {"Writer", std::nullopt},
      {"text", std::nullopt},
      {" writer", std::nullopt},
      {"ulvowriter", std::nullopt},
      {json{{"writer", true}}, std::nullopt},
      {json{{"Writer", nullptr}}, std::nullopt},
      {json{{"writer", nullptr}, {"sheet", nullptr}}, std::nullopt},
      {json::object(), std::nullopt},
      {nullptr, std::nullopt},
      {1, std::nullopt},
      {json::array({"writer"}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_from_json(c.value), c.kind) << c.value.dump();
}
