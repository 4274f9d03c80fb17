#include "app/backend/install/locate.hpp"
#include "common/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace ulvo;
using namespace ulvo::install;
namespace fs = std::filesystem;

namespace {

// A temporary tree: `root` is its folder.
struct Tree : ulvo::testing::TempDir {
  const fs::path& root = path;
  fs::path file(const std::string& rel, const std::string& text = "x") const { return write(rel, text); }
  fs::path dir(const std::string& rel) const { return folder(rel); }
};

void expect(const Locations& got, const fs::path& exe, const fs::path& office, const fs::path& templates) {
  EXPECT_EQ(got.engine_exe, exe);
  EXPECT_EQ(got.program_dir, office);
  EXPECT_EQ(got.templates_dir, templates);
}

}  // namespace

TEST(Locate, InstallationLayoutWinsOverEverything) {
  Tree t;
  auto p = t.dir("opt/ulvo");
  t.file("opt/ulvo/ulvo-engine");
  t.dir("opt/ulvo/engine/program");
  t.file("dev/.engine/linux-x86_64/program-dir", "/lo/program");
  t.file("dev/target/release/ulvo-engine");
  t.file("opt/ulvo/dev-root", (t.root / "dev").string());
  expect(locate_from(p, {}), p / "ulvo-engine", p / "engine/program", p / "templates");
}

TEST(Locate, InstallationWithAFrameworksFolder) {
  Tree t;
  auto p = t.dir("opt/ulvo");
  t.file("opt/ulvo/ulvo-engine");
  t.file("opt/ulvo/engine/notes.txt");
  t.dir("opt/ulvo/engine/LibreOffice.app/Contents/Frameworks");
  expect(locate_from(p, {}), p / "ulvo-engine", p / "engine/LibreOffice.app/Contents/Frameworks", p / "templates");
}

TEST(Locate, DevelopmentRoots) {
  struct Case {
    const char* name;
    std::string program_folder;  // relative to the tree
    bool dev_root_file;          // P/dev-root names the tree's "h"
    std::vector<std::string> engines;
    std::string expected_engine;
  } cases[] = {
      // Built into h/target/debug: h found as the grandparent, the engine beside it.
      {"grandparent", "h/target/debug", false, {"h/target/debug/ulvo-engine"}, "h/target/debug/ulvo-engine"},
      // Run from elsewhere with a dev-root file: release unless the folder is "debug".
      {"dev-root release", "run/bin", true, {"h/target/release/ulvo-engine", "h/target/debug/ulvo-engine"},
       "h/target/release/ulvo-engine"},
      {"dev-root debug", "run/debug", true, {"h/target/release/ulvo-engine", "h/target/debug/ulvo-engine"},
       "h/target/debug/ulvo-engine"},
      {"almost debug", "run/notdebug", true, {"h/target/release/ulvo-engine", "h/target/debug/ulvo-engine"},
       "h/target/release/ulvo-engine"},
      // An engine program beside P without an office folder: not an installation.
      {"engine beside", "run/bin", true, {"run/bin/ulvo-engine"}, "run/bin/ulvo-engine"},
  };
  for (const auto& c : cases) {
    Tree t;
    auto p = t.dir(c.program_folder);
    t.file("h/.engine/linux-x86_64/program-dir", "  /usr/lib/libreoffice/program\n");
    if (c.dev_root_file) t.file(c.program_folder + "/dev-root", "\n" + (t.root / "h").string() + "  \n");
    for (const auto& e : c.engines) t.file(e);
    auto got = locate_from(p, {});
    SCOPED_TRACE(c.name);
    expect(got, t.root / c.expected_engine, "/usr/lib/libreoffice/program", t.root / "h/app/backend/templates");
  }
}

TEST(Locate, SkipsARootWithoutEngineAndFallsBack) {
  Tree t;
  // dev-root names "a", which has program-dir but no engine; the grandparent "g" has both.
  auto p = t.dir("g/x/bin");
  t.file("g/x/bin/dev-root", (t.root / "a").string());
  t.file("a/.engine/linux-x86_64/program-dir", "/from/a");
  t.file("g/.engine/linux-x86_64/program-dir", "/from/g");
  t.file("g/target/release/ulvo-engine");
  auto got = locate_from(p, {});
  EXPECT_EQ(got.program_dir, "/from/g");

  // The office folder present but no engine program, and nothing else: the fallback.
  Tree bare;
  auto q = bare.dir("x/y/z");
  bare.dir("x/y/z/engine/program");
  expect(locate_from(q, {}), q / "ulvo-engine", q / "engine/program", q / "templates");
}

TEST(Locate, ADevelopmentRootNeverComesFromTheCurrentFolder) {
  // A current folder laid out like a development tree; dev-root empty, then relative.
  Tree t;
  t.file("cwd/.engine/linux-x86_64/program-dir", "/evil/program");
  t.file("cwd/target/release/ulvo-engine");
  t.file("cwd/tree/.engine/linux-x86_64/program-dir", "/evil/program");
  t.file("cwd/tree/target/release/ulvo-engine");
  auto p = t.dir("opt/bin");
  auto old = fs::current_path();
  fs::current_path(t.root / "cwd");
  for (const char* root : {"", "  \n", "tree"}) {
    t.file("opt/bin/dev-root", root);
    auto got = locate_from(p, {});
    EXPECT_EQ(got.engine_exe, p / "ulvo-engine") << "«" << root << "»";
    EXPECT_EQ(got.program_dir, p / "engine/program");
  }
  fs::current_path(old);
}

TEST(Locate, EnvironmentOverridesApplyAsGiven) {
  Tree t;
  auto p = t.dir("p");
  Environment env = {"ULVO_ENGINE_EXE=", "ULVO_LO_PROGRAM=/lo", "ULVO_TEMPLATES=/tpl\xFF"};
  expect(locate_from(p, env), "", "/lo", "/tpl\xFF");
  auto real = locate();
  ASSERT_TRUE(real.ok());
}
