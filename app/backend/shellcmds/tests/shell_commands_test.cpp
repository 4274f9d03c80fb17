/*
 * Checks the window's backend commands without a window: the interface log line, the link filter
 * in front of xdg-open, the sharing out of files among the application kinds, and the copying of
 * blank documents. Pure rules are checked with tables. Commands that start programs meet either a
 * lambda that notes the launch or a small script, written into a temporary folder, that records
 * its arguments. Log output is caught in a pipe and read back once the call has returned. The test
 * of the built templates needs ULVO_TEMPLATES in the environment.
 */
#include "app/backend/shellcmds/shell_commands.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "app/backend/instance/tests/support.hpp"
#include "app/backend/launcher/launcher.hpp"
#include "common/private_temp.hpp"

using namespace ulvo;
using namespace ulvo::shellcmds;
using apps::AppKind;
using ulvo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Repeats whole byte sequences, so repeat("é", 2000) has 2000 characters but 4000 bytes. The
// tables rely on that difference.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Reads what is waiting in a pipe without blocking.
std::string drain(int fd) {
  std::string text;
  // The loop ends when read returns 0 or -1. The tests still hold the write end when they drain,
  // so an empty pipe never reports its end; only O_NONBLOCK, set in Pipe, makes read return -1
  // here instead of waiting forever.
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Both ends are owned by UniqueFd and close with the object. O_NONBLOCK applies to both, so a
// write into a full pipe would fail rather than hang the test.
struct Pipe {
  UniqueFd read, write;
  Pipe() {
    int fds[2];
    ::pipe2(fds, O_CLOEXEC | O_NONBLOCK);
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
  }
};

}  // namespace

TEST(UiLog, LineCutAtTwoThousandCharacters) {
  struct Case {
    std::string message;
    std::string kept;
  };
  // The limit counts characters, not bytes: 2001 "é" are 4002 bytes and keep 4000, 2001 "😀" are
  // 8004 bytes and keep 8000. No sequence is split, and a line break inside the message passes
  // unchanged.
  const Case cases[] = {
      {std::string(2500, 'a'), std::string(2000, 'a')},
      {repeat("é", 2000), repeat("é", 2000)},  // 4000 bytes, whole
      {repeat("é", 2001), repeat("é", 2000)},
      {repeat("😀", 2001), repeat("😀", 2000)},
      {"", ""},
      {"deux\nlignes", "deux\nlignes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_line(1700000000, "UlvoWriter", c.message), "[1700000000] UlvoWriter : " + c.kept + "\n")
        << c.message.substr(0, 20);
  }
}

TEST(UiLog, WritesStandardErrorAndTheLogFile) {
  TempDir dir;
  Pipe err;
  auto data = dir.path / "a" / "b";  // made on the way
  // This call leaves the descriptor at its default, so the pipe receives only the second line.
  ui_log(data, AppKind::sheet, "première");
  ui_log(data, AppKind::sheet, "seconde", err.write.get());
  auto echoed = drain(err.read.get());
  ASSERT_TRUE(echoed.starts_with("interface : [")) << echoed;
  EXPECT_TRUE(echoed.ends_with("] UlvoSheet : seconde\n")) << echoed;

  auto log = ulvo::testing::read_file(data / "interface.log");
  auto first = log.find("] UlvoSheet : première\n");
  auto second = log.find("] UlvoSheet : seconde\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_GT(second, first);
  // "interface : " is 12 bytes long, so substr(12) leaves the bare log line. It must equal
  // everything after the first line of the file, time included, which also shows that the second
  // call appended exactly one line.
  EXPECT_EQ(log.substr(log.find('\n') + 1), echoed.substr(12));
  EXPECT_EQ(log[0], '[');
}

TEST(UiLog, UnwritableDataFolderStillEchoes) {
  TempDir dir;
  // A plain file stands where a parent folder is needed. Creating "data" under it fails even for
  // root, which removing permissions would not guarantee.
  ulvo::testing::write_file(dir.path / "file", "x");
  Pipe err;
  ui_log(dir.path / "file" / "data", AppKind::office, "message", err.write.get());
  EXPECT_TRUE(drain(err.read.get()).ends_with("] UlvoOffice : message\n"));
}

TEST(OpenUrl, OnlyWebAndMailLinksWithoutControlCharacters) {
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"https://exemple.fr/a?b=c", true},
      {"HTTP://EXEMPLE.FR", true},
      {"MailTo:a@b.fr", true},
      {"mailto:", true},
      {"http://", true},
      {"https://exemple.fr/é", true},
      {"ftp://exemple.fr", false},
      {"file:///etc/passwd", false},
      {"http:/", false},
      {"", false},
      {"javascript:alert(1)", false},
      {" https://exemple.fr", false},
      {"https://exemple.fr/\ta", false},
      {"https://exemple.fr/\na", false},
      {"https://exemple.fr/\x7f", false},
      {"https://exemple.fr/\xc2\x85", false},  // U+0085
      {"https://exemple.fr/\xc2\x9f", false},
      {"https://exemple.fr/\xc2\xa0", true},  // U+00A0 is no control character
      {std::string("https://exemple.fr/\0a", 21), false},
  };
  for (const auto& c : cases) {
    auto checked = check_url(c.url);
    EXPECT_EQ(checked.ok(), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_EQ(checked.error(), "lien non pris en charge : " + c.url);
    }
  }
}

