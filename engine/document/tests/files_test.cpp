// File URLs, lock files, save-as targets and the separator guess for comma-separated files.
#include "engine/document/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/small_disk.hpp"
#include "engine/document/failures.hpp"
#include "engine/document/tests/fixtures.hpp"

namespace ulvo::engine {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_file;

// Restores the current folder on scope exit.
struct InFolder {
  // The current folder belongs to the whole process, so the old one is read in the initialiser,
  // before the body changes it. If the change throws, no object exists, the destructor never runs
  // and the folder is still the old one.
  explicit InFolder(const fs::path& dir) : old(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old); }
  fs::path old;
};

// Runs of slashes, "." parts and a trailing slash drop out, but ".." stays: if "c" in
// "/a/b/c/../d" is a link, resolving the text would name another file. Escaping works byte by
// byte, so é, the bytes C3 A9, becomes "%C3%A9". "~" passes as it is, 0x7F does not, and the root
// keeps its single slash.
TEST(DocumentFileUrl, EscapesAndNormalises) {
  struct Case {
    std::string path, url;
  } cases[] = {
      {"/tmp/x#1.odt", "file:///tmp/x%231.odt"},
      {"/tmp/\xC3\xA9t\xC3\xA9.odt", "file:///tmp/%C3%A9t%C3%A9.odt"},
      {"/a//b/./c/../d", "file:///a/b/c/../d"},
      {"/sp ace/\"q\"%<>?`{}", "file:///sp%20ace/%22q%22%25%3C%3E%3F%60%7B%7D"},
      {"/ctl\x01\x7F~", "file:///ctl%01%7F~"},
      {"/", "file:///"},
      {"/dir/", "file:///dir"},
  };
  for (const auto& c : cases) {
    auto url = file_url(c.path);
    ASSERT_TRUE(url.ok()) << c.path;
    EXPECT_EQ(*url, c.url) << c.path;
  }
}

TEST(DocumentFileUrl, RelativePathJoinsCurrentFolder) {
  TempDir dir;
  fs::create_directories(dir.path() / "home" / "u");
  // Declared after the TempDir, so it is destroyed first: the process has left the folder by the
  // time the temporary tree goes away.
  InFolder in(dir.path() / "home" / "u");
  auto url = file_url("notes/a b.odt");
  ASSERT_TRUE(url.ok());
  // The expected URL starts from the current folder as the system reports it, not from dir.path(),
  // because the two texts differ when the temporary folder is reached through a link.
  EXPECT_EQ(*url, *file_url(fs::current_path().string()) + "/notes/a%20b.odt");
}

TEST(DocumentFileUrl, RefusesNulByte) {
  // The explicit length of 12 carries the string past the NUL byte. Built from the literal alone,
  // it would end after "/tmp/a" and be a valid path.
  auto url = file_url(std::string("/tmp/a\0b.odt", 12));
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error().rfind("chemin invalide : ", 0), 0u);
}

TEST(DocumentLockFile, SitsBesideTheDocument) {
  EXPECT_EQ(lock_file("/data/Rapport.odt"), "/data/.~lock.Rapport.odt#");
  EXPECT_EQ(lock_file("Rapport.odt"), ".~lock.Rapport.odt#");
  // The office names the lock after the bytes of the name, valid text or not.
  EXPECT_EQ(lock_file("/data/bad\xFF.odt"), "/data/.~lock.bad\xFF.odt#");
  // A path that ends in no file name has no lock name at all. A trailing slash is ignored when the
  // name is looked for, while a "." earlier in the path is copied unchanged.
  EXPECT_EQ(lock_file("/"), std::nullopt);
  EXPECT_EQ(lock_file("/data/.."), std::nullopt);
  EXPECT_EQ(lock_file("/data/./Rapport.odt/"), "/data/./.~lock.Rapport.odt#");
}

