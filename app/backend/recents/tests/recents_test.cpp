/*
 * Tests the recent-files list at three levels: the text format and the adding rules in memory,
 * then recent_files on a scratch data folder, then several processes adding to one file. The tests
 * compare the answer with the stored text separately, because missing paths stay in the file but
 * are left out of the answer.
 */
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

#include "app/backend/pdf/tests/test_files.hpp"
#include "app/backend/recents/recents.hpp"
#include "common/process.hpp"

namespace ulvo::recents {
namespace {

using ulvo::testing::read_file;
using ulvo::testing::ScratchDir;
using ulvo::testing::write_file;
using List = std::vector<std::string>;

// A data folder and a few documents that exist.
struct Fixture {
  ScratchDir dir;
  std::string data = dir / "data/ulvooffice";
  std::string file = data + "/recents.json";
  // Creates the document on first use, so the paths it returns pass the existence check of
  // recent_files. The data folder itself is not created here.
  std::string doc(int i) const {
    std::string path = dir / ("doc" + std::to_string(i) + ".odt");
    if (!std::filesystem::exists(path)) write_file(path, "x");
    return path;
  }
};

TEST(RecentsList, FileTextsReadAndWritten) {
  // Parsing is all or nothing: in ["/a", 2] the number discards "/a" as well, and so does text
  // after the closing bracket.
  struct Case {
    const char* text;
    List list;
  } cases[] = {
      {"[\"/a\", \"/b\"]", {"/a", "/b"}},
      {" \t\r\n[]\n ", {}},
      {"{\"a\": 1}", {}},
      {"[\"/a\", 2]", {}},
      {"[\"/a\"] x", {}},
      {"[\"/a\"", {}},
      {"\"/a\"", {}},
      {"", {}},
      {"[\"caf\xC3\xA9\"]", {"caf\xC3\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_list(c.text), c.list) << c.text;
  EXPECT_EQ(dump_list({}), "[]");
  EXPECT_EQ(dump_list({"/a", "/b \"q\"", "/é"}), "[\n  \"/a\",\n  \"/b \\\"q\\\"\",\n  \"/é\"\n]");
}

TEST(RecentsList, AddingRules) {
  List list;
  for (int i = 1; i <= 20; ++i) list.push_back("/p" + std::to_string(i));
  List moved = list;
  // Moving "/p5" to the front shifts "/p1" to "/p4" down by one, to indexes 1 to 4, and leaves
  // "/p6" at index 5.
  add_to_list(moved, "/p5");
  EXPECT_EQ(moved.size(), 20u);
  EXPECT_EQ(moved[0], "/p5");
  EXPECT_EQ(moved[4], "/p4");
  EXPECT_EQ(moved[5], "/p6");
  List grown = list;
  // The list would reach 21 entries, so "/p20" falls off and "/p19" becomes the last.
  add_to_list(grown, "/new");
  EXPECT_EQ(grown.size(), 20u);
  EXPECT_EQ(grown.front(), "/new");
  EXPECT_EQ(grown.back(), "/p19");

  // The names of the private temporary folder: the usual one and this user's own.
  const std::string own = "/tmp/UlvoOffice-" + std::to_string(::geteuid()) + "/Sans titre 1.docx";
  const std::string other = "/tmp/UlvoOffice-" + std::to_string(::geteuid() + 1) + "/Sans titre 1.docx";
  for (const std::string p : {"/tmp/UlvoOffice/Sans titre.odt", "/home/u/UlvoOffice/x.odt",
                              "/run/user/1000/UlvoOffice/Sans titre 2.xlsx", own.c_str()})
    EXPECT_TRUE(is_untitled_path(p)) << p;
  // The folder name must match whole and in the same case, and another user's number does not
  // count. A file named "UlvoOffice.odt" or a relative path starting with the folder is not
  // matched either.
  for (const std::string p : {"/home/u/UlvoOffice.odt", "UlvoOffice/x", "/tmp/ulvooffice/x", "/a/UlvoOffices/x",
                              other.c_str(), "/tmp/UlvoOffice-/x"})
    EXPECT_FALSE(is_untitled_path(p)) << p;
}

TEST(RecentFiles, WithoutAddNothingIsWritten) {
  Fixture f;
  auto list = recent_files(f.data, std::nullopt);
  ASSERT_TRUE(list) << list.error();
  EXPECT_TRUE(list->empty());
  EXPECT_FALSE(std::filesystem::exists(f.data));

  // A long hand-written list is answered whole (less the missing paths).
  std::filesystem::create_directories(f.data);
  List written;
  for (int i = 0; i < 25; ++i) written.push_back(f.doc(i));
  // The file now holds 26 paths, 25 of them present. The limit of 20 applies only when adding, so
  // all 25 are answered.
  written.insert(written.begin() + 3, f.dir / "gone.odt");
  write_file(f.file, dump_list(written));
  auto answered = recent_files(f.data, std::nullopt);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->size(), 25u);
  EXPECT_EQ(read_file(f.file), dump_list(written));

  // The next addition keeps the new path and the first 19 of the file.
  auto added = recent_files(f.data, f.doc(99));
  ASSERT_TRUE(added) << added.error();
  List expected{f.doc(99)};
  // The 19 kept entries include gone.odt, at index 3 of the file: the cut counts stored paths,
  // whether or not they exist.
  expected.insert(expected.end(), written.begin(), written.begin() + 19);
  EXPECT_EQ(parse_list(read_file(f.file)), expected);
}

TEST(RecentFiles, AddingStoresAndAnswersExistingPaths) {
  Fixture f;
  auto first = recent_files(f.data, f.doc(1));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, List{f.doc(1)});
  EXPECT_EQ(read_file(f.file), "[\n  \"" + f.doc(1) + "\"\n]");

  // A missing path is stored first but not answered; an empty text likewise.
  auto missing = recent_files(f.data, f.dir / "absent.odt");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, List{f.doc(1)});
  ASSERT_TRUE(recent_files(f.data, std::string()));
  EXPECT_EQ(parse_list(read_file(f.file)), (List{"", f.dir / "absent.odt", f.doc(1)}));

  // A folder counts as present; a broken link does not.
  std::filesystem::create_directory(f.dir / "folder");
  std::filesystem::create_symlink(f.dir / "nowhere", f.dir / "broken");
  // The existence check follows links, so this one is stored but, with its target missing, not
  // answered.
  ASSERT_TRUE(recent_files(f.data, f.dir / "broken"));
  auto last = recent_files(f.data, f.dir / "folder");
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, (List{f.dir / "folder", f.doc(1)}));
}

TEST(RecentFiles, UntitledDocumentsAndBadFiles) {
  Fixture f;
  std::filesystem::create_directories(f.data);
  write_file(f.file, "{\"not\": \"a list\"}");
  // An untitled path takes the read-only branch, so even an unusable file keeps its text. The next
  // real addition treats that file as an empty list and replaces it.
  auto untitled = recent_files(f.data, "/tmp/UlvoOffice/Sans titre 1.odt");
  ASSERT_TRUE(untitled);
  EXPECT_TRUE(untitled->empty());
  EXPECT_EQ(read_file(f.file), "{\"not\": \"a list\"}");

  auto replaced = recent_files(f.data, f.doc(1));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(parse_list(read_file(f.file)), List{f.doc(1)});

  // The explicit length keeps the NUL inside the string. The refusal comes before any file access,
  // and the stored list is unchanged.
  auto nul = recent_files(f.data, std::string("/a\0b", 4));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "chemin invalide : octet nul");
  EXPECT_EQ(parse_list(read_file(f.file)), List{f.doc(1)});
}

