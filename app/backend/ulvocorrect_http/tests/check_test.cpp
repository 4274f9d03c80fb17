// The proofreading check: the proofreader's command line, the reading of its findings and
// their conversion to LanguageTool matches, with a fake proofreader run for real.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "app/backend/ulvocorrect_http/check.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"
#include "common/json.hpp"

namespace ulvo::ulvocorrect {
namespace {

using nlohmann::json;
using test::FakeProofreader;
using test::FakeBehaviour;

// `enabled` keeps its default, as it has no effect on the arguments.
Options options_with(bool international, std::string variant, bool style, bool regional) {
  Options o;
  o.international = international;
  o.variant = std::move(variant);
  o.style = style;
  o.regional = regional;
  return o;
}

// A finding that passes the filters with style on or off, so a test changes only what it is about.
// Positions count characters from zero, not bytes, and `end` is excluded.
Diag diag(std::uint64_t start, std::uint64_t end, std::string category = "Grammar",
          std::string severity = "Error") {
  Diag d;
  d.start_char = start;
  d.end_char = end;
  d.category = std::move(category);
  d.severity = std::move(severity);
  d.rule_id = "R1";
  d.message = "Accord fautif.";
  return d;
}

// Switches are given only for what departs from the proofreader's own behaviour: international on,
// style off, regional off. The variant is passed only when it is exactly "classique" or "1990";
// "toutes", an empty string, another case or a trailing space give no switch at all. When several
// are present, style comes before regional and the variant is last.
TEST(UlvocorrectCheck, ArgumentsFollowTheOptions) {
  using Args = std::vector<std::string>;
  struct Case {
    Options options;
    Args args;
  } cases[] = {
      {Options{}, {"verifier", "-", "--json", "--sans-style"}},
      {options_with(true, "classique", true, false),
       {"verifier", "-", "--json", "--international", "--sans-regional", "--variante", "classique"}},
      {options_with(false, "1990", false, false),
       {"verifier", "-", "--json", "--sans-style", "--sans-regional", "--variante", "1990"}},
      {options_with(false, "Classique", true, true), {"verifier", "-", "--json"}},
      {options_with(false, "1990 ", true, true), {"verifier", "-", "--json"}},
      {options_with(false, "", true, true), {"verifier", "-", "--json"}},
  };
  for (const auto& c : cases) EXPECT_EQ(check_arguments(c.options), c.args) << c.options.variant;
  // `enabled` has no switch: check_arguments gives the same list whether it is on or off.
  Options off;
  off.enabled = false;
  EXPECT_EQ(check_arguments(off), check_arguments(Options{}));
}

// The date the build gives the answer, in the form LanguageTool servers write it.
std::string build_date(const json& answer) {
  std::string date = answer["software"]["buildDate"];
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)"))) << date;
  return date;
}

TEST(UlvocorrectCheck, OneMatchInFull) {
  // Characters 3 to 6 of "Des beaux fleurs" are the space and "bea", hence offset 3 and length 4
  // below. The span need not fall on whole words.
  Diag d = diag(3, 7);
  d.explanation = "Le participe s'accorde.";
  d.url = "https://exemple.fr/r1";
  d.suggestions = {"belles"};
  json answer = to_languagetool({d}, "Des beaux fleurs", Options{});
  // The date differs from build to build, so it is taken from the answer itself after its form has
  // been checked; everything else is compared literally.
  const std::string software =
      R"("software":{"apiVersion":1,"buildDate":")" + build_date(answer) + R"(","name":"UlvoCorrect","version":"UlvoOffice"},)";
  const std::string language =
      R"({"language":{"code":"fr","detectedLanguage":{"code":"fr","name":"Français"},"name":"Français"},)";
  // The whole text is compared, so an added, missing or renamed field fails the test. The keys
  // come out in alphabetical order, as the JSON library sorts them. The message fills both
  // `message` and the rule's description, while the explanation becomes `shortMessage`.
  EXPECT_EQ(dump_json(answer),
            language +
                R"("matches":[{"context":{"length":4,"offset":3,"text":"Des beaux fleurs"},"length":4,)"
                R"("message":"Accord fautif.","offset":3,"replacements":[{"value":"belles"}],)"
                R"("rule":{"category":{"id":"GRAMMAR","name":"Grammar"},"description":"Accord fautif.","id":"R1",)"
                R"("issueType":"grammar","urls":[{"value":"https://exemple.fr/r1"}]},"sentence":"Des beaux fleurs",)"
                R"("shortMessage":"Le participe s'accorde."}],)" +
                software + R"("warnings":{"incompleteResults":false}})");
  // Without findings the answer keeps its shape: `matches` is an empty array, not absent or null.
  EXPECT_EQ(dump_json(to_languagetool({}, "x", Options{})),
            language + R"("matches":[],)" + software + R"("warnings":{"incompleteResults":false}})");
}

TEST(UlvocorrectCheck, ContextAndSentence) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // two UTF-16 units
  const std::string forty(40, 'a'), fifty(50, 'b');
  // `start` and `end` count characters of the text, while `offset` and `length` count UTF-16 units
  // inside the context, a leading "..." included. With fifty "b", the clef and "x", the finding is
  // character 51: the context starts at character 11 with "...", 39 "b" and the clef, so the
  // offset is 3 + 39 + 2 = 44. Line breaks and tabs become one space each, which leaves the
  // offsets unchanged.
  struct Case {
    std::string text;
    std::uint64_t start, end;
    std::string context;
    std::uint64_t offset, length;
    std::string sentence;
  } cases[] = {
      // Text short enough to be shown whole.
      {"Des beaux fleurs", 4, 9, "Des beaux fleurs", 4, 5, "Des beaux fleurs"},
      // Forty characters on each side, "..." where the text is cut.
      {fifty + "faute" + fifty, 50, 55, "..." + std::string(40, 'b') + "faute" + std::string(40, 'b') + "...", 43, 5,
       fifty + "faute" + fifty},
      {forty + "faute" + forty, 40, 45, forty + "faute" + forty, 40, 5, forty + "faute" + forty},
      // Line breaks and tabs are shown as spaces; a line break ends a sentence.
      {"Ligne un\n\tLigne deux fautte.\r\nTrois", 21, 27, "Ligne un  Ligne deux fautte.  Trois", 21, 6,
       "Ligne deux fautte."},
      // UTF-16 offsets inside the context too.
      {"\xC3\xA9t\xC3\xA9 " + clef + " mot", 6, 9, "\xC3\xA9t\xC3\xA9 " + clef + " mot", 7, 3,
       "\xC3\xA9t\xC3\xA9 " + clef + " mot"},
      {fifty + clef + "x", 51, 52, "..." + std::string(39, 'b') + clef + "x", 44, 1, fifty + clef + "x"},
      // Sentences end at ".", "!", "?" and "…" followed by white space, closing quotes
      // and brackets staying with them; the finding's first character picks one.
      {"Il pleut. Je mange des pomme ! Et toi ?", 23, 28, "Il pleut. Je mange des pomme ! Et toi ?", 23, 5,
       "Je mange des pomme !"},
      {"Il a dit \xC2\xAB non. \xC2\xBB Puis il part\xE2\x80\xA6 Fin", 24, 28,
       "Il a dit \xC2\xAB non. \xC2\xBB Puis il part\xE2\x80\xA6 Fin", 24, 4, "Puis il part\xE2\x80\xA6"},
      {"Il a dit (oui.) Puis rien", 16, 20, "Il a dit (oui.) Puis rien", 16, 4, "Puis rien"},
      {"Il dit non. \"Bonjour\" ici", 13, 20, "Il dit non. \"Bonjour\" ici", 13, 7, "\"Bonjour\" ici"},
      {"Le prix est 3.5 euros. Fin", 16, 21, "Le prix est 3.5 euros. Fin", 16, 5, "Le prix est 3.5 euros."},
      {"Quoi ?! Non.  Si", 8, 11, "Quoi ?! Non.  Si", 8, 3, "Non."},
      // A finding that runs past the end stops there; one past it is empty, in the last sentence.
      {"Un. Deux", 4, 20, "Un. Deux", 4, 4, "Deux"},
      {"Un. Deux", 9, 12, "Un. Deux", 8, 0, "Deux"},
      {"", 0, 1, "", 0, 0, ""},
      // What each match repeats of the text is bounded: a finding of 300 characters
      // shows its first 200; of a sentence of 1,000 characters, the 500 around the finding.
      {forty + std::string(300, 'f') + forty, 40, 340, forty + std::string(200, 'f') + "...", 40, 200,
       forty + std::string(300, 'f') + forty},
      {std::string(1000, 'p') + ". Fin", 600, 601, "..." + std::string(81, 'p') + "...", 43, 1, std::string(500, 'p')},
      {std::string(1000, 'p'), 100, 101, "..." + std::string(81, 'p') + "...", 43, 1, std::string(500, 'p')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    json answer = to_languagetool({diag(c.start, c.end)}, c.text, Options{});
    // Holds for findings past the end too: they become empty matches and are not dropped. It also
    // guards the index below.
    ASSERT_EQ(answer["matches"].size(), 1u);
    const json& match = answer["matches"][0];
    // This offset is relative to the context; the match's own offset, relative to the whole text,
    // is covered by Utf16Offsets.
    EXPECT_EQ(match["context"], json({{"text", c.context}, {"offset", c.offset}, {"length", c.length}}));
    EXPECT_EQ(match["sentence"], c.sentence);
  }
}

TEST(UlvocorrectCheck, Utf16Offsets) {
  // U+1D11E (four UTF-8 bytes, two UTF-16 units), "é" (two bytes, one unit).
  const std::string clef = "\xF0\x9D\x84\x9E";
  // The finding's positions in characters, then the expected ones in UTF-16 units. In two clefs
  // followed by " mot", "mot" starts at character 3 but at unit 2 + 2 + 1 = 5. Ends beyond the
  // text are cut back to it: 1 to 10 in "abc" gives offset 1 and length 2, and 5 to 9 gives offset
  // 3 and length 0.
  struct Case {
    std::string text;
    std::uint64_t start, end;
    std::uint64_t offset, length;
  } cases[] = {
      {"abc def", 4, 7, 4, 3},
      {"\xC3\xA9t\xC3\xA9 fini", 4, 8, 4, 4},
      {clef + " mot", 2, 5, 3, 3},
      {clef + clef + " mot", 3, 6, 5, 3},
      {"a" + clef + "b", 1, 2, 1, 2},
      {"abc", 1, 10, 1, 2},
      {"abc", 5, 9, 3, 0},
      {"a" + clef, 0, 2, 0, 3},
  };
  for (const auto& c : cases) {
    json answer = to_languagetool({diag(c.start, c.end)}, c.text, Options{});
    ASSERT_EQ(answer["matches"].size(), 1u) << c.text;
    EXPECT_EQ(answer["matches"][0]["offset"], c.offset) << c.text;
    EXPECT_EQ(answer["matches"][0]["length"], c.length) << c.text;
  }
}

// Findings of severity "Suggestion" are dropped unless their category is "Regional", or "Style"
// with the style option on. Both names are matched exactly: "suggestion" is not that severity and
// is kept, "style" is not that category and is dropped. A span whose start is not before its end
// is dropped whatever the options, judged on the positions as given.
TEST(UlvocorrectCheck, FiltersSeverityCategoryAndEmptySpans) {
  Options style_on;
  style_on.style = true;
  struct Case {
    Diag d;
    bool kept_default;
    bool kept_with_style;
  } cases[] = {
      {diag(0, 1, "Grammar", "Error"), true, true},
      {diag(0, 1, "Style", "Suggestion"), false, true},
      {diag(0, 1, "Regional", "Suggestion"), true, true},
      {diag(0, 1, "Grammar", "Suggestion"), false, false},
      {diag(0, 1, "Grammar", "suggestion"), true, true},
      {diag(0, 1, "style", "Suggestion"), false, false},
      {diag(2, 2), false, false},
      {diag(3, 2), false, false},
  };
  // The description names the failing row, since many rows share the same text and span.
  for (const auto& c : cases) {
    std::string what = c.d.category + "/" + c.d.severity + " " + std::to_string(c.d.start_char);
    EXPECT_EQ(to_languagetool({c.d}, "abcdef", Options{})["matches"].size(), c.kept_default ? 1u : 0u) << what;
    EXPECT_EQ(to_languagetool({c.d}, "abcdef", style_on)["matches"].size(), c.kept_with_style ? 1u : 0u) << what;
  }
}

TEST(UlvocorrectCheck, ReplacementsShortMessageCategoriesAndOrder) {
  Diag many = diag(0, 1);
  for (int i = 0; i < 10; ++i) many.suggestions.push_back("s" + std::to_string(i));
  json replacements = to_languagetool({many}, "abc", Options{})["matches"][0]["replacements"];
  // Only the first eight of the ten suggestions are kept, in the order given.
  ASSERT_EQ(replacements.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(replacements[i], json({{"value", "s" + std::to_string(i)}}));

  // The explanation serves as the short message unless it is absent, blank or begins with the word
  // "Règle"; then the message takes its place. "Règlement" shows that the whole word counts, not
  // its first letters.
  struct Short {
    std::optional<std::string> explanation;
    std::string expected;
  } shorts[] = {
      {std::nullopt, "Accord fautif."},
      {"R\xC3\xA8gle 12 : accord", "Accord fautif."},
      {" \t\n", "Accord fautif."},
      {"Abc", "Abc"},
      {"R\xC3\xA8glement", "R\xC3\xA8glement"},
  };
  for (const auto& s : shorts) {
    Diag d = diag(0, 1);
    d.explanation = s.explanation;
    EXPECT_EQ(to_languagetool({d}, "abc", Options{})["matches"][0]["shortMessage"], s.expected);
  }

  // The name is passed on unchanged; only the identifier and the issue type are looked up, with
  // case taken into account. An unknown name, "style" included, gives "MISC" and "uncategorized".
  // "Regional" has an identifier of its own but no issue type of its own.
  struct Category {
    const char* name;
    const char* id;
    const char* issue_type;
  } categories[] = {
      {"Style", "STYLE", "style"},
      {"Grammar", "GRAMMAR", "grammar"},
      {"Spelling", "TYPOS", "misspelling"},
      {"Regional", "REGIONALISMS", "uncategorized"},
      {"Typography", "TYPOGRAPHY", "typographical"},
      {"style", "MISC", "uncategorized"},
      {"Ponctuation", "MISC", "uncategorized"},
  };
  for (auto [name, id, issue_type] : categories) {
    json rule = to_languagetool({diag(0, 1, name)}, "abc", Options{})["matches"][0]["rule"];
    EXPECT_EQ(rule["category"], json({{"id", id}, {"name", name}})) << name;
    EXPECT_EQ(rule["issueType"], issue_type) << name;
  }

  // The findings are deliberately out of order: the matches must follow the proofreader's order
  // and not be sorted by position.
  json matches = to_languagetool({diag(4, 5), diag(0, 1), diag(2, 3)}, "abcdef", Options{})["matches"];
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0]["offset"], 4);
  EXPECT_EQ(matches[1]["offset"], 0);
  EXPECT_EQ(matches[2]["offset"], 2);
  // A finding without an address still has its `urls` field, as an empty array.
  EXPECT_EQ(matches[0]["rule"]["urls"], json::array());
}