// Fields are split at commas and end at the first ";". The first field is skipped, the next four
// are user, host, date and profile, further ones are ignored and absent ones stay empty. Blanks
// and a line break inside a field are kept; a line break after the last field is not. Bytes that
// are not UTF-8 make the whole lock unreadable, which differs from a lock with empty fields.
TEST(DocumentLockFile, ParsesFields) {
  struct Case {
    std::string text;
    std::optional<LockOwner> owner;
  } cases[] = {
      {"Nom,usager,poste7,17.12.2026 09:15,file:///home/usager/profil/;\n",
       LockOwner{"usager", "poste7", "17.12.2026 09:15", "file:///home/usager/profil/"}},
      {"seul", LockOwner{}},
      {"a,b,c\r\n;;\n", LockOwner{"b", "c", "", ""}},
      {"0,u,h,d,p,extra,more;", LockOwner{"u", "h", "d", "p"}},
      {"0, u ,h\nx,d;", LockOwner{" u ", "h\nx", "d", ""}},
      {"0,\xFF,h;", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_lock(c.text), c.owner) << c.text;
  // The JSON library sorts object keys, hence date, host, profile, user rather than the order of
  // the fields.
  EXPECT_EQ(to_json(LockOwner{"u", "h", "d", "p"}).dump(),
            R"({"date":"d","host":"h","profile":"p","user":"u"})");
}

TEST(DocumentLockFile, ReadsOnlyRegularFiles) {
  TempDir dir;
  auto doc = dir.path() / "Rapport.odt";
  EXPECT_EQ(lock_owner(doc.string()), std::nullopt);  // no lock at all

  write_file(dir.path() / ".~lock.Rapport.odt#", "x,moi,ici,hier,file:///p/;\n");
  EXPECT_EQ(lock_owner(doc.string()), (LockOwner{"moi", "ici", "hier", "file:///p/"}));

  // A FIFO in the lock's place would block a plain open(); it must read as no lock.
  fs::remove(dir.path() / ".~lock.Rapport.odt#");
  ASSERT_EQ(::mkfifo((dir.path() / ".~lock.Rapport.odt#").c_str(), 0600), 0);
  EXPECT_EQ(lock_owner(doc.string()), std::nullopt);

  // A link to a device that never ends.
  auto other = dir.path() / "Autre.odt";
  // The kind of file has to be judged on what the link leads to. Reading this one would never
  // reach an end.
  fs::create_symlink("/dev/zero", dir.path() / ".~lock.Autre.odt#");
  EXPECT_EQ(lock_owner(other.string()), std::nullopt);

  // A huge file is read only up to the cap: the cut text is still parsed.
  auto big = dir.path() / "Gros.odt";
  // No ";" closes this lock, so the parser has to accept a last field that simply stops.
  write_file(dir.path() / ".~lock.Gros.odt#", "0,u,h,d," + std::string(200000, 'p'));
  auto owner = lock_owner(big.string());
  ASSERT_TRUE(owner);
  // "0,u,h,d," takes 8 bytes of the cap, and the profile gets the remainder.
  EXPECT_EQ(owner->profile.size(), kLockFileCap - 8);
}

TEST(DocumentReadHead, StopsAtCapAndSkipsSpecialFiles) {
  TempDir dir;
  write_file(dir.path() / "t.csv", "abcdef");
  EXPECT_EQ(read_head((dir.path() / "t.csv").string(), 4), "abcd");
  EXPECT_EQ(read_head((dir.path() / "t.csv").string(), 100), "abcdef");
  // A missing file and a FIFO both read as empty text, so a caller cannot tell them from an empty
  // file by the result.
  EXPECT_EQ(read_head((dir.path() / "absent.csv").string(), 100), "");
  ASSERT_EQ(::mkfifo((dir.path() / "f.csv").c_str(), 0600), 0);
  EXPECT_EQ(read_head((dir.path() / "f.csv").string(), 100), "");
}

// The extension is compared without regard to case. A leading dot starts a name, not an extension,
// so ".odt" has none, and "b.odt." ends in an empty one. save_as_location refuses a target for
// which this gives nothing, before it touches the document or its lock.
TEST(DocumentFilterFor, AcceptedTargets) {
  struct Case {
    std::string path;
    std::optional<std::string> filter;
  } cases[] = {
      {"Rapport.DOCX", "MS Word 2007 XML"},
      {"dessin.fodg", "OpenDocument Drawing Flat XML"},
      {"/a/b.odt", "writer8"},
      {"b.doc", "MS Word 97"},
      {"b.docm", "MS Word 2007 XML VBA"},
      {"b.rtf", "Rich Text Format"},
      {"b.txt", "Text"},
      {"b.odg", "draw8"},
      {"b.ods", "calc8"},
      {"b.xls", "MS Excel 97"},
      {"b.xlsx", "Calc MS Excel 2007 XML"},
      {"b.xlsm", "Calc MS Excel 2007 VBA XML"},
      {"b.Csv", "Text - txt - csv (StarCalc)"},
      {"b.odp", "impress8"},
      {"b.ppt", "MS PowerPoint 97"},
      {"b.pptx", "Impress MS PowerPoint 2007 XML"},
      {"b.pptm", "Impress MS PowerPoint 2007 XML VBA"},
      {"page.html", std::nullopt},
      {".odt", std::nullopt},
      {"README", std::nullopt},
      {"b.odt.", std::nullopt},
  };
  for (const auto& c : cases) {
    auto filter = filter_for(c.path);
    EXPECT_EQ(filter ? std::optional<std::string>(*filter) : std::nullopt, c.filter) << c.path;
  }
  EXPECT_TRUE(is_csv("TABLE.CSV"));
  EXPECT_FALSE(is_csv("table.csv.bak"));
  EXPECT_FALSE(is_csv(".csv"));
}

// The first number is the separator's character code and the third follows the charset: 76 for
// UTF-8 and plain ASCII, 65535 for UTF-16, 1 for windows-1252. The separator whose count repeats
// on the most lines wins. In "agreement wins" the comma occurs once on both lines, while ";"
// occurs once, then twice. On a tie the larger count decides, quoted separators do not count, and
// with none found the comma is used.
TEST(DocumentCsvImportOptions, GuessesSeparatorAndCharset) {
  std::string cut_utf8 = std::string(kCsvSniffBytes - 1, 'a') + "\xC3";  // é cut in half
  // Four bytes replace four, so the text stays kCsvSniffBytes long and the half character remains
  // its last byte. That cut must not make the text pass for windows-1252.
  cut_utf8.replace(0, 4, "x;y\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::string options;
  } cases[] = {
      {"semicolons", "a;b;c\n1;2;3\n", "59,34,76,1,,0,false,true"},
      {"pipes", "a|b|c\r\n1|2|3\r\n", "124,34,76,1,,0,false,true"},
      {"quoted commas", "nom,adresse\n\"Dupont, Jean\",\"1 rue A, Paris\"\n",
       "44,34,76,1,,0,false,true"},
      {"agreement wins", "a,b;c\nd;e,f;g\n", "44,34,76,1,,0,false,true"},
      {"larger count breaks a tie", "a;b;c,d\n", "59,34,76,1,,0,false,true"},
      {"no separator", "rien\n", "44,34,76,1,,0,false,true"},
      {"empty", "", "44,34,76,1,,0,false,true"},
      {"utf-16le tabs", std::string("\xFF\xFE" "a\0\t\0b\0\n\0" "1\0\t\0" "2\0", 18),
       "9,34,65535,1,,0,false,true"},
      {"utf-16be semicolons", std::string("\xFE\xFF\0a\0;\0b", 8), "59,34,65535,1,,0,false,true"},
      {"utf-8 bom", "\xEF\xBB\xBFx|y\n", "124,34,76,1,,0,false,true"},
      {"windows-1252", "caf\xE9;th\xE9\n1;2\n", "59,34,1,1,,0,false,true"},
      {"utf-8 cut at the end", cut_utf8, "59,34,76,1,,0,false,true"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_import_options(c.bytes), c.options) << c.name;
}

TEST(DocumentCsvImportOptions, LooksAtThirtyNonBlankLines) {
  // Each blank line holds a tab. Were these lines counted, they would use up the 30 line limit and
  // the lines with ";" would never be seen.
  std::string blanks;
  for (int i = 0; i < 30; ++i) blanks += " \t\r\n";
  EXPECT_EQ(csv_import_options(blanks + "a;b\nc;d\n"), "59,34,76,1,,0,false,true");

  // Line 1 has one ";" and one "|"; 29 lines of one "|" follow, then 40 lines of one ";".
  // Only the first 30 lines count, so "|" agrees 30 times and ";" once; were the later
  // lines counted, ";" would win with 41.
  std::string lines = "a;b|c\n";
  for (int i = 0; i < 29; ++i) lines += "a|b\n";
  for (int i = 0; i < 40; ++i) lines += "a;b\n";
  EXPECT_EQ(csv_import_options(lines), "124,34,76,1,,0,false,true");
}

// Loading accepts the engine's own profile and those below the common root; saving accepts its own
// alone, so a document open in a sibling engine is not overwritten. Trailing slashes are ignored.
// The root itself does not count as a profile, and "profilsX" shows that the match must stop at a
// slash. A lock without a profile belongs to nobody known.
TEST(DocumentOwnLock, LoadAcceptsOwnAndSiblingProfiles) {
  std::optional<std::string> own = "file:///run/profils/p1/";
  std::optional<std::string> root = "file:///run/profils/";
  struct Case {
    std::string profile;
    bool at_load, at_save;
  } cases[] = {
      {"file:///run/profils/p1/", true, true},
      {"file:///run/profils/p1", true, true},
      {"file:///run/profils/p1///", true, true},
      {"file:///run/profils/p2/", true, false},
      {"file:///run/profils/", false, false},
      {"file:///run/profils", false, false},
      {"file:///run/profilsX/p1", false, false},
      {"file:///home/autre/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    LockOwner owner{"u", "h", "d", c.profile};
    EXPECT_EQ(own_lock_at_load(owner, own, root), c.at_load) << c.profile;
    EXPECT_EQ(own_lock_at_save(owner, own), c.at_save) << c.profile;
  }
  LockOwner sibling{"u", "h", "d", "file:///run/profils/p2"};
  // A missing root leaves the own profile as the sole match at load. A missing own profile still
  // lets the root match at load, but matches nothing at save.
  EXPECT_FALSE(own_lock_at_load(sibling, own, std::nullopt));
  EXPECT_TRUE(own_lock_at_load(sibling, std::nullopt, root));
  EXPECT_FALSE(own_lock_at_save(sibling, std::nullopt));
}

TEST(DocumentDirectoryUrl, CanonicalWithTrailingSlash) {
  TempDir dir;
  fs::create_directory(dir.path() / "vrai");
  fs::create_directory_symlink(dir.path() / "vrai", dir.path() / "lien");
  auto canonical = fs::canonical(dir.path() / "vrai").string();
  // The link is resolved, so one folder gives one URL whichever way it is reached.
  EXPECT_EQ(directory_url((dir.path() / "lien").string()), *file_url(canonical) + "/");
  // A folder that does not exist cannot be resolved: an absolute path is then used as written, and
  // a relative one gives nothing instead of being joined to the current folder.
  EXPECT_EQ(directory_url("/absent/dossier"), "file:///absent/dossier/");
  EXPECT_EQ(directory_url("absent/relatif"), std::nullopt);
}

// What LibreOffice leaves for a save-as target that was never written: an empty lock (the
// disk was full) or one of this profile goes; anyone else's stays.
TEST(DocumentLockFile, AFailedSaveLeavesNoLockOfItsOwn) {
  TempDir dir;
  // "voisin.docx" carries a profile that merely begins with this text, so comparing prefixes would
  // delete a neighbour's lock.
  const std::string own = "file:///tmp/profil-moteur";
  struct Case {
    const char* name;
    std::string lock;  // "" for an empty file; "->" for a link to /dev/null
    bool removed;
  } cases[] = {
      {"vide.docx", "", true},
      {"mien.docx", ",moi,poste,hier," + own + "/;", true},
      {"autre.docx", ",martine,poste2,hier,file:///home/martine/profil;", false},
      {"voisin.docx", ",moi,poste,hier," + own + "-voisin;", false},
      {"lien.docx", "->", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    std::string lock = *lock_file(path);
    // Read through the link, /dev/null looks like an empty lock, which would be removed. The link
    // has to stay because it is not a regular file.
    if (c.lock == "->") fs::create_symlink("/dev/null", lock);
    else write_file(lock, c.lock);
    // Checked before the removal too, otherwise a lock that was never seen would pass for one that
    // was removed.
    EXPECT_TRUE(lock_present(path));
    remove_failed_lock(path, own);
    EXPECT_EQ(lock_present(path), !c.removed);
  }
  EXPECT_FALSE(lock_present(dir / "aucun.docx"));
}

// The lock LibreOffice removed comes back byte for byte with its mode; a file that took
// its place meanwhile is never overwritten.
TEST(DocumentLockFile, CopyPutsTheLockBackOnlyWhereNoneIs) {
  TempDir dir;
  std::string doc = dir / "Rapport.odt";
  // Without a lock there is nothing to copy, and save_in_place_reply then skips the restoring
  // step.
  EXPECT_EQ(copy_lock(doc), std::nullopt);
  std::string lock = *lock_file(doc);
  write_file(lock, ",moi,poste,hier,file:///p/;\n");
  // Set explicitly because the mode of a new file depends on the process's umask.
  ASSERT_EQ(::chmod(lock.c_str(), 0640), 0);
  auto copy = copy_lock(doc);
  ASSERT_TRUE(copy);
  fs::remove(lock);
  EXPECT_TRUE(restore_lock(*copy));
  EXPECT_EQ(fixtures::read_file(lock), ",moi,poste,hier,file:///p/;\n");
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps the permission bits alone.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  write_file(lock, ",martine,poste2,aujourd'hui,file:///m/;\n");
  // Finding another lock in place counts as success: the document is locked, and
  // save_in_place_reply prints no warning.
  EXPECT_TRUE(restore_lock(*copy));
  EXPECT_EQ(fixtures::read_file(lock), ",martine,poste2,aujourd'hui,file:///m/;\n");
}

// Why a folder would refuse the file LibreOffice could not write there.
TEST(DocumentWriteRefusal, TheFolderSaysWhy) {
  TempDir dir;
  // This file and the folder below are the two entries counted at the end. They also serve as a
  // parent that is not a folder and as a target that is one.
  write_file(dir / "fichier", "x");
  fs::create_directories(dir / "dossier.odt");
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {dir / "libre.odt", 0},
      {dir / "absent/libre.odt", ENOENT},
      {dir / "fichier/libre.odt", ENOTDIR},
      {dir / "dossier.odt", EISDIR},
      {dir / (std::string(300, 'n') + ".odt"), ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The second argument is the number of bytes the file would need, kept small here so that lack
    // of room does not hide the cause under test.
    EXPECT_EQ(write_refusal(c.path, 100000), c.error);
  }
  // The trial leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(DocumentWriteRefusal, FullAndReadOnlyDisks) {
  ulvo::testing::SmallDisk disk(256);
  // Mounting a disk may not be possible where the tests run; the test is then skipped, not failed.
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  EXPECT_EQ(write_refusal(disk / "copie.odt", 100 * 1024), 0);
  EXPECT_EQ(write_refusal(disk / "copie.odt", 1024 * 1024), ENOSPC);
  ASSERT_TRUE(disk.fill());
  EXPECT_EQ(write_refusal(disk / "copie.odt", 1), ENOSPC);
  // Emptied first, so that a full disk cannot be the reason for the refusal that follows.
  disk.empty();
  ASSERT_TRUE(disk.make_read_only());
  EXPECT_EQ(write_refusal(disk / "copie.odt", 1), EROFS);
}

// LibreOffice's input/output error codes, and its other areas that say nothing of a cause.
TEST(DocumentOfficeErrors, CodesNameTheCauseInFrench) {
  // A code packs area, class and number: 0x4909 is 2 * 0x2000 + 9 * 0x100 + 9, hence area 2, class
  // 9, number 9, while 0x909 has the same class and number in area 0. The class alone does not
  // settle the cause: 0x507 and 0x524 share class 5 but give EACCES and EROFS. The code may come
  // as hexadecimal text or as a plain number, 2313 being 0x909.
  struct Case {
    std::string payload;
    std::optional<std::uint32_t> code;
    int error;
  } cases[] = {
      {R"j({"code":"0x909(Error Area:Io Class:Space Code:9)","message":"Ressource épuisée."})j", 0x909, ENOSPC},
      {R"j({"code":"0x20d(Error Area:Io Class:General Code:13)"})j", 0x20d, 0},
      {R"j({"code":"0x507"})j", 0x507, EACCES},
      {R"j({"code":"0x524"})j", 0x524, EROFS},
      {R"j({"code":"0x302"})j", 0x302, ENOENT},
      {R"j({"code":"0x81e"})j", 0x81e, ENAMETOOLONG},
      {R"j({"code":2313})j", 2313, ENOSPC},
      // Area 2 (documents), class "space": not an input/output error.
      {R"j({"code":"0x4909"})j", 0x4909, 0},
      {R"j({"message":"sans code"})j", std::nullopt, 0},
      {R"j({"code":"rien"})j", std::nullopt, 0},
      {"pas du JSON", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto parsed = parse_office_error(c.payload);
    // Stops the test on a mismatch, since the lines below read both optionals.
    ASSERT_EQ(parsed.has_value(), c.code.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->code, *c.code);
    EXPECT_EQ(errno_of(parsed->code), c.error);
  }
  EXPECT_EQ(french_error_payload(cases[0].payload),
            R"j({"code":"0x909(Error Area:Io Class:Space Code:9)","message":"Plus de place sur le disque."})j");
  // A code that names no cause leaves the payload untouched, byte for byte, so the office's own
  // message still gets through.
  EXPECT_EQ(french_error_payload(cases[1].payload), cases[1].payload);
}

}  // namespace
}  // namespace ulvo::engine
