/*
 * Checks the proofreading options, the registration file and the answers built from both, using
 * real files in temporary folders. No service is started: a Corrector is filled in by hand, and
 * its Checker only holds the options and a program path that is never run. The tables go from file
 * content to the resulting structure, then from the structure to the engine address and the status
 * object. Reading falls back on defaults instead of failing, so the rows are chosen to tell a
 * refused text from an accepted one.
 */
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "common/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <unistd.h>

using namespace ulvo;
using namespace ulvo::ulvocorrect;
using ulvo::testing::TempDir;
using apps::AppKind;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The arguments follow the field order of Options, which is also the order of the array form in
// the options file.
Options with(bool enabled, bool international, std::string variant, bool style, bool regional) {
  return Options{enabled, international, std::move(variant), style, regional};
}

}  // namespace

TEST(ProofreadingOptions, ReadingTheFile) {
  // `off` differs from the defaults in one field only. Refused rows such as "trailing comma" or
  // "repeated key" carry enabled false, so a text accepted by mistake would give `off` and not
  // `d`. "capital E" gives the defaults for another reason: the text is accepted, but the key is
  // unknown and sets nothing.
  const Options d;
  Options off = d;
  off.enabled = false;
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    Options expected;
  } cases[] = {
      {"missing", std::nullopt, d},
      {"empty", "", d},
      {"blank", " \n\t\r ", d},
      {"object enabled false", R"({"enabled": false})", off},
      {"array false", "[false]", off},
      {"two booleans", "[false, true]", with(false, true, "toutes", false, true)},
      {"full array", R"([false,true,"1990",true,false])", with(false, true, "1990", true, false)},
      {"full object", "\n{\"regional\":false,\"variant\":\"classique\",\"style\":true}\n ",
       with(true, false, "classique", true, false)},
      {"unknown keys skipped", R"({"x":{"deep":[1,2]},"enabled":false,"y":null})", off},
      {"capital E", R"({"Enabled": false})", d},
      {"six elements", "[true,false,\"toutes\",false,true,true]", d},
      {"repeated key", R"({"enabled":false,"enabled":false})", d},
      {"string for bool", R"({"enabled":"false"})", d},
      {"null variant", R"({"variant":null,"enabled":false})", d},
      {"trailing comma", R"({"enabled":false,})", d},
      {"text after", R"({"enabled":false} x)", d},
      {"two values", "[false] [true]", d},
      {"number", "0", d},
      {"string", "\"enabled\"", d},
      {"byte order mark", "\xEF\xBB\xBF{\"enabled\":false}", d},
      {"wrong type in array", "[false, 1]", d},
  };
  for (const auto& c : cases) {
    // Each row gets its own folder, so no row can read the file of the one before.
    TempDir t;
    fs::path file = t.path / "ulvocorrect-options.json";
    if (c.text) t.write("ulvocorrect-options.json", *c.text);
    EXPECT_EQ(read_options(file), c.expected) << c.name;
  }
  TempDir t;
  EXPECT_EQ(read_options(t.path), d);  // a folder cannot be read
}

TEST(ProofreadingOptions, WrittenPrettyAndReadBack) {
  // Every field differs from its default, so a field lost in writing or reading shows up in the
  // comparison. The variant also carries characters outside ASCII through the file.
  Options o = with(false, true, "classique «é»", true, false);
  // The exact text fixes the key order as well: a plain json object would sort the keys and put
  // "regional" before "variant".
  EXPECT_EQ(options_file_text(Options{}),
            "{\n  \"enabled\": true,\n  \"international\": false,\n  \"variant\": \"toutes\",\n"
            "  \"style\": false,\n  \"regional\": true\n}");
  TempDir t;
  // Neither "donnees" nor "app" exists yet; write_options has to make both.
  fs::path file = t.path / "donnees" / "app" / "ulvocorrect-options.json";
  ASSERT_TRUE(write_options(file, o).ok());
  EXPECT_EQ(read_options(file), o);
  // A parent that is a plain file: the write fails and nothing changes.
  t.write("plain", "x");
  EXPECT_FALSE(write_options(t.path / "plain" / "o.json", o).ok());

  // The command argument form: the same rules on a JSON value.
  EXPECT_EQ(options_from_value(json::array({false, true})), with(false, true, "toutes", false, true));
  // These calls see the refusal itself, which read_options hides behind the defaults. The double
  // braces build the object {"style": 1}, whose number is not taken for a boolean. The repeated
  // key can only be tested as text, since a json object holds each key once.
  EXPECT_FALSE(options_from_value(json(nullptr)));
  EXPECT_FALSE(options_from_value(json{{"style", 1}}));
  EXPECT_FALSE(parse_options_text(R"({"style":true,"style":true})"));
}

