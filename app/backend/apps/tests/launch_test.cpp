#include "app/backend/apps/launch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace ulvo::apps;
namespace fs = std::filesystem;

namespace {

// A folder with a file, a link to it, a sub-folder, and the current folder moved into
// it so that relative names can be tried.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/ulvo-args-XXXXXX";
    root = fs::canonical(mkdtemp(templ));
    std::ofstream(root / "lettre.odt") << "x";
    std::ofstream(root / "Budget.ods") << "x";
    std::ofstream(root / "caf\xE9 \xFF.odt") << "x";  // a name from another system
    fs::create_symlink(root / "lettre.odt", root / "lien.odt");
    fs::create_directory(root / "dossier");
    old_cwd = fs::current_path();
    fs::current_path(root);
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    fs::remove_all(root);
  }
  std::string at(const char* name) const { return (root / name).string(); }

  fs::path root, old_cwd;
};

}  // namespace

TEST_F(CommandLine, ArgumentsGiveKindAndFiles) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    std::string program;
    std::optional<std::string> ulvo_app;
    AppKind kind;
    V files;
    bool new_doc;
  } cases[] = {
      {{}, "/usr/bin/ulvooffice", std::nullopt, AppKind::office, {}, false},
      {{"lettre.odt"}, "/usr/bin/ulvooffice", std::nullopt, AppKind::office, {at("lettre.odt")}, false},
      {{"./dossier/../lien.odt"}, "", std::nullopt, AppKind::office, {at("lettre.odt")}, false},
      {{"dossier", "absent.odt", ""}, "", std::nullopt, AppKind::office, {}, false},
      {{"lettre.odt", "lettre.odt"}, "", std::nullopt, AppKind::office, {at("lettre.odt"), at("lettre.odt")}, false},
      // A name that is not UTF-8 travels as the file URL of its bytes.
      {{"caf\xE9 \xFF.odt"}, "", std::nullopt, AppKind::office, {"file://" + at("caf%E9%20%FF.odt")}, false},
      // --app takes the next argument as a kind word, even when it is a file.
      {{"--app", "lettre.odt"}, "/x/UlvoPDF", std::nullopt, AppKind::pdf, {}, false},
      {{"--app=", "--new"}, "", std::nullopt, AppKind::office, {}, true},
      {{"--app", "writer", "--app", "bogus"}, "", std::nullopt, AppKind::writer, {}, false},
      {{"--app=Sheet", "--app=ulvoDraw"}, "", std::nullopt, AppKind::draw, {}, false},
      {{"--app"}, "", "present", AppKind::present, {}, false},
      // Other cases of the options are ignored; the next argument stands on its own.
      {{"--App", "Budget.ods"}, "", std::nullopt, AppKind::office, {at("Budget.ods")}, false},
      {{"-", "--", "--new", "-x", "Budget.ods"}, "", std::nullopt, AppKind::office, {at("Budget.ods")}, true},
      {{"--NEW"}, "", std::nullopt, AppKind::office, {}, false},
      // Program name, ULVO_APP and --app, in rising precedence.
      {{}, "/opt/u/UlvoPDF", std::nullopt, AppKind::pdf, {}, false},
      {{}, "/opt/u/UlvoPDF", "Sheet", AppKind::sheet, {}, false},
      {{"--app", "writer"}, "/opt/u/UlvoPDF", "Sheet", AppKind::writer, {}, false},
      {{}, "/opt/u/UlvoPDF", "nothing", AppKind::pdf, {}, false},
      {{}, "/opt/u/ulvowriter.bin", std::nullopt, AppKind::writer, {}, false},
      {{}, "/opt/u/.pdf", std::nullopt, AppKind::office, {}, false},
      {{}, "/opt/u/Ulvo\xFFPDF", std::nullopt, AppKind::office, {}, false},
  };
  for (const auto& c : cases) {
    auto got = parse_args(c.args, c.program, c.ulvo_app);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(got.kind, c.kind) << shown << " " << c.program;
    EXPECT_EQ(got.launch.files, c.files) << shown;
    EXPECT_EQ(got.launch.new_doc, c.new_doc) << shown;
  }
}

TEST(Launch, JsonFormAndStrictReading) {
  Launch one{{"/home/u/a.odt"}, false};
  EXPECT_EQ(launch_to_json(one), R"({"files":["/home/u/a.odt"],"new_doc":false})");
  // The second launch shows that an empty file list is still written as [], which the reader
  // requires.
  EXPECT_EQ(launches_to_json({one, Launch{{}, true}}),
            R"([{"files":["/home/u/a.odt"],"new_doc":false},{"files":[],"new_doc":true}])");
  EXPECT_EQ(launch_from_json(launch_to_json(one)), one);
  // Text that is not valid UTF-8 is replaced, never thrown on.
  EXPECT_EQ(launch_to_json(Launch{{"a\xFF"}, false}), "{\"files\":[\"a\xEF\xBF\xBD\"],\"new_doc\":false}");

  // An empty optional means the text is refused, which differs from Launch{}, a valid request with
  // no files. The repeated "x" is refused although the reader ignores that key when it appears
  // once.
  struct Case {
    const char* text;
    std::optional<Launch> launch;
  } cases[] = {
      {R"({"files":[]})", Launch{}},
      {R"({"files":["/a","/b"],"new_doc":true,"extra":[1]})", Launch{{"/a", "/b"}, true}},
      {R"({"new_doc":true})", std::nullopt},
      {R"({"files":"/a"})", std::nullopt},
      {R"({"files":[1]})", std::nullopt},
      {R"({"files":[],"new_doc":1})", std::nullopt},
      {R"({"files":[],"new_doc":null})", std::nullopt},
      {R"({"files":[],"files":["/a"]})", std::nullopt},
      {R"({"files":[],"x":1,"x":2})", std::nullopt},
      {R"([{"files":[]}])", std::nullopt},
      {R"({"files":[]} trailing)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_from_json(c.text), c.launch) << c.text;
}
