// File URLs, lock files, save-as targets and the separator guess for comma-separated files.
#include "engine/document/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/document/tests/fixtures.hpp"

namespace ulvo::engine {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using fixtures::write_file;

// Restores the current folder on scope exit.
struct InFolder {
  explicit InFolder(const fs::path& dir) : old(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old); }
  fs::path old;
};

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
  InFolder in(dir.path() / "home" / "u");
  auto url = file_url("notes/a b.odt");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(*url, *file_url(fs::current_path().string()) + "/notes/a%20b.odt");
}

TEST(DocumentFileUrl, RefusesNulByte) {
  auto url = file_url(std::string("/tmp/a\0b.odt", 12));
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error().rfind("chemin invalide : ", 0), 0u);
}

TEST(DocumentLockFile, SitsBesideTheDocument) {
  EXPECT_EQ(lock_file("/data/Rapport.odt"), "/data/.~lock.Rapport.odt#");
  EXPECT_EQ(lock_file("Rapport.odt"), ".~lock.Rapport.odt#");
  // The office names the lock after the bytes of the name, valid text or not.
  EXPECT_EQ(lock_file("/data/bad\xFF.odt"), "/data/.~lock.bad\xFF.odt#");
  EXPECT_EQ(lock_file("/"), std::nullopt);
  EXPECT_EQ(lock_file("/data/.."), std::nullopt);
  EXPECT_EQ(lock_file("/data/./Rapport.odt/"), "/data/./.~lock.Rapport.odt#");
}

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
  fs::create_symlink("/dev/zero", dir.path() / ".~lock.Autre.odt#");
  EXPECT_EQ(lock_owner(other.string()), std::nullopt);

  // A huge file is read only up to the cap: the cut text is still parsed.
  auto big = dir.path() / "Gros.odt";
  write_file(dir.path() / ".~lock.Gros.odt#", "0,u,h,d," + std::string(200000, 'p'));
  auto owner = lock_owner(big.string());
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->profile.size(), kLockFileCap - 8);
}

TEST(DocumentReadHead, StopsAtCapAndSkipsSpecialFiles) {
  TempDir dir;
  write_file(dir.path() / "t.csv", "abcdef");
  EXPECT_EQ(read_head((dir.path() / "t.csv").string(), 4), "abcd");
  EXPECT_EQ(read_head((dir.path() / "t.csv").string(), 100), "abcdef");
  EXPECT_EQ(read_head((dir.path() / "absent.csv").string(), 100), "");
  ASSERT_EQ(::mkfifo((dir.path() / "f.csv").c_str(), 0600), 0);
  EXPECT_EQ(read_head((dir.path() / "f.csv").string(), 100), "");
}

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

TEST(DocumentCsvImportOptions, GuessesSeparatorAndCharset) {
  std::string cut_utf8 = std::string(kCsvSniffBytes - 1, 'a') + "\xC3";  // é cut in half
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
  EXPECT_FALSE(own_lock_at_load(sibling, own, std::nullopt));
  EXPECT_TRUE(own_lock_at_load(sibling, std::nullopt, root));
  EXPECT_FALSE(own_lock_at_save(sibling, std::nullopt));
}

TEST(DocumentDirectoryUrl, CanonicalWithTrailingSlash) {
  TempDir dir;
  fs::create_directory(dir.path() / "vrai");
  fs::create_directory_symlink(dir.path() / "vrai", dir.path() / "lien");
  auto canonical = fs::canonical(dir.path() / "vrai").string();
  EXPECT_EQ(directory_url((dir.path() / "lien").string()), *file_url(canonical) + "/");
  EXPECT_EQ(directory_url("/absent/dossier"), "file:///absent/dossier/");
  EXPECT_EQ(directory_url("absent/relatif"), std::nullopt);
}

}  // namespace
}  // namespace ulvo::engine
