/*
 * Checks the helpers that take apart paths, bytes and text, with tables of inputs and expected
 * results that a loop runs through the function under test. The tests share no state and can run
 * in any order. Bytes that are not valid UTF-8 run through much of it: they are replaced for
 * display, counted in UTF-16 units, or carried unchanged through percent escapes and file URLs.
 * The path text tests build on the rest, since a path that is not valid UTF-8 travels as a
 * percent-encoded URL and is shown with replacement characters.
 */
#include "common/paths.hpp"
#include "common/path_text.hpp"
#include "common/percent.hpp"
#include "common/text.hpp"
#include "common/token.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace ulvo;

// Trailing slashes and "/." are dropped before the name is taken, but a path that ends in ".." has
// no name at all. The last dot splits the name unless it is its first character, so ".pdf" is all
// stem while "..a" gives the stem "." and the extension "a".
TEST(Paths, FileNameExtensionAndStemRules) {
  using O = std::optional<std::string_view>;
  struct Case {
    const char* path;
    // None and empty differ: "notes" has no extension, "file." has an empty one.
    O name, ext, stem;
  } cases[] = {
      {"/home/u/Report.XLSX", "Report.XLSX", "XLSX", "Report"},
      {"/home/u/a.b.PDF", "a.b.PDF", "PDF", "a.b"},
      {"/home/u/.pdf", ".pdf", std::nullopt, ".pdf"},
      {"/home/u/notes", "notes", std::nullopt, "notes"},
      {"/home/u/file.", "file.", "", "file"},
      {"/home/u/Budget.ods/", "Budget.ods", "ods", "Budget"},
      {"/home/u/Budget.ods//.", "Budget.ods", "ods", "Budget"},
      {"/home/u/Budget.ods/..", std::nullopt, std::nullopt, std::nullopt},
      {"..", std::nullopt, std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"./", std::nullopt, std::nullopt, std::nullopt},
      {"relative.odt", "relative.odt", "odt", "relative"},
      {"..a", "..a", "a", "."},
      {"/x/../ulvooffice", "ulvooffice", std::nullopt, "ulvooffice"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    EXPECT_EQ(path_extension(c.path), c.ext) << c.path;
    EXPECT_EQ(path_stem(c.path), c.stem) << c.path;
  }
}

// A trailing slash counts here, unlike for the file name: "/home/u/" gives "/home/u", not "/home".
// A bare name gives "." so that the result can always be used as a folder.
TEST(Paths, FolderOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/u/Rapport.odt", "/home/u"},
      {"/Rapport.odt", "/"},
      {"Rapport.odt", "."},
      {"notes/Rapport.odt", "notes"},
      {"/home/u/", "/home/u"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
}

TEST(Text, LossyUtf8ReplacesEachMaximalBadSubsequence) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string R = "\xEF\xBF\xBD";
  // A truncated sequence that began well is replaced once, as with E2 82. Where the second byte
  // can't follow the first, each byte is bad by itself: after ED only 80 to 9F may come, so ED A0
  // 80 gives three replacements.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC0\xAF", R + R},                  // overlong form: two bad bytes
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xE2\x82", R},                      // truncated at the end: one replacement
      {"\xE2\x82x", R + "x"},
      {"\xF0\x9F\x98", R},
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"\x80\x80", R + R},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    // Replacement changes the text exactly when something in it is ill-formed, so the same table
    // also gives the expected validity.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Text, Utf16LengthsPiecesAndLines) {
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  // Characters beyond U+FFFF take two units, a surrogate pair. An ill-formed subsequence counts
  // one, the length of the U+FFFD that would replace it, so "a" followed by E2 82 is 2.
  struct Length {
    std::string in;
    std::size_t units;
  } lengths[] = {{"", 0}, {"abc", 3}, {e + euro, 2}, {smile, 2}, {"\xFF", 1}, {"a\xE2\x82", 2}};
  for (const auto& c : lengths) EXPECT_EQ(utf16_length(c.in), c.units) << c.in;

  // Pieces hold at most max units, and joined together they give back the input byte for byte,
  // ill-formed bytes included. A cut moves back rather than split a character or a CR LF: with max
  // 4, "abc" and a surrogate pair would make 5 units, so the first piece stops at 3. A max below
  // two is raised to two, as a pair could otherwise never fit in a piece.
  struct Case {
    const char* what;
    std::string in;
    std::size_t max;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty", "", 4, {}},
      {"fits", "abcd", 4, {"abcd"}},
      {"cut where full", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"spaces and line ends are characters", "ab cd\nef", 3, {"ab ", "cd\n", "ef"}},
      {"sequences whole", e + e + euro + euro, 3, {e + e + euro, euro}},
      {"no pair cut in two", "abc" + smile + "d", 4, {"abc", smile + "d"}},
      {"pair right at the end", "abc" + smile, 5, {"abc" + smile}},
      {"carriage return kept with its line feed", "abc\r\nd", 4, {"abc", "\r\nd"}},
      {"lone carriage return", "abc\rd", 4, {"abc\r", "d"}},
      {"line feed then carriage return", "abc\n\rd", 4, {"abc\n", "\rd"}},
      {"ill-formed bytes count one", "\xFF\xFF\xFF", 2, {"\xFF\xFF", "\xFF"}},
      {"ill-formed subsequence whole", "a\xF0\x9F" "b", 2, {"a\xF0\x9F", "b"}},
      {"below two counts as two", smile + smile, 0, {smile, smile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto pieces = split_utf16(c.in, c.max);
    EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces);
  }

  // Only a line feed ends a line, and it is not counted. A lone carriage return is an ordinary
  // character, so "ab\rcd" is 5 units long.
  struct Line {
    std::string in;
    std::size_t longest;
  } lines[] = {{"", 0},         {"abc", 3},          {"ab\ncdef\ng", 4}, {"ab\rcd\ne", 5},
               {"a\r\n" + smile + e, 3}, {"\n\n", 0}, {"abcd\n", 4},       {"\xFF\xFF\n", 2}};
  for (const auto& c : lines) EXPECT_EQ(longest_line_utf16(c.in), c.longest) << c.in;
}

// White space is recognised as whole UTF-8 characters, not single bytes: C2 A0 is trimmed, a lone
// A0 stays. Spaces inside the text are kept.
TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  UlvoWriter  ", "UlvoWriter"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0" "a b" "\xE3\x80\x80", "a b"},            // no-break space, ideographic space
      {"\xE2\x80\xA8" "x" "\xC2\x85", "x"},                // line separator, next line
      {"\xE2\x80\x8B" "x" "\xE2\x80\x8B", "\xE2\x80\x8B" "x" "\xE2\x80\x8B"},  // zero width: not white space
      {" \xFF ", "\xFF"},
      {"\xA0", "\xA0"},                                    // a lone continuation byte is not a space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
  // Only A to Z change; the bytes of the accented capital pass through untouched.
  EXPECT_EQ(ascii_lower("ÉcRiT PDF"), "Écrit pdf");
  // The explicit length is needed, as a string built from the literal alone would stop at the NUL.
  EXPECT_TRUE(contains_nul(std::string("a\0", 2)));
  EXPECT_FALSE(contains_nul("a"));
}

