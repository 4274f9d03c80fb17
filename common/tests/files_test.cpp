/*
 * Checks the file and folder helpers against the real file system: replacing a file in one step,
 * clearing temporary files left behind, finding home and temporary folders, making folders for one
 * user alone, and wording system errors. A test that writes files does so in a TempDir of its own,
 * so the tests share no files and leave none behind. What they do share is the process itself: its
 * umask is changed by one test and put back there, and its pid is part of a file name in another.
 * Cases about another owner's files need the right to chown and are left out where the process
 * lacks it.
 */
#include "common/atomic_file.hpp"
#include "common/home.hpp"
#include "common/office_temp.hpp"
#include "common/private_temp.hpp"
#include "common/process.hpp"
#include "common/sys_error.hpp"
#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace ulvo;
using ulvo::testing::mode_of;
using ulvo::testing::read_file;
using ulvo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Counts direct children only, whatever their type, hidden ones included, so a temporary file left
// beside a target shows up as one entry too many. A folder that can't be opened throws, which
// fails the test.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, ReplacesKeepingPermissionsOrGivenMode) {
  TempDir t;
  auto target = (t.path / "réglages.json").string();
  ASSERT_TRUE(replace_file(target, "one").ok());
  EXPECT_EQ(read_file(target), "one");
  // A new file gets 0666 less the umask, so this value expects the tests to run with a umask of
  // 022.
  EXPECT_EQ(mode_of(target), 0644u);

  // 0640 differs from the 0644 a new file would get, so finding it again after the replacement
  // shows that the mode was carried over from the old file.
  chmod(target.c_str(), 0640);
  ASSERT_TRUE(replace_file(target, std::string(1 << 20, 'z')).ok());
  EXPECT_EQ(read_file(target).size(), 1u << 20);
  EXPECT_EQ(mode_of(target), 0640u);

  // A mode given in the options wins over the 0640 the target has by now.
  ASSERT_TRUE(replace_file(target, "secret", ReplaceOptions{0600}).ok());
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(t.path), 1u);  // no temporary file left behind
}

