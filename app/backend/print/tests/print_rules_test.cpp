/*
 * Fixes the printing rules that need neither a printer nor an engine: option checks, `lp`
 * arguments, page texts, JSON decoding, `lpstat` parsing and export names. Most tests walk a table
 * of inputs with the exact result or error text, and print the input when a row fails. Page texts
 * are tested twice because printing a file and exporting a document follow different rules.
 */
#include <gtest/gtest.h>

#include "app/backend/print/export.hpp"
#include "app/backend/print/print_service.hpp"

namespace ulvo::print {
namespace {

using Args = std::vector<std::string>;

// The defaults are valid, so a row names only the values it is about.
PrintOptions options(std::string printer, std::uint32_t copies = 1, std::string sides = "one-sided",
                     bool mono = false) {
  return {std::move(printer), copies, std::move(sides), mono};
}

// Rows with several bad values fix the order of the checks: an empty printer with 0 copies and bad
// sides reports the printer, and "P" with the same two reports the copies. The rows for 0, 999 and
// 1000 stand at the edges of the accepted range.
TEST(LpArgs, OptionChecksInOrder) {
  struct Case {
    PrintOptions o;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {options(""), "imprimante invalide"},
      {options("-dP"), "imprimante invalide"},
      {options("a b"), "imprimante invalide"},
      {options("a\tb"), "imprimante invalide"},
      {options("a\xC2\xA0" "b"), "imprimante invalide"},
      {options("a\xE3\x80\x80"), "imprimante invalide"},
      {options("", 0, "bad"), "imprimante invalide"},
      {options("P", 0), "nombre de copies invalide"},
      {options("P", 0, "bad"), "nombre de copies invalide"},
      {options("P", 1000), "nombre de copies invalide"},
      {options("P", 999), nullptr},
      {options("P", 1, "One-sided"), "recto verso invalide"},
      {options("P", 1, "two-sided"), "recto verso invalide"},
      {options("P", 1, "two-sided-long-edge"), nullptr},
      {options("P", 1, "two-sided-short-edge"), nullptr},
      {options("Bureau_2-étage", 3), nullptr},
  };
  for (const auto& c : cases) {
    auto args = lp_args("/x/R.pdf", c.o);
    if (c.error) {
      // Stops the test here when the options are accepted, as there would be no error to read on
      // the next line.
      ASSERT_FALSE(args) << c.o.printer << " " << c.o.copies << " " << c.o.sides;
      EXPECT_EQ(args.error(), c.error) << c.o.printer << " " << c.o.copies << " " << c.o.sides;
    } else {
      EXPECT_TRUE(args) << c.o.printer << " " << c.o.copies << " " << c.o.sides;
    }
  }
}

TEST(LpArgs, ArgumentOrderAndTitle) {
  EXPECT_EQ(*lp_args("/docs/R.pdf", options("P", 2, "one-sided", true)),
            (Args{"-d", "P", "-n", "2", "-o", "sides=one-sided", "-o", "print-color-mode=monochrome", "-t", "R",
                  "--", "/docs/R.pdf"}));
  // The title may start with a dash because it directly follows "-t"; the path may because it
  // follows "--".
  EXPECT_EQ(*lp_args("-weird.pdf", options("P", 1, "two-sided-short-edge")),
            (Args{"-d", "P", "-n", "1", "-o", "sides=two-sided-short-edge", "-t", "-weird", "--", "-weird.pdf"}));
  // Only the last extension is dropped, so "b.tar.pdf" gives "b.tar". A leading dot starts a name,
  // not an extension, and paths that end in no file name get the fixed title.
  struct Title {
    const char* path;
    const char* title;
  } titles[] = {{"/", "UlvoOffice"}, {"/a/..", "UlvoOffice"}, {"/a/.hidden", ".hidden"},
                {"/a/Notes 2.5.pdf", "Notes 2.5"}, {"/a/b.tar.pdf", "b.tar"}, {"plain", "plain"}};
  for (const auto& t : titles) {
    auto args = lp_args(t.path, options("P"));
    ASSERT_TRUE(args);
    // Index 7 holds for one copy in colour: "-d", the printer, "-n", the count, "-o" and the sides
    // fill 0 to 5, and "-t" is 6. A monochrome row would move the title to 9.
    EXPECT_EQ((*args)[7], t.title) << t.path;
  }
}

TEST(LpArgs, PageSelections) {
  // lp_args_pages takes its list by value, so this one stays unchanged and serves each row.
  auto base = *lp_args("/d/R.pdf", options("P", 2));
  struct Case {
    const char* pages;
    const char* compact;  // nullptr: no "-P"
  } accepted[] = {
      {"", nullptr},        {" \t\n", nullptr},     {" 1 - 3 ; 5 ", "1-3,5"}, {"5-2", "5-2"},
      {"1,2;3", "1,2,3"},   {"4294967295", "4294967295"}, {"007", "007"}, {"1\xC2\xA0-\xE2\x80\x83" "2", "1-2"},
  };
  for (const auto& c : accepted) {
    auto args = lp_args_pages(base, c.pages);
    ASSERT_TRUE(args) << c.pages << ": " << args.error();
    if (!c.compact) {
      // A page text of nothing but white space means the whole file: the arguments come back as
      // they were.
      EXPECT_EQ(*args, base) << c.pages;
      continue;
    }
    Args expected = base;
    // Two before the end is the place of "--", so the selection must land just ahead of it.
    expected.insert(expected.end() - 2, {"-P", c.compact});
    EXPECT_EQ(*args, expected) << c.pages;
  }
  // `shown` is the text the error quotes, after compaction: " 1 ; x " is reported as "1,x".
  // 4294967296 is one past the limit, and the row of twenty nines would not even fit in 64 bits.
  struct Refused {
    const char* pages;
    const char* shown;
  } refused[] = {
      {"0", "0"},         {"1,,2", "1,,2"},   {"1,", "1,"},       {",1", ",1"},     {"1-", "1-"},
      {"-3", "-3"},       {"1-2-3", "1-2-3"}, {"a", "a"},         {"+1", "+1"},     {"4294967296", "4294967296"},
      {" 1 ; x ", "1,x"}, {"0-2", "0-2"},     {"99999999999999999999", "99999999999999999999"},
  };
  for (const auto& c : refused) {
    auto args = lp_args_pages(base, c.pages);
    ASSERT_FALSE(args) << c.pages;
    EXPECT_EQ(args.error(), std::string("pages invalides : « ") + c.shown + " » (exemple : 1-3, 5)");
  }
}

TEST(PrintOptionsJson, ObjectAndArrayForms) {
  using nlohmann::json;
  // The keys may come in any order, and the unknown "x" is ignored.
  auto ok = decode_print_options(json::parse(R"({"sides":"one-sided","printer":"P","copies":2,"monochrome":true,"x":1})"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->printer, "P");
  EXPECT_EQ(ok->copies, 2u);
  EXPECT_EQ(ok->sides, "one-sided");
  EXPECT_TRUE(ok->monochrome);
  // The array form goes by position. Decoding accepts the largest 32-bit count; the limit of 999
  // belongs to lp_args.
  auto arr = decode_print_options(json::parse(R"(["Q", 4294967295, "two-sided-long-edge", false])"));
  ASSERT_TRUE(arr) << arr.error();
  EXPECT_EQ(arr->copies, 4294967295u);
  // Values built in the program rather than parsed: signed integers.
  auto built = decode_print_options(json{{"printer", "P"}, {"copies", 3}, {"sides", "one-sided"}, {"monochrome", false}});
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->copies, 3u);
  // Negative and too large values must be refused in signed form as well; 1 shifted by 33 is
  // 8589934592, twice the number of values a u32 can hold.
  EXPECT_EQ(decode_print_options(json::array({"P", -2, "s", false})).error(), "invalid value: integer `-2`, expected u32");
  EXPECT_EQ(decode_print_options(json::array({"P", std::int64_t{1} << 33, "s", false})).error(),
            "invalid value: integer `8589934592`, expected u32");

  // Many rows have more than one thing wrong, to fix which error wins. A value of the wrong type
  // comes before a missing field: a bad "monochrome" is reported although "copies" and "sides" are
  // absent. Parsed objects keep their keys sorted, which agrees with "monochrome" being reported
  // ahead of a bad "printer" or "sides". In arrays the elements are read in turn, so a bad fourth
  // one is reported before the extra fifth.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"copies":1,"sides":"s","monochrome":false})", "missing field `printer`"},
      {R"({"sides":"s","monochrome":false})", "missing field `printer`"},
      {R"({"printer":"P","sides":"s"})", "missing field `copies`"},
      {R"({"printer":"P","copies":1,"sides":"s"})", "missing field `monochrome`"},
      {R"({"printer":"P","copies":1.5,"sides":"s","monochrome":false})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"printer":"P","copies":"2","sides":"s","monochrome":false})", "invalid type: string \"2\", expected u32"},
      {R"({"printer":"P","copies":-1,"sides":"s","monochrome":false})", "invalid value: integer `-1`, expected u32"},
      {R"({"printer":"P","copies":4294967296,"sides":"s","monochrome":false})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"printer":1,"monochrome":"no"})", "invalid type: string \"no\", expected a boolean"},
      {R"({"printer":null,"copies":1,"sides":"s","monochrome":false})", "invalid type: null, expected a string"},
      {R"({"printer":"P","copies":1,"sides":[],"monochrome":1})", "invalid type: integer `1`, expected a boolean"},
      {R"(["P", 1, "s"])", "invalid length 3, expected struct PrintOptions with 4 elements"},
      {R"([])", "invalid length 0, expected struct PrintOptions with 4 elements"},
      {R"([1])", "invalid type: integer `1`, expected a string"},
      {R"(["P", 1, "s", false, 5])", "invalid length 5, expected fewer elements in array"},
      {R"(["P", 1, "s", "x", 5])", "invalid type: string \"x\", expected a boolean"},
      {R"(["P", true, "s", false])", "invalid type: boolean `true`, expected u32"},
      {R"(null)", "invalid type: null, expected struct PrintOptions"},
      {R"("P")", "invalid type: string \"P\", expected struct PrintOptions"},
      {R"(3)", "invalid type: integer `3`, expected struct PrintOptions"},
      {R"({"printer":{},"copies":1,"sides":"s","monochrome":false})", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = decode_print_options(json::parse(c.json));
    // A row that decodes would have no error to compare, so the test stops there.
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

TEST(Printers, ParsedFromLpstatOutput) {
  EXPECT_EQ(parse_default_destination("system default destination: Bureau\n"), "Bureau");
  EXPECT_EQ(parse_default_destination("a: B :c"), "B");
  // The sentence `lpstat` prints without a default has no ":", which is how it is told from a
  // name.
  EXPECT_EQ(parse_default_destination("no system default destination\n"), std::nullopt);
  EXPECT_EQ(parse_default_destination("x:   \n"), std::nullopt);
  EXPECT_EQ(parse_default_destination(""), std::nullopt);

  // Covers a carriage return, a tab, blank lines, a repeated name and a last line without a
  // newline. "Bureau2" only begins like the default and must not be marked.
  auto list = parse_printers("  Bureau \r\n\n\tCouleur\nBureau\n  \nBureau2", std::string("Bureau"));
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& p : list) got.emplace_back(p.name, p.is_default);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"Bureau", true}, {"Couleur", false}, {"Bureau", true}, {"Bureau2", false}}));
  for (const auto& p : parse_printers("A\nB\n", std::nullopt)) EXPECT_FALSE(p.is_default);
  // Comparing the dumped text rather than the values also fixes the order of the keys, "name"
  // before "default".
  EXPECT_EQ(printers_json(list).dump(),
            R"([{"name":"Bureau","default":true},{"name":"Couleur","default":false},)"
            R"({"name":"Bureau","default":true},{"name":"Bureau2","default":false}])");
}