// Covers U+0000 to U+001F, U+007F, and U+0080 to U+009F, which UTF-8 writes as C2 80 to C2 9F. Tab
// counts as a control character too.
TEST(Text, ControlCharactersAndHexDigits) {
  struct Case {
    std::string in;
    bool control;
  } cases[] = {
      {"plain text \xC3\xA9\xE2\x82\xAC", false},
      {std::string("a\0b", 3), true},
      {"tab\there", true},
      {"\x1F", true},
      {"\x7F", true},
      {"\xC2\x80", true},        // U+0080
      {"x\xC2\x9F", true},       // U+009F
      {"\xC2\xA0", false},       // no-break space
      {"\xC2", false},            // a lone lead byte is no character
      {"\x85", false},            // nor a lone continuation byte (the C1 value it would be)
      {"\xE0\x82\x80", false},  // overlong form of U+0080
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_control_character(c.in), c.control) << c.in;

  // The refused characters include the direct neighbours of the accepted ranges: '/' and ':'
  // around the digits, '@' before 'A', 'G' and 'g' after the letters. C3 is negative where char is
  // signed and must still give -1.
  const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                         {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {' ', -1},
                                         {'\xC3', -1}};
  for (const auto& [c, value] : digits) EXPECT_EQ(hex_digit_value(c), value) << c;
}