TEST(AtomicFile, NewFileFollowsTheFileCreationMask) {
  TempDir t;
  // The umask belongs to the whole process. It is put back before the first ASSERT, because a
  // failing ASSERT returns from the test at once and would leave 027 to the tests that follow.
  mode_t old_mask = ::umask(027);
  EXPECT_EQ(current_umask(), 027u);
  auto target = (t.path / "nouveau.json").string();
  auto written = replace_file(target, "{}");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error();
  // 0666 with the bits of 027 taken away leaves 0640.
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST(AtomicFile, FailureLeavesTheOldTargetAndNoTemporaryFile) {
  TempDir t;
  // A writer that fails midway.
  auto target = (t.path / "a.txt").string();
  ASSERT_TRUE(replace_file(target, "old").ok());
  // The callback reports by its return value: 0 for success, otherwise an errno value. Here some
  // bytes are already written when it fails, so the old content survives only if they went to
  // another file than the target.
  auto r = replace_file_with(target, [](int fd) {
    (void)!write(fd, "partial", 7);
    return EIO;
  });
  ASSERT_FALSE(r.ok());
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // message begins with the path and its separator.
  EXPECT_EQ(r.error().rfind(target + " : ", 0), 0u) << r.error();
  EXPECT_EQ(read_file(target), "old");

  // A folder in the target's place: the rename fails, the folder stays.
  fs::create_directory(t.path / "dir");
  fs::path inner = t.path / "dir" / "keep";
  std::ofstream(inner) << "x";
  EXPECT_FALSE(replace_file((t.path / "dir").string(), "data").ok());
  EXPECT_TRUE(fs::exists(inner));
  // The two entries are a.txt and dir; a third would be the temporary file of one of the failed
  // writes.
  EXPECT_EQ(entries(t.path), 2u);

  // A missing folder.
  auto missing = replace_file((t.path / "no" / "x").string(), "data");
  EXPECT_FALSE(missing.ok());
}

TEST(AtomicFile, TemporaryNamesAreKnownAgainAndOnlyThoseNoWriterHoldsAreRemoved) {
  // The accepted form is a dot, a target name of at least one character, a dot, exactly twelve
  // lower-case hexadecimal digits, then .tmp. Each refused row breaks one part of it:
  // 0123456789abc, for instance, has thirteen digits.
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".recents.json.0123456789ab.tmp", true},
      {".a.ffffffffffff.tmp", true},
      {".recents.json.0123456789AB.tmp", false},  // replace_file writes lower case
      {"recents.json.0123456789ab.tmp", false},
      {".recents.json.tmp", false},
      {"..0123456789ab.tmp", false},  // no target name
      {".recents.json0123456789ab.tmp", false},
      {".recents.json.0123456789abc.tmp", false},
      {".recents.json.0123456789ab.tmp~", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_replace_temp_name(c.name), c.temporary) << c.name;

  TempDir t;
  const auto target = (t.path / "recents.json").string();
  // The name replace_file gives its temporary file, seen from inside the write.
  std::string seen;
  // The name has to be read from the open descriptor during the callback, since the file takes the
  // target's name once the write has succeeded.
  ASSERT_TRUE(replace_file_with(target, [&](int fd) {
    seen = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
    return 0;
  }).ok());
  EXPECT_TRUE(is_replace_temp_name(seen)) << seen;
  EXPECT_TRUE(seen.starts_with(".recents.json.")) << seen;

  // A live writer, held inside its write while the clean-up runs.
  std::promise<std::string> started;
  // Two promises fix the order of the threads: started tells the test that the temporary file
  // exists and is open, and go keeps the writer inside its callback until the clean-up has been
  // checked.
  std::promise<void> go;
  std::thread writer([&] {
    auto r = replace_file_with(target, [&](int fd) {
      started.set_value(fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string());
      go.get_future().wait();
      return write_all(fd, "new", 3);
    });
    EXPECT_TRUE(r.ok()) << r.error();
  });
  const fs::path live = started.get_future().get();

  // Has the right form and no process holds it open, so it is the one entry here that the clean-up
  // must take.
  std::ofstream(t.path / ".recents.json.00000000dead.tmp") << "left by a killed writer";
  std::ofstream(t.path / "notes.0123456789ab.tmp") << "not one of ours";
  // This folder and the link below have names of the right form, so only their type can spare
  // them.
  fs::create_directory(t.path / ".d.0123456789ab.tmp");
  fs::create_symlink(t.path / "notes.0123456789ab.tmp", t.path / ".l.0123456789ab.tmp");
  remove_stale_replace_temps(t.path);

  // The checks up to the join are EXPECTs on purpose: an ASSERT would return while the writer
  // thread is still joinable, and destroying such a thread ends the whole program.
  EXPECT_FALSE(fs::exists(t.path / ".recents.json.00000000dead.tmp"));
  EXPECT_TRUE(fs::exists(live));
  for (const char* kept : {"notes.0123456789ab.tmp", ".d.0123456789ab.tmp", ".l.0123456789ab.tmp"})
    EXPECT_TRUE(fs::symlink_status(t.path / kept).type() != fs::file_type::not_found) << kept;
  go.set_value();
  writer.join();
  EXPECT_EQ(read_file(target), "new");
  // The live temporary name is gone because the finished write renamed it to the target, not
  // because of the clean-up.
  EXPECT_FALSE(fs::exists(live));
  remove_stale_replace_temps(t.path / "absent");  // a missing folder is no error
}

TEST(Home, HomeThenUserProfileThenPasswordDatabase) {
  passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw);
  // Copied at once, because getpwuid answers a pointer to storage that a later call may overwrite.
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
  // A variable that is empty or holds a relative path counts as not set, and the next source is
  // asked: HOME= with USERPROFILE=/u gives /u, while a relative HOME alone falls through to the
  // password database.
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
  // create_directory is subject to the umask, so the wide mode is set explicitly.
  chmod((t.path / "wide").c_str(), 0777);
  ASSERT_TRUE(ensure_private_dir(t.path / "wide").ok());
  EXPECT_EQ(mode_of(t.path / "wide"), 0700u);

  // The link leads to a folder that was accepted just above, so a refusal can only come from its
  // being a link.
  fs::create_directory_symlink(t.path / "wide", t.path / "link");
  std::ofstream(t.path / "file") << "x";
  fs::create_directory(t.path / "foreign");
  // Giving a folder away needs a privilege that ordinary users lack; without it this case is
  // skipped, not failed.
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