TEST(RouteFiles, EachWindowKeepsItsKindAndHandsOnTheRest) {
  // For the writer, "b.odt" stays, and so does "f", which has no extension to choose another kind
  // by. "a.ods" and "d.ods" share one group although other files lie between them.
  const std::vector<std::string> files = {"a.ods", "b.odt", "c.odp", "d.ods", "e.pdf", "f"};
  auto writer = route(AppKind::writer, files);
  EXPECT_EQ(writer.retained, (std::vector<std::string>{"b.odt", "f"}));
  ASSERT_EQ(writer.groups.size(), 3u);
  EXPECT_EQ(writer.groups[0].first, AppKind::sheet);
  EXPECT_EQ(writer.groups[0].second, (std::vector<std::string>{"a.ods", "d.ods"}));
  EXPECT_EQ(writer.groups[1].first, AppKind::present);
  EXPECT_EQ(writer.groups[2].first, AppKind::pdf);

  auto office = route(AppKind::office, files);
  EXPECT_EQ(office.retained, files);
  EXPECT_TRUE(office.groups.empty());

  // The drawing window keeps PDF files that the writer window hands on. A path given twice is also
  // kept twice, in its place.
  auto draw = route(AppKind::draw, {"x.pdf", "y.odg", "x.pdf"});
  EXPECT_EQ(draw.retained, (std::vector<std::string>{"x.pdf", "y.odg", "x.pdf"}));
  EXPECT_TRUE(draw.groups.empty());
}

TEST(RouteFiles, TheFirstFailingLaunchStopsTheRest) {
  std::vector<std::pair<AppKind, apps::Launch>> launched;
  // The launch is noted before the answer is chosen, so a refused launch counts too: sheet and
  // present make two, and the missing third entry shows that the loop stopped.
  auto launcher = [&](AppKind kind, const apps::Launch& launch) -> Result<void> {
    launched.emplace_back(kind, launch);
    if (kind == AppKind::present) return fail("lancement impossible : refus");
    return {};
  };
  auto answer = route_files(AppKind::writer, {"a.ods", "b.odt", "c.odp", "d.pdf"}, launcher);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "lancement impossible : refus");
  ASSERT_EQ(launched.size(), 2u);  // sheet, then present; pdf never
  EXPECT_EQ(launched[0].second.files, std::vector<std::string>{"a.ods"});
  EXPECT_FALSE(launched[0].second.new_doc);

  launched.clear();
  // The length 6 keeps the null byte inside the string. The bad path comes second, so the empty
  // launch list proves that every path is checked before the first group starts.
  auto nul = route_files(AppKind::writer, {"a.ods", std::string("b\0.odp", 6)}, launcher);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "chemin invalide : octet nul");
  EXPECT_TRUE(launched.empty());  // refused before anything starts

  auto kept = route_files(AppKind::writer, {"a.ods", "b.odt"}, [&](AppKind kind, const apps::Launch& launch) {
    launched.emplace_back(kind, launch);
    return Result<void>();
  });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::vector<std::string>{"b.odt"});
  EXPECT_EQ(launched.size(), 1u);
}

