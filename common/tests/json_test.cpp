/*
 * Checks the JSON readers and the writer on short texts: the strict reader refuses a key repeated
 * within one object, at any depth, and can name the outermost member at fault. The ordered reader
 * applies the same refusal while keeping fields as written.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

using namespace ulvo;

TEST(Json, StrictReaderRefusesRepeatedKeysOnly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"a":1,"b":2})", true},
      {R"({"a":1,"a":1})", false},
      {R"({"a":{"x":1},"b":{"x":2}})", true},
      {R"({"a":{"x":1,"x":2}})", false},
      {R"([{"k":1},{"k":2}])", true},
      {R"([{"k":1,"k":2}])", false},
      {R"({"a":[{"b":[{"c":1,"c":2}]}]})", false},
      {R"({"a":1,"b":{},"a":2})", false},
      {"  [1, 2.5, true, null, \"é\"]  ", true},
      {R"({"a":1} x)", false},
      {R"({"a":)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto r = parse_json_strict(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    auto lenient = parse_json(c.text);
    // Values are compared only for accepted texts; on a refused one the strict result holds no
    // value to read.
    if (c.ok) {
      EXPECT_EQ(*r, *lenient) << c.text;
    }
  }
  EXPECT_NE(parse_json_strict(R"({"x":1,"x":2})").error().find("x"), std::string::npos);
}

// The outermost member that holds a refused repeat, so that a caller can name it.
TEST(Json, StrictReaderNamesTheOutermostMemberOfAFailure) {
  struct Case {
    const char* text;
    const char* member;
  } cases[] = {
      {R"({"options":{"enabled":false,"enabled":true}})", "options"},
      {R"({"a":1,"a":2})", "a"},
      {R"({"doc":1,"req":{"x":[{"k":1,"k":2}]}})", "req"},
      {R"({"a":{"x":1},"b":{"c":{"y":1,"y":2}}})", "b"},
      {R"([{"k":1,"k":2}])", ""},
      {R"({"a":)", "a"},
  };
  for (const auto& c : cases) {
    // Starts with a value no case expects, so an empty answer shows that the reader cleared it.
    std::string member = "avant";
    EXPECT_FALSE(parse_json_strict(c.text, member).ok()) << c.text;
    EXPECT_EQ(member, c.member) << c.text;
  }
  std::string member = "avant";
  EXPECT_TRUE(parse_json_strict(R"({"a":{"k":1},"b":{"k":2}})", member).ok());
  EXPECT_EQ(member, "");
}

TEST(Json, OrderedReaderKeepsFieldOrderAndDumpReplacesBadUtf8) {
  auto r = parse_ordered_json_strict(R"({"z":1,"a":{"y":[1,{"q":null}],"b":2}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(dump_json(*r), R"({"z":1,"a":{"y":[1,{"q":null}],"b":2}})");
  EXPECT_FALSE(parse_ordered_json_strict(R"({"z":1,"z":1})").ok());

  // The literal is split so that "b" isn't read as another hex digit of \xff. That lone byte is
  // invalid UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
  nlohmann::json bad = {{"name", std::string("a\xff" "b")}};
  EXPECT_EQ(dump_json(bad), "{\"name\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_EQ(dump_json(nlohmann::json{{"k", 1}}, 2), "{\n  \"k\": 1\n}");
}