// This check is looser than the one for `lp`: it looks at the characters, not at the pieces, so
// ",," passes. Outer spaces go and ";" becomes ",", but inner spaces stay: " 1-3; 5 " gives "1-3,
// 5".
TEST(ExportForPrint, PageTextsAndRequests) {
  struct Case {
    const char* pages;
    const char* filter;  // nullptr: no filter
  } accepted[] = {
      {"", nullptr},
      {"   ", nullptr},
      {" 1-3; 5 ", R"({"PageRange":{"type":"string","value":"1-3, 5"}})"},
      {"1-3;5", R"({"PageRange":{"type":"string","value":"1-3,5"}})"},
      {",,", R"({"PageRange":{"type":"string","value":",,"}})"},
      {"5-2", R"({"PageRange":{"type":"string","value":"5-2"}})"},
  };
  for (const auto& c : accepted) {
    auto checked = check_export_pages(c.pages);
    ASSERT_TRUE(checked) << c.pages;
    auto request = export_request("/t/UlvoOffice/impression-1/R.pdf", *checked);
    nlohmann::json expected = {{"cmd", "save"}, {"path", "/t/UlvoOffice/impression-1/R.pdf"}, {"format", "pdf"}};
    // The filter is sent as a string holding JSON text, not as a nested object; without pages the
    // key is absent altogether.
    if (c.filter) expected["filter"] = c.filter;
    EXPECT_EQ(request, expected) << c.pages;
  }
  // Unlike a space, a tab between digits is refused. The error quotes the trimmed text, so " x "
  // is shown as "x".
  for (const char* bad : {"1a", "1\t2", "1.2", " x "}) {
    auto checked = check_export_pages(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error(), "pages invalides : « " + std::string(std::string_view(bad) == " x " ? "x" : bad) +
                                   " » (exemple : 1-3, 5)");
  }
}

// The name is the last path component, without its extension, with forbidden and control
// characters replaced by "_", then trimmed. What follows the last dot counts as an extension even
// in a plain title: "Notes 2.5" gives "Notes 2.pdf". Titles with nothing left, such as "   .odt"
// or "a/..", become "Document.pdf".
TEST(ExportForPrint, FileNamesFromTitles) {
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"", "Document.pdf"},
      {"Rapport.docx", "Rapport.pdf"},
      {"Notes 2.5", "Notes 2.pdf"},
      {"Plan: v2?.odt", "Plan_ v2_.pdf"},
      {"   .odt", "Document.pdf"},
      {"  Budget  .ods", "Budget.pdf"},
      {"dossier/sous/Lettre.odt", "Lettre.pdf"},
      {"/", "Document.pdf"},
      {"a/..", "Document.pdf"},
      {"a\"b<c>d|e*f\\g\x01.odt", "a_b_c_d_e_f_g_.pdf"},
      {".bashrc", ".bashrc.pdf"},
      {"Sans titre 1", "Sans titre 1.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_file_name(c.title), c.name) << c.title;
}

}  // namespace
}  // namespace ulvo::print