TEST(NewDocument, TemplateByDocumentType) {
  EXPECT_EQ(*template_extension("text"), "docx");
  EXPECT_EQ(*template_extension("spreadsheet"), "xlsx");
  EXPECT_EQ(*template_extension("presentation"), "pptx");
  EXPECT_EQ(*template_extension("drawing"), "odg");
  // The type must match exactly: case, a trailing space or the extension itself is enough to be
  // refused.
  for (const char* other : {"Text", "docx", "", "writer", "text "}) {
    auto refused = template_extension(other);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string("type inconnu : ") + other);
  }
}

TEST(NewDocument, CopiesExclusivelyTakingTheNextFreeNumber) {
  TempDir dir;
  fs::create_directory(dir.path / "modeles");
  fs::create_directory(dir.path / "out");
  // 0640 is neither 0600 nor 0644, so finding it on the copy shows that the mode is taken from the
  // template.
  ulvo::testing::write_file(dir.path / "modeles" / "vierge.docx", "contenu", 0640);

  auto first = copy_template(dir.path / "modeles", "docx", dir.path / "out", 1234);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (dir.path / "out" / "Sans titre 1234.docx").string());
  EXPECT_EQ(ulvo::testing::read_file(*first), "contenu");
  EXPECT_EQ(ulvo::testing::mode_of(*first), 0640);

  // Same millisecond: the next number, never the file already there.
  auto second = copy_template(dir.path / "modeles", "docx", dir.path / "out", 1234);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (dir.path / "out" / "Sans titre 1235.docx").string());
  // A link planted under the next name is not followed.
  fs::create_symlink(dir.path / "victim", dir.path / "out" / "Sans titre 1236.docx");
  // The link's target does not exist, so a test that follows links would take 1236 for a free
  // name. Getting 1237 shows that the link itself counts as taken, and the absent "victim" that
  // nothing was written through it.
  auto third = copy_template(dir.path / "modeles", "docx", dir.path / "out", 1236);
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, (dir.path / "out" / "Sans titre 1237.docx").string());
  EXPECT_FALSE(fs::exists(dir.path / "victim"));

  // The error begins with the template's path, and a failed copy leaves no empty document under
  // the target name.
  auto missing = copy_template(dir.path / "modeles", "xlsx", dir.path / "out", 1);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with((dir.path / "modeles" / "vierge.xlsx").string() + " : ")) << missing.error();
  EXPECT_FALSE(fs::exists(dir.path / "out" / "Sans titre 1.xlsx"));
}