TEST(PrivateDir, TemporaryFolderPlacesInTheOrderTried) {
  const std::string own = "UlvoOffice-" + std::to_string(::geteuid());
  // The plain name under TMPDIR (or /tmp) comes first, then the one under XDG_RUNTIME_DIR when
  // that is an absolute path, and last the name ending in the effective user id, back under the
  // temporary folder.
  struct Case {
    Environment env;
    std::vector<fs::path> places;
  } cases[] = {
      {{"TMPDIR=/t"}, {"/t/UlvoOffice", "/t/" + own}},
      {{"TMPDIR=/t", "XDG_RUNTIME_DIR=/run/user/5"}, {"/t/UlvoOffice", "/run/user/5/UlvoOffice", "/t/" + own}},
      {{"XDG_RUNTIME_DIR=run/user/5"}, {"/tmp/UlvoOffice", "/tmp/" + own}},
      {{"XDG_RUNTIME_DIR="}, {"/tmp/UlvoOffice", "/tmp/" + own}},
  };
  for (const auto& c : cases) EXPECT_EQ(private_temp_places(c.env), c.places) << c.env.back();
}

TEST(DataDir, MadeForTheUserAloneAndAnOlderWideOneNarrowed) {
  TempDir t;
  ASSERT_TRUE(make_data_dir(t.path / "a" / "share" / "app").ok());
  // Each level that had to be created is private, not just the last one.
  for (const char* made : {"a", "a/share", "a/share/app"}) EXPECT_EQ(mode_of(t.path / made), 0700u) << made;
  EXPECT_TRUE(make_data_dir(t.path / "a" / "share" / "app").ok());  // there already

  fs::create_directory(t.path / "old");
  ::chmod((t.path / "old").c_str(), 0755);
  ASSERT_TRUE(make_data_dir(t.path / "old").ok());
  EXPECT_EQ(mode_of(t.path / "old"), 0700u);

  // A data folder kept elsewhere through a link: the folder it names is narrowed.
  fs::create_directory(t.path / "kept");
  ::chmod((t.path / "kept").c_str(), 0750);
  fs::create_directory_symlink(t.path / "kept", t.path / "link");
  ASSERT_TRUE(make_data_dir(t.path / "link").ok());
  EXPECT_EQ(mode_of(t.path / "kept"), 0700u);
  EXPECT_TRUE(fs::is_symlink(t.path / "link"));

  // Another owner's folder is used as it is.
  fs::create_directory(t.path / "theirs");
  ::chmod((t.path / "theirs").c_str(), 0755);
  if (::chown((t.path / "theirs").c_str(), 65534, 65534) == 0) {
    EXPECT_TRUE(make_data_dir(t.path / "theirs").ok());
    EXPECT_EQ(mode_of(t.path / "theirs"), 0755u);
  }

  std::ofstream(t.path / "plain") << "x";
  for (const fs::path& blocked : {t.path / "plain", t.path / "plain" / "app"}) {
    auto r = make_data_dir(blocked);
    ASSERT_FALSE(r.ok()) << blocked;
    // The message is the bare error text without the path, and it is the same whether the plain
    // file stands at the end of the path or in the middle.
    EXPECT_EQ(r.error(), errno_text(ENOTDIR));
  }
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
  // The counter starts at 2 and goes before the extension. Digits already in the name are left
  // alone, so the second file is 12-2 and not 13.
  EXPECT_EQ(names, (std::vector<std::string>{"Sans titre 12.docx", "Sans titre 12-2.docx", "Sans titre 12-3.docx"}));

  // A link in the way is never followed.
  fs::create_symlink(t.path / "elsewhere", t.path / "trap.pdf");
  // The link's target doesn't exist, so an ordinary create would make the file elsewhere; the
  // link's own name must count as taken.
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

// What a user reads of a system error is French whatever the machine's locale (tests run in
// the C locale, whose texts are English); the C library's own text stays for the logs.
TEST(SystemErrors, UserTextsAreFrenchWhateverTheLocale) {
  struct Case {
    int error;
    const char* text;
  } cases[] = {
      {ENOSPC, "plus de place sur le disque"},
      {EROFS, "le disque est en lecture seule"},
      {EACCES, "accès refusé (droits insuffisants)"},
      {ENOENT, "fichier ou dossier introuvable"},
      {ENAMETOOLONG, "nom de fichier trop long"},
      {EBUSY, "ressource occupée par un autre programme"},
      {EDQUOT, "quota d'espace disque dépassé"},
      {EPIPE, "la liaison avec l'autre programme est rompue"},
      {4000, "erreur du système n° 4000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(errno_text(c.error), c.text);
    // 4000 is no error the system knows: the French text then falls back to the bare number, and
    // the log text still equals the C library's.
    EXPECT_EQ(system_text(c.error), std::strerror(c.error));
  }
  EXPECT_EQ(file_error("/media/clé/lettre.odt", EROFS), "/media/clé/lettre.odt : le disque est en lecture seule");
}

// The office's temporary files of an ended process go; names that could also belong to a
// running process, other shapes, other users' files and anything that is not a regular
// file stay.
TEST(OfficeTempFiles, OnlyTheEndedProcessesOwnFilesGo) {
  TempDir dir;
  // A pid that ran and has ended.
  SpawnOptions options;
  options.argv = {"/bin/true"};
  auto started = spawn(options);
  ASSERT_TRUE(started) << started.error();
  pid_t child = started->pid();
  // Waiting also reaps the child; until then its pid would still be listed as a process.
  started->wait();
  std::string lu = "lu" + std::to_string(child);
  // This process's id, read as the ended one's followed by more digits.
  pid_t self = ::getpid();
  // With pid 4321 the name is lu4321x.tmp, which can be read as pid 4321 followed by x or as pid
  // 432 followed by 1x.
  std::string running_too = "lu" + std::to_string(self / 10) + std::to_string(self % 10) + "x.tmp";
  // A name goes when it is lu, the pid, at least one lower-case letter or digit, and .tmp, with
  // nothing before or after.
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {lu + "1iy95.tmp", true},
      {lu + "abc.tmp", true},
      {lu + ".tmp", false},
      {lu + "1iy95.tmp.old", false},
      {lu + "1IY95.tmp", false},
      {"x" + lu + "1iy95.tmp", false},
      {"lu" + std::to_string(child + 1) + "1iy95.tmp", false},
  };
  for (const auto& c : cases) dir.write(c.name, "");
  dir.write("vivant/" + running_too, "");
  fs::create_directory(dir / (lu + "dossier.tmp"));
  fs::create_symlink("/dev/null", dir / (lu + "lien.tmp"));
  bool as_root = ::geteuid() == 0;
  if (as_root) {
    dir.write(lu + "autre.tmp", "");
    ASSERT_EQ(::chown((dir / (lu + "autre.tmp")).c_str(), 65534, 65534), 0);
  }

  int removed = remove_office_temp_files(dir.path, child);
  // Just the two rows marked true; the folder, the link and the other user's file have fitting
  // names and must not be counted.
  EXPECT_EQ(removed, 2);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(dir / (lu + "dossier.tmp")));
  EXPECT_TRUE(fs::is_symlink(dir / (lu + "lien.tmp")));
  if (as_root) {
    EXPECT_TRUE(fs::exists(dir / (lu + "autre.tmp")));
  }
  // The running process's name is left to it, read either way.
  if (self >= 10) {
    EXPECT_EQ(remove_office_temp_files((dir / "vivant").string(), self / 10), 0);
    EXPECT_TRUE(fs::exists(dir / "vivant" / running_too));
  }
  EXPECT_EQ(remove_office_temp_files((dir / "absent").string(), child), 0);
}
