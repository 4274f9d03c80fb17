/*
 * Runs the launcher in temporary folders where small shell scripts play the programs and write
 * down the arguments they receive. Which record file appears tells which program was chosen, and
 * its lines tell what was passed. The first tests check the argument and command builders without
 * starting anything. The later ones go through launch_from, first with no listener in the data
 * folder, so that a process is started, then with one that takes the request.
 */
#include "app/backend/launcher/launcher.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "app/backend/instance/exchange.hpp"
#include "app/backend/instance/tests/support.hpp"
#include "common/testing/children.hpp"
#include "common/sys_error.hpp"

using namespace ulvo;
using namespace ulvo::apps;
using ulvo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Waits for the record, then splits it into one entry per argument. The recorder renames its
// finished file into place, so a record that exists is complete. The text must end with a newline,
// as the recorder's does; a script started with no arguments gives an empty list.
std::vector<std::string> recorded(const fs::path& record) {
  EXPECT_TRUE(ulvo::testing::eventually([&] { return fs::exists(record); })) << record;
  std::vector<std::string> lines;
  std::string text = ulvo::testing::read_file(record);
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

using Args = std::vector<std::string>;

using ulvo::testing::zombie_children;

}  // namespace

// Only the file URL is decoded: %E9 becomes the byte E9, %20 a space and %FF the byte FF. The
// plain path /b%E9.odt keeps its percent sign, and -b goes through with nothing added to mark it
// as a file.
TEST(Launcher, ArgumentsAreNewThenTheBytesOfEachPath) {
  EXPECT_EQ(launch_arguments({{"/a", "-b", "c d"}, false}), (Args{"/a", "-b", "c d"}));
  EXPECT_EQ(launch_arguments({{"/a"}, true}), (Args{"--new", "/a"}));
  EXPECT_EQ(launch_arguments({{}, false}), Args{});
  // A name that is not UTF-8 travels as a file URL; the new process gets its bytes back.
  EXPECT_EQ(launch_arguments({{"file:///m%E9dia/caf%E9%20%FF.odt", "/b%E9.odt"}, false}),
            (Args{"/m\xE9" "dia/caf\xE9 \xFF.odt", "/b%E9.odt"}));
}

TEST(Launcher, KindsOwnProgramBesideTheExecutableElseItselfWithApp) {
  TempDir dir;
  auto exe = dir.path / "ulvooffice";
  ulvo::testing::write_file(exe, "", 0755);
  Launch request{{"/x.ods"}, true};

  // Nothing beside: the executable itself, told the kind.
  EXPECT_EQ(launch_command(exe, AppKind::sheet, request),
            (Args{exe.string(), "--app", "sheet", "--new", "/x.ods"}));
  // For office the lower-case candidate is the executable itself, and is skipped.
  EXPECT_EQ(launch_command(exe, AppKind::office, request),
            (Args{exe.string(), "--app", "office", "--new", "/x.ods"}));

  // A folder by the product name does not count.
  fs::create_directory(dir.path / "UlvoSheet");
  EXPECT_EQ(launch_command(exe, AppKind::sheet, request)[0], exe.string());
  // The name must be free again for the link created under it below.
  fs::remove(dir.path / "UlvoSheet");

  // The lower-case name, then the name as written, which comes first.
  ulvo::testing::write_file(dir.path / "ulvosheet", "", 0755);
  // The kind's own program gets neither --app nor the kind, only the request's arguments.
  EXPECT_EQ(launch_command(exe, AppKind::sheet, request), (Args{(dir.path / "ulvosheet").string(), "--new", "/x.ods"}));
  fs::create_symlink(exe, dir.path / "UlvoSheet");  // a link to the executable is the kind's program
  // Both names exist by now, so this also shows that UlvoSheet wins over ulvosheet.
  EXPECT_EQ(launch_command(exe, AppKind::sheet, {{"/x.ods"}, false}), (Args{(dir.path / "UlvoSheet").string(), "/x.ods"}));

  // A dangling link is no program.
  fs::create_symlink(dir.path / "nowhere", dir.path / "UlvoPDF");
  // The file check follows the link, finds no target and answers false instead of throwing, so the
  // command falls back to exe.
  EXPECT_EQ(launch_command(exe, AppKind::pdf, {})[0], exe.string());
}