// Lock files and CSV files written on other systems come as UTF-16 or Latin-1.
TEST(Text, PositiveCounts) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> count;
  };
  // Digits alone are accepted, with no sign, space or unit. Leading zeros are allowed, but zero
  // itself is no count. The largest value taken is 999999999999; one more is refused although it
  // would fit in 64 bits.
  for (auto c : std::vector<Case>{{"1", 1}, {"700", 700}, {"000012", 12}, {"999999999999", 999999999999},
                                  {"", std::nullopt}, {"0", std::nullopt}, {"-3", std::nullopt}, {"+3", std::nullopt},
                                  {" 3", std::nullopt}, {"3 ", std::nullopt}, {"1.5", std::nullopt},
                                  {"2G", std::nullopt}, {"1000000000000", std::nullopt}})
    EXPECT_EQ(positive_count(c.text), c.count) << c.text;
}

// Lengths are given explicitly because the inputs hold NUL bytes. D83D DE00 joins into 0x10000 +
// (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate becomes one U+FFFD and the unit after it
// is still decoded, so the "x" survives; an odd last byte vanishes without a replacement.
TEST(Text, Utf16AndLatin1BecomeUtf8) {
  struct Case {
    const char* name;
    std::string in;
    bool little_endian;
    std::string out;
  } cases[] = {
      {"ascii, little-endian", std::string("a\0b\0", 4), true, "ab"},
      {"ascii, big-endian", std::string("\0a\0b", 4), false, "ab"},
      {"two and three bytes", std::string("\xE9\0\xAC\x20", 4), true, "\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", std::string("\xD8\x3D\xDE\x00", 4), false, "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::string("\xD8\x3D\0x", 4), false, "\xEF\xBF\xBDx"},
      {"high surrogate at the end", std::string("x\0\x3D\xD8", 4), true, "x\xEF\xBF\xBD"},
      {"lone low surrogate", std::string("\xDE\x00", 2), false, "\xEF\xBF\xBD"},
      {"odd last byte dropped", std::string("a\0b", 3), true, "a"},
      {"NUL kept", std::string("\0\0", 2), true, std::string("\0", 1)},
      {"empty", "", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in, c.little_endian), c.out) << c.name;

  // Each Latin-1 byte is the code point of the same value, so 80 becomes the control character
  // U+0080 and not a euro sign.
  EXPECT_EQ(latin1_to_utf8("caf\xE9 \xA0\xFF\x80"), "caf\xC3\xA9 \xC2\xA0\xC3\xBF\xC2\x80");
}

// A token is 64 lowercase hex digits, enough for 256 bits, so a repeat among eight draws can't be
// put down to chance. The comparison is checked for its result, including unequal lengths and
// empty strings, not for its timing.
TEST(Tokens, RandomHexAndConstantTimeEquality) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto t = random_token();
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->size(), 64u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 8u);
  struct Case {
    const char *a, *b;
    bool equal;
  } cases[] = {{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false}, {"", "", true}, {"a", "", false}};
  for (const auto& c : cases) EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << c.a << "/" << c.b;
}