TEST(UlvocorrectCheck, ReadingTheFindings) {
  // The four required fields. The rows at the end of the table leave one out or give it a wrong
  // value, and the list is then unreadable.
  const char* base = R"("start_char":0,"end_char":2,"category":"Grammar","severity":"Error")";
  // `extra` must begin with a comma, as it is appended straight after the last required field.
  auto one = [&](std::string extra) { return "[{" + std::string(base) + extra + "}]"; };
  // One bad finding makes the whole list unreadable. Unknown fields are ignored and null is
  // accepted for `explanation` and `url`, but not for `message` or `severity`. A field given twice
  // is refused, so is anything but white space after the list, and positions must be whole numbers
  // of at least zero: even 1.0 is refused.
  struct Case {
    std::string output;
    bool readable;
  } cases[] = {
      {"[]", true},
      {" [] \n", true},
      {one(""), true},
      {one(R"(,"explanation":null,"url":null,"rule_id":"x","message":"m","suggestions":["a"],"autre":{"x":[1]})"), true},
      {"", false},
      {"   ", false},
      {"{}", false},
      {"[1]", false},
      {"[] []", false},
      {"[] x", false},
      {"[", false},
      {one(R"(,"category":"Style")"), false},
      {one(R"(,"message":null)"), false},
      {one(R"(,"rule_id":3)"), false},
      {one(R"(,"suggestions":"a")"), false},
      {one(R"(,"suggestions":[1])"), false},
      {one(R"(,"explanation":5)"), false},
      {R"([{"start_char":-1,"end_char":2,"category":"Grammar","severity":"Error"}])", false},
      {R"([{"start_char":1.0,"end_char":2,"category":"Grammar","severity":"Error"}])", false},
      {R"([{"start_char":0,"end_char":2,"category":"Grammar"}])", false},
      {R"([{"start_char":0,"category":"Grammar","severity":"Error"}])", false},
      {R"([{"start_char":0,"end_char":2,"category":"Grammar","severity":null}])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_diags(c.output).ok(), c.readable) << c.output;

  // The only row where each optional field has a value, to check that each lands in its own
  // member; the table above looks only at whether reading succeeds.
  auto full = parse_diags(
      R"([{"start_char":1,"end_char":3,"category":"Spelling","severity":"Error","rule_id":"r","message":"m",)"
      R"("explanation":"e","url":"u","suggestions":["x","y"]}])");
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full->size(), 1u);
  const Diag& d = full->front();
  EXPECT_EQ(d.start_char, 1u);
  EXPECT_EQ(d.end_char, 3u);
  EXPECT_EQ(d.category, "Spelling");
  EXPECT_EQ(d.rule_id, "r");
  EXPECT_EQ(d.message, "m");
  EXPECT_EQ(d.explanation, "e");
  EXPECT_EQ(d.url, "u");
  EXPECT_EQ(d.suggestions, (std::vector<std::string>{"x", "y"}));
}

// Covers the third character and leaves out `rule_id`, `explanation`, `url` and `suggestions`,
// which a finding may do without.
const char* finding = R"([{"start_char":2,"end_char":3,"category":"Spelling","severity":"Error","message":"Faute"}])";

TEST(UlvocorrectCheck, RunsTheProofreaderWithTheTextOnItsInput) {
  // The standard error output has no effect as long as the list can be read.
  FakeProofreader fake(FakeBehaviour{.answer = finding, .err = "ignoré"});
  const std::string text = "\xF0\x9D\x84\x9E a b\n";
  auto answer = check(fake.program(), Options{}, text);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(fake.argv(), (std::vector<std::string>{"verifier", "-", "--json", "--sans-style"}));
  // The text arrives byte for byte, final line feed included.
  EXPECT_EQ(fake.input(), text);
  ASSERT_EQ((*answer)["matches"].size(), 1u);
  // The finding is character 2, the "a"; the clef before it takes two UTF-16 units, so the offset
  // is 2 + 1 = 3.
  EXPECT_EQ((*answer)["matches"][0]["offset"], 3);
  EXPECT_EQ((*answer)["matches"][0]["message"], "Faute");
}

TEST(UlvocorrectCheck, FailuresOfTheProofreader) {
  // The error quotes the proofreader's standard error, trimmed, and not the unreadable answer
  // itself. With nothing on standard error the text stops after the colon. The byte FF is not
  // valid UTF-8 and becomes the replacement character, so the message stays valid text.
  struct Case {
    FakeBehaviour behaviour;
    std::string error;
  } cases[] = {
      {FakeBehaviour{.answer = "", .err = "  licence expirée\n"}, "réponse invalide d'UlvoCorrect : licence expirée"},
      {FakeBehaviour{.answer = "[] []"}, "réponse invalide d'UlvoCorrect : "},
      {FakeBehaviour{.answer = "pas du JSON", .err = "\xFF"}, "réponse invalide d'UlvoCorrect : \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    FakeProofreader fake(c.behaviour);
    auto answer = check(fake.program(), Options{}, "texte");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
  }
  // A failing exit status with a readable list still counts.
  FakeProofreader failing(FakeBehaviour{.answer = finding, .before = "trap 'exit 3' EXIT"});
  // The trap makes the script end with status 3 after it has written its list; the list decides,
  // not the status.
  auto answer = check(failing.program(), Options{}, "abcd");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["matches"].size(), 1u);

  test::TempDir empty;
  auto missing = check((empty / "absent").string(), Options{}, "abcd");
  ASSERT_FALSE(missing.ok());
  // The program could not be started at all, and the error must say which path was tried.
  EXPECT_NE(missing.error().find((empty / "absent").string()), std::string::npos) << missing.error();
}

TEST(UlvocorrectCheck, LargeTextAndLargeStandardError) {
  // Eight mebibytes are far more than a pipe holds, so the text can't be written in one go before
  // the proofreader reads. It is also twice max_body: that limit belongs to the service, not to
  // check.
  const std::string large(8 << 20, 'a');
  // The proofreader answers without reading its input: the write fails, the answer counts.
  FakeProofreader early(FakeBehaviour{.answer = finding, .input = ":"});
  // Writing to a pipe that no one reads any more raises SIGPIPE, which by default ends the
  // process; coming back with an answer shows that this does not happen.
  auto answer = check(early.program(), Options{}, large);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["matches"].size(), 1u);

  // Megabytes of standard error before it reads anything: no deadlock.
  FakeProofreader noisy(FakeBehaviour{.answer = finding, .before = "head -c 3000000 /dev/zero | tr '\\0' e >&2"});
  // The proofreader is stuck on its full error pipe until someone reads it, while the text waits
  // to be written. Both pipes have to be served at the same time, or each side would wait for the
  // other.
  answer = check(noisy.program(), Options{}, large);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Draining the error output must not cut the input short: all of the text has arrived.
  EXPECT_EQ(noisy.input().size(), large.size());

  FakeProofreader noisy_invalid(FakeBehaviour{.answer = "?", .before = "head -c 3000000 /dev/zero | tr '\\0' e >&2"});
  answer = check(noisy_invalid.program(), Options{}, large);
  ASSERT_FALSE(answer.ok());
  // Each "e" is one byte, so the error is the fixed words plus 3,000,000 bytes: the standard error
  // is kept to its end, without a limit.
  EXPECT_EQ(answer.error().size(), std::string("réponse invalide d'UlvoCorrect : ").size() + 3000000);
}

TEST(UlvocorrectCheck, HungProofreaderIsKilledAtTheTimeLimit) {
  // `exec` makes the sleeping program take over the script's process number, so the number in the
  // "pid" file is that of the process to be killed and no child is left holding the pipes.
  FakeProofreader hung(FakeBehaviour{.input = "exec sleep 600"});
  // A limit far below the 600 seconds of sleep, so the answer can only come from the time limit.
  auto answer = check(hung.program(), Options{}, "texte", std::chrono::milliseconds(300));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "pas de réponse dans le temps imparti, vérification abandonnée");
  // The process is gone and reaped, not left behind.
  pid_t pid = std::stoi(test::read_file(hung.dir() / "pid"));
  // A killed process that was not waited for would still be found by signal 0, so this checks the
  // reaping as well as the kill.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace ulvo::ulvocorrect