TEST(Launcher, StartsTheKindsProgramWithItsArguments) {
  TempDir dir;
  auto exe = dir.path / "ulvooffice";
  ulvo::testing::write_recorder(exe, dir.path / "by-exe");
  ulvo::testing::write_recorder(dir.path / "UlvoPresent", dir.path / "by-present");

  // Nothing listens under this data folder, so forwarding fails and the program beside exe is
  // started.
  ASSERT_TRUE(launch_from(exe, dir.path / "data", AppKind::present, {{"/p.odp", "-odd name"}, true}));
  // The name with a space comes back on one line, which shows that it travelled as a single
  // argument.
  EXPECT_EQ(recorded(dir.path / "by-present"), (Args{"--new", "/p.odp", "-odd name"}));

  // No UlvoDraw or ulvodraw stands beside exe, so exe itself runs and is told the kind.
  ASSERT_TRUE(launch_from(exe, dir.path / "data", AppKind::draw, {{"/d.odg"}, false}));
  EXPECT_EQ(recorded(dir.path / "by-exe"), (Args{"--app", "draw", "/d.odg"}));

  // Nobody waits for them, yet both are reaped once they end.
  EXPECT_TRUE(ulvo::testing::eventually([] { return zombie_children() == 0; }));
}

// Being a regular file is enough to be chosen; the execute permission matters only at the start.
// The 0644 script is therefore selected, its start fails with EACCES, and that error is returned
// without a second attempt through exe.
TEST(Launcher, ACandidateThatCannotRunFailsWithoutTryingTheExecutable) {
  TempDir dir;
  auto exe = dir.path / "ulvooffice";
  ulvo::testing::write_recorder(exe, dir.path / "by-exe");
  ulvo::testing::write_recorder(dir.path / "UlvoDraw", dir.path / "by-draw", 0644);  // not executable

  auto launched = launch_from(exe, dir.path / "data", AppKind::draw, {{"/d.odg"}, false});
  ASSERT_FALSE(launched);
  EXPECT_TRUE(launched.error().starts_with("lancement impossible : ")) << launched.error();
  EXPECT_GT(launched.error().size(), std::string("lancement impossible : ").size());
  EXPECT_EQ(launched.error(), "lancement impossible : " + errno_text(EACCES));
  EXPECT_EQ(launched.system_error(), EACCES);
  EXPECT_FALSE(fs::exists(dir.path / "by-exe"));

  // Calling spawn directly leaves out the choice of a program. Though the process is detached, a
  // failed start still reaches the caller, here as ENOENT.
  auto missing = spawn({(dir.path / "absent").string()});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("lancement impossible : ")) << missing.error();
  EXPECT_EQ(missing.error(), "lancement impossible : " + errno_text(ENOENT));
}

TEST(Launcher, ARunningProcessOfTheKindTakesTheRequestAndNothingStarts) {
  TempDir dir;
  auto exe = dir.path / "ulvooffice";
  ulvo::testing::write_recorder(exe, dir.path / "by-exe");
  // The lock and the list are declared before the listener so that they outlive it, since its
  // callback refers to both.
  std::mutex lock;
  std::vector<Launch> got;
  auto listener = instance::listen(dir.path / "data", AppKind::sheet, [&](Launch launch) {
    std::lock_guard guard(lock);
    got.push_back(std::move(launch));
  });
  ASSERT_TRUE(listener) << listener.error();

  ASSERT_TRUE(launch_from(exe, dir.path / "data", AppKind::sheet, {{"/s.ods"}, true}));
  // There is no waiting here: the test expects the callback to have stored the request by the time
  // launch_from returns.
  std::lock_guard guard(lock);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].files, Args{"/s.ods"});
  EXPECT_TRUE(got[0].new_doc);
  EXPECT_FALSE(fs::exists(dir.path / "by-exe"));
}
