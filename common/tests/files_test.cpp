#include "common/atomic_file.hpp"
#include "common/home.hpp"
#include "common/private_temp.hpp"
#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ulvo;
using ulvo::testing::mode_of;
using ulvo::testing::read_file;
using ulvo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, ReplacesKeepingPermissionsOrGivenMode) {
  TempDir t;
  auto target = (t.path / "réglages.json").string();
  ASSERT_TRUE(replace_file(target, "one").ok());
  EXPECT_EQ(read_file(target), "one");
  EXPECT_EQ(mode_of(target), 0644u);

  chmod(target.c_str(), 0640);
  ASSERT_TRUE(replace_file(target, std::string(1 << 20, 'z')).ok());
  EXPECT_EQ(read_file(target).size(), 1u << 20);
  EXPECT_EQ(mode_of(target), 0640u);

  ASSERT_TRUE(replace_file(target, "secret", ReplaceOptions{0600}).ok());
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(t.path), 1u);  // no temporary file left behind
}

TEST(AtomicFile, NewFileFollowsTheFileCreationMask) {
  TempDir t;
  mode_t old_mask = ::umask(027);
  EXPECT_EQ(current_umask(), 027u);
  auto target = (t.path / "nouveau.json").string();
  auto written = replace_file(target, "{}");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST(AtomicFile, FailureLeavesTheOldTargetAndNoTemporaryFile) {
  TempDir t;
  // A writer that fails midway.
  auto target = (t.path / "a.txt").string();
  ASSERT_TRUE(replace_file(target, "old").ok());
  auto r = replace_file_with(target, [](int fd) {
    (void)!write(fd, "partial", 7);
    return EIO;
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind(target + " : ", 0), 0u) << r.error();
  EXPECT_EQ(read_file(target), "old");

  // A folder in the target's place: the rename fails, the folder stays.
  fs::create_directory(t.path / "dir");
  fs::path inner = t.path / "dir" / "keep";
  std::ofstream(inner) << "x";
  EXPECT_FALSE(replace_file((t.path / "dir").string(), "data").ok());
  EXPECT_TRUE(fs::exists(inner));
  EXPECT_EQ(entries(t.path), 2u);

  // A missing folder.
  auto missing = replace_file((t.path / "no" / "x").string(), "data");
  EXPECT_FALSE(missing.ok());
}

TEST(Home, HomeThenUserProfileThenPasswordDatabase) {
  passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  fs::path from_db = pw->pw_dir;
  struct Case {
    Environment env;
    fs::path home;
  } cases[] = {
      {{"HOME=/h", "USERPROFILE=/u"}, "/h"},
      {{"USERPROFILE=/u"}, "/u"},
      {{"HOME=", "USERPROFILE=/u"}, "/u"},
      {{"HOME=relative/dir"}, from_db},
      {{}, from_db},
  };
  for (const auto& c : cases) {
    auto h = home_dir(c.env);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(*h, c.home) << (c.env.empty() ? "" : c.env[0]);
  }
  EXPECT_EQ(system_temp_dir(Environment{"TMPDIR=/var/tmp"}), "/var/tmp");
  EXPECT_EQ(system_temp_dir(Environment{"TMPDIR="}), "/tmp");
  EXPECT_EQ(system_temp_dir(Environment{"TMPDIR=here"}), "/tmp");
  EXPECT_EQ(system_temp_dir(Environment{}), "/tmp");
}

TEST(PrivateDir, AcceptsOnlyARealFolderOfTheUser) {
  TempDir t;
  auto fresh = ensure_private_dir(t.path / "UlvoOffice");
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(mode_of(*fresh), 0700u);

  // A temporary folder that doesn't exist yet is made with its parents.
  auto nested = ensure_private_dir(t.path / "absent" / "tmp" / "UlvoOffice");
  ASSERT_TRUE(nested.ok()) << nested.error();
  EXPECT_EQ(mode_of(*nested), 0700u);

  fs::create_directory(t.path / "wide");
  chmod((t.path / "wide").c_str(), 0777);
  ASSERT_TRUE(ensure_private_dir(t.path / "wide").ok());
  EXPECT_EQ(mode_of(t.path / "wide"), 0700u);

  fs::create_directory_symlink(t.path / "wide", t.path / "link");
  std::ofstream(t.path / "file") << "x";
  fs::create_directory(t.path / "foreign");
  bool can_chown = chown((t.path / "foreign").c_str(), 65534, 65534) == 0;
  std::vector<std::string> refused = {"link", "file"};
  if (can_chown) refused.push_back("foreign");
  for (const auto& name : refused) {
    auto r = ensure_private_dir(t.path / name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().find((t.path / name).string()), std::string::npos) << r.error();
  }
  auto under_file = ensure_private_dir(t.path / "file" / "x");
  EXPECT_FALSE(under_file.ok());
}

TEST(PrivateDir, ExclusiveCreationTakesTheNextFreeName) {
  TempDir t;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto f = create_unique_file(t.path, "Sans titre 12.docx");
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_TRUE(f->fd.valid());
    names.push_back(f->path.filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Sans titre 12.docx", "Sans titre 12-2.docx", "Sans titre 12-3.docx"}));

  // A link in the way is never followed.
  fs::create_symlink(t.path / "elsewhere", t.path / "trap.pdf");
  auto f = create_unique_file(t.path, "trap.pdf");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->path.filename(), "trap-2.pdf");
  EXPECT_FALSE(fs::exists(t.path / "elsewhere"));

  auto d1 = create_unique_dir(t.path, "impression-5");
  auto d2 = create_unique_dir(t.path, "impression-5");
  ASSERT_TRUE(d1.ok() && d2.ok());
  EXPECT_EQ(d2->filename(), "impression-5-2");
  EXPECT_FALSE(create_unique_file(t.path / "missing", "x").ok());
}
