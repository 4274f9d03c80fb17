// Form bodies and percent decoding, as the service reads the posted check text.
#include <gtest/gtest.h>

#include "app/backend/ulvocorrect_http/form.hpp"

namespace ulvo::ulvocorrect {
namespace {

// Malformed escapes stay as written, and decoding resumes at the next character: in "%%41" the
// first "%" is kept and "%41" still gives "A". Bytes that are not valid UTF-8 after decoding
// become U+FFFD.
TEST(UlvocorrectForm, PercentDecodeTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"a+b", "a b"},
      {"%2B", "+"},
      {"%2b%41", "+A"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%4g1", "%4g1"},
      {"%%41", "%A"},
      {"%C3%A9", "\xC3\xA9"},
      {"%c3%a9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"caf\xC3\xA9 %3D x", "caf\xC3\xA9 = x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.in), std::string(c.out)) << "input: " << c.in;
  }
  // Kept out of the table because a `const char*` expectation would end at the NUL and compare as
  // empty.
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

// Splitting comes before decoding, so "%26" yields an "&" inside a value instead of a new field.
// Each "&" adds a piece, even an empty one, and only the first "=" separates name from value.
TEST(UlvocorrectForm, ParseFormPieces) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_form(""), (Fields{{"", ""}}));
  EXPECT_EQ(parse_form("a=1&"), (Fields{{"a", "1"}, {"", ""}}));
  EXPECT_EQ(parse_form("&&"), (Fields{{"", ""}, {"", ""}, {"", ""}}));
  EXPECT_EQ(parse_form("text"), (Fields{{"text", ""}}));
  EXPECT_EQ(parse_form("a=b=c"), (Fields{{"a", "b=c"}}));
  EXPECT_EQ(parse_form("t%65xt=x+y&t=%26"), (Fields{{"text", "x y"}, {"t", "&"}}));
  EXPECT_EQ(parse_form("a=1&a=2"), (Fields{{"a", "1"}, {"a", "2"}}));
}

// The first field whose decoded name is exactly "text" wins, even with no value: "text&text=deux"
// gives an empty string, not "deux". A body without such a field also gives an empty string.
TEST(UlvocorrectForm, FirstFieldNamedText) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"text=Bonjour+le+monde&language=fr-FR", "Bonjour le monde"},
      {"language=fr&text=un&text=deux", "un"},
      {"text&text=deux", ""},
      {"language=fr-FR", ""},
      {"", ""},
      {"%74ext=escaped+name", "escaped name"},
      {"Text=upper", ""},
      {"text=1+%2B+1+%3D+2", "1 + 1 = 2"},
      {"text=%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      // What an unencoded paragraph "Lui & moi + %41" becomes once decoded as a form.
      {"text=Lui & moi + %41&language=fr-FR", "Lui "},
      {"text=moi + %41&language=fr-FR", "moi   A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(form_text(c.body), std::string(c.text)) << "body: " << c.body;
  }
}

}  // namespace
}  // namespace ulvo::ulvocorrect