TEST(Percent, DecodingTableBothRulesAndEncoding) {
  // A malformed escape keeps its "%" and decoding resumes at the very next character: in "%%41"
  // the first "%" stays and "%41" becomes "A". The strict rule gives no result at all for such
  // input.
  struct Case {
    const char* in;
    const char* plain;  // escapes only
    const char* form;   // "+" is a space too
    bool strict;        // the text has no malformed escape
  };
  const Case cases[] = {
      {"", "", "", true},
      {"a+b%20c", "a+b c", "a b c", true},
      {"%2f%2F", "//", "//", true},
      {"%%41", "%A", "%A", false},
      {"100%", "100%", "100%", false},
      {"%4", "%4", "%4", false},
      {"%4g1", "%4g1", "%4g1", false},
      {"%C3%A9", "\xC3\xA9", "\xC3\xA9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in), std::string(c.plain));
    EXPECT_EQ(percent_decode(c.in, {.plus_is_space = true, .refuse_malformed = false}), std::string(c.form));
    auto strict = percent_decode(c.in, {.plus_is_space = false, .refuse_malformed = true});
    EXPECT_EQ(strict.has_value(), c.strict);
    if (strict) {
      EXPECT_EQ(*strict, std::string(c.plain));
    }
  }
  // Bytes, not text: NUL and bytes that are no UTF-8 come out as they are.
  EXPECT_EQ(percent_decode("a%00%FF"), std::string("a\0\xFF", 3));

  // Each byte of a non-ASCII character gets its own escape, in uppercase hex, while "/" stays as
  // the separator.
  EXPECT_EQ(percent_encode_path("/home/é t/a#b?%{x}`<\"q\">\x7F\x01"),
            "/home/%C3%A9%20t/a%23b%3F%25%7Bx%7D%60%3C%22q%22%3E%7F%01");
  EXPECT_EQ(percent_encode_path("/a-b_c.d~e/f!$&'()*+,;=:@"), "/a-b_c.d~e/f!$&'()*+,;=:@");
  // Every byte value except NUL. The "+" is left unescaped by the encoder, so the round trip
  // relies on the default decoding not turning it into a space.
  const std::string all_bytes = [] {
    std::string s;
    for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
    return s;
  }();
  EXPECT_EQ(percent_decode(percent_encode_path(all_bytes)), all_bytes);
}

namespace {

// The raw bytes of a path, the text that stands for them, and what is shown to the user, which is
// made from the text and not from the bytes.
struct PathTextCase {
  const char* what;
  std::string bytes;
  std::string text;
  std::string display;
};

}  // namespace

TEST(PathText, ValidPathsAreTheirOwnTextAndOthersTravelAsFileUrls) {
  const std::vector<PathTextCase> cases = {
      {"plain", "/home/léa/Lettre été.odt", "/home/léa/Lettre été.odt", "/home/léa/Lettre été.odt"},
      {"percent signs and a hash stay in a valid path", "/tmp/100% #1.odt", "/tmp/100% #1.odt", "/tmp/100% #1.odt"},
      {"Latin-1 bytes", "/tmp/caf\xE9 \xFF.odt", "file:///tmp/caf%E9%20%FF.odt", "/tmp/caf\uFFFD \uFFFD.odt"},
      {"an invalid folder with a valid name", "/m\xE9" "dia/été/a.ods", "file:///m%E9dia/%C3%A9t%C3%A9/a.ods",
       "/m\uFFFD" "dia/été/a.ods"},
      {"a truncated sequence and URL characters", "/tmp/\xC3 %?#.odt", "file:///tmp/%C3%20%25%3F%23.odt",
       "/tmp/\uFFFD %?#.odt"},
      {"a relative invalid path has no URL", "a\xE9.odt", "a\uFFFD.odt", "a\uFFFD.odt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(path_text(c.bytes), c.text);
    EXPECT_EQ(path_display(c.text), c.display);
    // Relative paths are left out: an invalid one has no URL form, so its bytes are replaced and
    // can't be recovered.
    if (c.bytes.starts_with('/')) EXPECT_EQ(path_bytes(c.text).value_or(""), c.bytes);
  }
}

// The scheme and "localhost" match in any letter case, and the host may be empty, but any other
// host is refused, as is "file:/" with a single slash. A NUL is refused both raw and as %00, since
// a C path would end there. Text without the scheme is taken as the path itself, even if relative.
TEST(PathText, FileUrlsAreReadOnlyForThisComputer) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"file:///tmp/a%20b.odt", "/tmp/a b.odt"},
      {"FILE://localhost/tmp/%E9", "/tmp/\xE9"},
      {"file://LocalHost/x", "/x"},
      {"file://serveur/partage/a.odt", std::nullopt},
      {"file:/tmp/a.odt", std::nullopt},
      {"file:///tmp/a%2.odt", std::nullopt},
      {"file:///tmp/a%00.odt", std::nullopt},
      {std::string("/tmp/a\0b", 8), std::nullopt},
      {"relatif/a.odt", "relatif/a.odt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(lossy_utf8(c.text));
    auto bytes = path_bytes(c.text);
    ASSERT_EQ(bytes.ok(), c.bytes.has_value()) << (bytes ? *bytes : bytes.error());
    if (c.bytes) EXPECT_EQ(*bytes, *c.bytes);
    else EXPECT_TRUE(bytes.error().starts_with("chemin invalide : ")) << bytes.error();
  }
  // The loop checks just the start of the message; this pins its full wording, with the refused
  // text quoted.
  EXPECT_EQ(path_bytes("file://serveur/a").error(),
            "chemin invalide : « file://serveur/a » n'est pas l'adresse d'un fichier de cet ordinateur");
}