TEST(ProofreadingRegistration, WhereTheFileIsLookedFor) {
  // getpwuid returns storage that a later call may overwrite, so the folder is copied into a path
  // before registration_file runs and possibly asks again.
  passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  fs::path db = pw->pw_dir;
  // XDG_CONFIG_HOME counts only as an absolute path: "rel" and the empty value both lead to
  // "/h/.config". An empty HOME is treated like a missing one.
  struct Case {
    Environment env;
    fs::path expected;
  } cases[] = {
      {{"XDG_CONFIG_HOME=/cfg", "HOME=/h"}, "/cfg/pelmora/ulvocorrect.json"},
      {{"XDG_CONFIG_HOME=rel", "HOME=/h"}, "/h/.config/pelmora/ulvocorrect.json"},
      {{"XDG_CONFIG_HOME=", "HOME=/h"}, "/h/.config/pelmora/ulvocorrect.json"},
      {{"USERPROFILE=/u"}, "/u/.config/pelmora/ulvocorrect.json"},
      // Neither HOME nor USERPROFILE: the password database, never the current folder.
      {{}, db / ".config/pelmora/ulvocorrect.json"},
      {{"HOME="}, db / ".config/pelmora/ulvocorrect.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(registration_file(c.env), c.expected);
}

TEST(ProofreadingRegistration, ReadingTheRegistration) {
  TempDir t;
  auto cli = t.write("bin/ulvocorrect-cli", "#!/bin/sh\n");
  fs::create_directories(t.path / "appdir");
  fs::create_symlink(cli, t.path / "cli-link");
  std::string c = cli.string(), a = (t.path / "appdir").string(), l = (t.path / "cli-link").string();
  // Wraps the given fields in a registration whose enabled flag is true. Where a row built with it
  // still expects enabled to be false, the cause is the cli: "cli is a folder" has the flag set
  // but no usable program.
  auto on = [](const std::string& extra) {
    return "{" + extra + (extra.empty() ? "" : ",") + R"("products":{"ulvooffice":{"enabled":true}}})";
  };
  // `installed` asks only for one readable JSON value, so "[]" and " 42 " count while "{} {}" does
  // not. The cli must lead to a regular file, directly or through a link; the app may be a folder.
  // The flag must be a real boolean: neither "true" as a string nor 1 enables anything.
  struct Case {
    const char* name;
    std::optional<std::string> text;
    bool installed, enabled;
    std::optional<std::string> version;
    bool has_cli, has_app;
  } cases[] = {
      {"no file", std::nullopt, false, false, std::nullopt, false, false},
      {"empty array", "[]", true, false, std::nullopt, false, false},
      {"number", " 42 ", true, false, std::nullopt, false, false},
      {"invalid", "{\"cli\":", false, false, std::nullopt, false, false},
      {"two values", "{} {}", false, false, std::nullopt, false, false},
      {"complete", on("\"ulvocorrect_version\":\"2.1\",\"cli\":\"" + c + "\",\"app\":\"" + a + "\""), true, true,
       "2.1", true, true},
      {"cli through a link", on("\"cli\":\"" + l + "\""), true, true, std::nullopt, true, false},
      {"cli is a folder", on("\"cli\":\"" + a + "\""), true, false, std::nullopt, false, false},
      {"cli empty", on("\"cli\":\"\""), true, false, std::nullopt, false, false},
      {"cli missing file", on("\"cli\":\"/nonexistent/x\""), true, false, std::nullopt, false, false},
      {"enabled as string", "{\"cli\":\"" + c + "\",\"products\":{\"ulvooffice\":{\"enabled\":\"true\"}}}", true,
       false, std::nullopt, true, false},
      {"enabled as number", "{\"cli\":\"" + c + "\",\"products\":{\"ulvooffice\":{\"enabled\":1}}}", true, false,
       std::nullopt, true, false},
      {"products not an object", "{\"cli\":\"" + c + "\",\"products\":[true]}", true, false, std::nullopt, true,
       false},
      {"version of another type", "{\"ulvocorrect_version\":2}", true, false, std::nullopt, false, false},
  };
  for (const auto& cs : cases) {
    // The registration gets a new folder for each row, while the cli and app it names stay in `t`
    // for the whole test.
    TempDir reg;
    fs::path file = reg.path / "pelmora" / "ulvocorrect.json";
    if (cs.text) reg.write("pelmora/ulvocorrect.json", *cs.text);
    Shared s = read_registration(file);
    SCOPED_TRACE(cs.name);
    // The path is filled in even when the file is missing or invalid.
    EXPECT_EQ(s.settings_file, file);
    EXPECT_EQ(s.installed, cs.installed);
    EXPECT_EQ(s.enabled, cs.enabled);
    EXPECT_EQ(s.version, cs.version);
    EXPECT_EQ(s.cli.has_value(), cs.has_cli);
    EXPECT_EQ(s.app.has_value(), cs.has_app);
  }
}

TEST(ProofreadingState, StatusAndEngineAddressForEveryKind) {
  TempDir t;
  fs::path options_file = t.path / "ulvocorrect-options.json";
  // The word "secret" stands where the token goes, so the search in the dumped status can find a
  // leak.
  const std::string url = "http://127.0.0.1:4242/secret/v2";
  struct Case {
    bool running;
    bool enabled;
  } setups[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& setup : setups) {
    // The checker and the address are set together or not at all, as the program keeps them.
    // `shared.enabled` stays false throughout, yet `active` can be true: the registration's flag
    // is reported but does not decide it.
    Corrector c;
    c.shared.installed = true;
    c.shared.settings_file = "/h/.config/pelmora/ulvocorrect.json";
    c.options_file = options_file;
    Options o;
    o.enabled = setup.enabled;
    if (setup.running) {
      c.checker = std::make_shared<Checker>("/bin/cli", o);
      c.url = url;
      // With no file, a wrong read of it would give enabled true and break the running but
      // disabled setup. Removing a file that is already absent is no error.
      fs::remove(options_file);  // the checker's options are the ones in force
    } else {
      ASSERT_TRUE(write_options(options_file, o).ok());
    }
    for (AppKind kind : apps::all_kinds) {
      // The two kinds are written out here instead of asking proofreading_kind, so a change in
      // that function makes the test fail.
      bool writer_like = kind == AppKind::office || kind == AppKind::writer;
      bool active = writer_like && setup.enabled && setup.running;
      SCOPED_TRACE(std::string(apps::kind_name(kind)) + (setup.running ? " running" : "") +
                   (setup.enabled ? " enabled" : ""));
      EXPECT_EQ(c.engine_url(kind), active ? std::optional(url) : std::nullopt);
      json status = corrector_status(c, kind);
      // Objects are compared by content, so the order of the keys does not matter here.
      json expected = {{"installed", true},
                       {"enabledForUlvoOffice", false},
                       {"version", nullptr},
                       {"hasApp", false},
                       {"settingsFile", "/h/.config/pelmora/ulvocorrect.json"},
                       {"running", setup.running},
                       {"active", active},
                       {"writerOnly", !writer_like},
                       {"options",
                        {{"enabled", setup.enabled},
                         {"international", false},
                         {"variant", "toutes"},
                         {"style", false},
                         {"regional", true}}}};
      EXPECT_EQ(status, expected);
      EXPECT_EQ(status.dump().find("secret"), std::string::npos);  // the token never shows
    }
  }
}

TEST(ProofreadingState, OptionsFollowTheCheckerOrTheFile) {
  TempDir t;
  Corrector c;
  c.options_file = t.path / "o.json";
  EXPECT_EQ(c.options(), Options{});
  Options off;
  off.enabled = false;
  ASSERT_TRUE(write_options(c.options_file, off).ok());
  EXPECT_EQ(c.options(), off);  // read afresh at each call

  // The file still says enabled false while the new checker holds the defaults, so the next
  // comparison shows which of the two was asked.
  c.checker = std::make_shared<Checker>("/bin/cli", Options{});
  c.url = "http://127.0.0.1:1/t/v2";
  EXPECT_EQ(c.options(), Options{});  // the file no longer counts
  c.checker->set_options(off);
  EXPECT_EQ(c.options(), off);
}