TEST(RecentFiles, DataFolderThatCannotBeMade) {
  Fixture f;
  // A regular file stands where a parent folder is needed, so creating the data folder must fail.
  write_file(f.dir / "plain", "x");
  auto r = recent_files(f.dir / "plain/data", f.doc(1));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST(RecentFiles, ProcessesAddingAtOnceLoseNothing) {
  Fixture f;
  const std::string probe = ulvo::testing::program_from_env("ULVO_RECENTS_PROBE");
  // Keep processes * each at or below max_entries: beyond 20, paths dropped by the limit would
  // look like lost updates.
  const int processes = 4, each = 5;  // 20 paths: all fit in the list
  std::vector<Child> children;
  for (int p = 0; p < processes; ++p) {
    SpawnOptions options;
    // The prefixes p0 to p3 give paths from p0-1 to p3-5, all different. The children are all
    // started before the first wait, so that their additions can overlap.
    options.argv = {probe, f.data, f.dir / ("p" + std::to_string(p)), std::to_string(each)};
    auto child = spawn(options);
    ASSERT_TRUE(child) << child.error();
    children.push_back(std::move(*child));
  }
  for (auto& c : children) EXPECT_TRUE(c.wait().success());
  // The file is read directly, since the probe's paths name nothing on disk and recent_files would
  // leave them out.
  auto stored = parse_list(read_file(f.file));
  std::set<std::string> unique(stored.begin(), stored.end());
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(processes * each));
  EXPECT_EQ(stored.size(), unique.size());
}

}  // namespace
}  // namespace ulvo::recents