TEST(NewDocument, BuiltTemplatesGoToThePrivateFolder) {
  // ULVO_TEMPLATES points at the templates the build made.
  for (const char* kind : {"text", "spreadsheet", "presentation", "drawing"}) {
    auto made = new_document(kind);
    ASSERT_TRUE(made) << made.error();
    fs::path path = *made;
    auto folder = private_temp_dir();
    ASSERT_TRUE(folder);
    EXPECT_EQ(path.parent_path(), *folder);
    EXPECT_TRUE(path.filename().string().starts_with("Sans titre ")) << path;
    auto extension = *template_extension(kind);
    EXPECT_EQ(path.extension(), "." + extension);
    ASSERT_NE(std::getenv("ULVO_TEMPLATES"), nullptr);
    auto source = fs::path(std::getenv("ULVO_TEMPLATES")) / ("vierge." + extension);
    auto bytes = ulvo::testing::read_file(path);
    // Without a minimum size, two empty files would pass the comparison below.
    EXPECT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes, ulvo::testing::read_file(source));
    EXPECT_EQ(bytes.substr(0, 2), "PK");  // a zip package, as every one of them is
    // The private folder is not a TempDir, so the test removes its document itself.
    fs::remove(path);
  }
}

TEST(OpenUrl, AcceptedLinksGoToXdgOpenAsOneArgument) {
  TempDir dir;
  auto record = dir.path / "argv";
  // The script appends the argument count, then each argument on its own line. "1" followed by the
  // whole link shows that the space and "&" neither split it nor reached a shell. An address
  // containing "fail" makes it exit with 3.
  ulvo::testing::write_file(dir.path / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record.string() +
                          "'\ncase \"$1\" in *fail*) exit 3;; esac\nexit 0\n",
                      0755);
  // PATH holds only the test's folder, so the desktop's real xdg-open cannot be started by
  // accident.
  Environment env = {"PATH=" + dir.path.string()};

  ASSERT_TRUE(open_url("HTTPS://exemple.fr/a b?c=d&e", env));
  EXPECT_EQ(ulvo::testing::read_file(record), "1\nHTTPS://exemple.fr/a b?c=d&e\n");

  auto refused = open_url("file:///etc/passwd", env);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "lien non pris en charge : file:///etc/passwd");
  EXPECT_EQ(ulvo::testing::read_file(record), "1\nHTTPS://exemple.fr/a b?c=d&e\n");  // never run

  auto failed = open_url("mailto:fail@exemple.fr", env);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("ouverture impossible (")) << failed.error();
}

TEST(RouteFiles, GroupsStartTheirKindsProgramsUntilOneFails) {
  TempDir dir;
  // UlvoSheet lies beside the executable and is started under its own name with the files alone.
  // There is no such program for present, so the executable itself is started with "--app present"
  // before the file.
  auto exe = dir.path / "ulvooffice";
  ulvo::testing::write_recorder(exe, dir.path / "by-exe");
  ulvo::testing::write_recorder(dir.path / "UlvoSheet", dir.path / "by-sheet");
  ulvo::testing::write_recorder(dir.path / "UlvoDraw", dir.path / "by-draw", 0644);  // cannot be started
  auto launcher = [&](AppKind kind, const apps::Launch& launch) {
    return apps::launch_from(exe, dir.path / "data", kind, launch);
  };

  auto kept = route_files(AppKind::writer, {"/a.ods", "/b.odt", "/c.odp", "/d.ods"}, launcher);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(*kept, std::vector<std::string>{"/b.odt"});
  // The launched programs may still be running when route_files returns, so their records are
  // waited for.
  ASSERT_TRUE(ulvo::testing::eventually([&] { return fs::exists(dir.path / "by-sheet") && fs::exists(dir.path / "by-exe"); }));
  EXPECT_EQ(ulvo::testing::read_file(dir.path / "by-sheet"), "/a.ods\n/d.ods\n");
  EXPECT_EQ(ulvo::testing::read_file(dir.path / "by-exe"), "--app\npresent\n/c.odp\n");

  // The earlier record is removed so that a new one could only come from the PDF group. UlvoDraw
  // exists but is not executable: that is an error, not a reason to fall back on the executable.
  fs::remove(dir.path / "by-exe");
  auto failed = route_files(AppKind::writer, {"/e.odg", "/f.pdf"}, launcher);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("lancement impossible : ")) << failed.error();
  EXPECT_FALSE(fs::exists(dir.path / "by-exe"));  // the pdf group never started
}
