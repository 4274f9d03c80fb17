/*
 * Tests opening, reading and writing PDF files on real files in scratch folders, including
 * refusals, permissions, links and competing writers. Many cases call the functions in this
 * process; those that need another user, a kill or another environment run a helper program and
 * compare the "ok" or "error" line it prints. Some tests give files to another owner and assert
 * that this worked, so they need the privilege to do so, in practice root.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/backend/pdf/pdf_files.hpp"
#include "app/backend/pdf/tests/test_files.hpp"
#include "common/sys_error.hpp"

namespace ulvo::pdf {
namespace {

using ulvo::testing::mode_of;
using ulvo::testing::read_file;
using ulvo::testing::ScratchDir;
using ulvo::testing::write_file;

// Begins with "%PDF-", the only part of the content that pdf_open and pdf_write look at; the size
// checks use its length.
const std::string kPdf = "%PDF-1.7\n1 0 obj << >> endobj\n%%EOF\n";

// A source of ids for pdf_open whose value also tells how many were drawn, so a test can show that
// a refusal drew none. The first id is 1. The callable holds a pointer to the counter, which must
// outlive it.
struct Counter {
  std::atomic<std::uint64_t> next{0};
  std::function<std::uint64_t()> draw() {
    return [this] { return ++next; };
  }
};

// The helper is found through an environment variable, which must be set for the tests that start
// other processes.
std::string probe() { return ulvo::testing::program_from_env("ULVO_PDF_PROBE"); }

// --- pdf_open ---

TEST(PdfOpen, DescribesAPdfFileWithoutEngine) {
  ScratchDir dir;
  write_file(dir / "Plan.pdf", kPdf, 0644);
  Counter ids;
  auto info = pdf_open(dir / "Plan.pdf", ids.draw());
  ASSERT_TRUE(info) << info.error();
  nlohmann::json expected = {{"doc", 1},          {"path", dir / "Plan.pdf"}, {"type", "pdf"},
                             {"parts", 0},        {"part", 0},                {"part_names", nlohmann::json::array()},
                             {"width", 0},        {"height", 0},              {"read_only", false},
                             {"locked_by", nullptr}, {"size", kPdf.size()}};
  // The whole object is compared, so a field added, lost or renamed in the answer fails here too.
  EXPECT_EQ(*info, expected);
  auto again = pdf_open(dir / "Plan.pdf", ids.draw());
  ASSERT_TRUE(again);
  // Opening the same file twice gives two documents, each with its own id.
  EXPECT_EQ((*again)["doc"], 2);
}

TEST(PdfOpen, LooksAtTheContentNotTheName) {
  ScratchDir dir;
  // The window is 1024 bytes and the signature takes 5. After 1019 spaces it ends exactly at byte
  // 1024 and is found; after 1020 its last byte falls outside. A file of 4 bytes cannot hold it at
  // all.
  struct Case {
    std::string name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"texte.txt", "%PDF-1.4 rest", true},
      {"late.pdf", std::string(1019, ' ') + "%PDF-1.4" + std::string(100, ' '), true},
      {"too-late.pdf", std::string(1020, ' ') + "%PDF-1.4", false},
      {"four.pdf", "%PDF", false},
      {"empty.pdf", "", false},
      {"bom.pdf", "\xEF\xBB\xBFhello", false},
  };
  Counter ids;
  for (const auto& c : cases) {
    write_file(dir / c.name, c.bytes);
    auto info = pdf_open(dir / c.name, ids.draw());
    if (c.accepted) {
      ASSERT_TRUE(info) << c.name << ": " << info.error();
      EXPECT_EQ((*info)["type"], "pdf");
    } else {
      ASSERT_FALSE(info) << c.name;
      EXPECT_EQ(info.error(), "ce fichier n'est pas un document PDF") << c.name;
    }
  }
  // Two of the six cases are accepted, so the counter must stand at 2.
  EXPECT_EQ(ids.next, 2u) << "a refused file draws no id";
}

TEST(PdfOpen, ReadOnlyMeansNoWriteBitForAnyone) {
  ScratchDir dir;
  // 0420 and 0402 let only the group or only the others write, and either bit is enough for the
  // file not to count as read-only.
  struct Case {
    mode_t mode;
    bool read_only;
  } cases[] = {{0444, true}, {0644, false}, {0400, true}, {0420, false}, {0402, false}};
  Counter ids;
  for (const auto& c : cases) {
    write_file(dir / "f.pdf", kPdf, c.mode);
    auto info = pdf_open(dir / "f.pdf", ids.draw());
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ((*info)["read_only"], c.read_only) << std::oct << c.mode;
  }
  // Whose file it is does not matter.
  write_file(dir / "theirs.pdf", kPdf, 0644);
  ASSERT_EQ(::chown((dir / "theirs.pdf").c_str(), 65534, 65534), 0);
  // 0644 still holds the owner's write bit, so the answer stays false although the owner is now
  // someone else.
  EXPECT_EQ((*pdf_open(dir / "theirs.pdf", ids.draw()))["read_only"], false);
}

TEST(PdfOpen, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ScratchDir dir;
  Counter ids;
  // Nobody writes to this pipe, so a blocking open for reading would wait without end and hang the
  // test.
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0644), 0);
  // stat looks through the link, so it is the device behind it that gets refused, not the link as
  // such.
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.pdf").c_str()), 0);
  std::filesystem::create_directory(dir / "folder.pdf");
  for (const char* name : {"pipe.pdf", "zero.pdf", "folder.pdf"}) {
    auto info = pdf_open(dir / name, ids.draw());
    ASSERT_FALSE(info) << name;
    EXPECT_EQ(info.error(), (dir / name) + " n'est pas un fichier");
  }
  auto missing = pdf_open(dir / "missing.pdf", ids.draw());
  ASSERT_FALSE(missing);
  // The expected text comes from the same file_error as the code uses, so this pins the errno and
  // the path rather than the wording.
  EXPECT_EQ(missing.error(), file_error(dir / "missing.pdf", ENOENT));
  // The length is given because a plain literal would be cut at its NUL: 7 counts the "a", the NUL
  // and "b.pdf".
  auto nul = pdf_open(std::string("a\0b.pdf", 7), ids.draw());
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "chemin invalide : octet nul");
  EXPECT_EQ(ids.next, 0u);
}

TEST(PdfOpen, FollowsSymbolicLinksAndKeepsTheLinkPath) {
  ScratchDir dir;
  write_file(dir / "real.pdf", kPdf, 0444);
  ASSERT_EQ(::symlink((dir / "real.pdf").c_str(), (dir / "link.txt").c_str()), 0);
  Counter ids;
  auto info = pdf_open(dir / "link.txt", ids.draw());
  ASSERT_TRUE(info) << info.error();
  // The path comes back as it was asked for, while the mode and the size below are those of the
  // file the link leads to.
  EXPECT_EQ((*info)["path"], dir / "link.txt");
  EXPECT_EQ((*info)["read_only"], true);
  EXPECT_EQ((*info)["size"], kPdf.size());
}

// --- pdf_read ---

TEST(PdfRead, ReadsOnlyPdfNamesWholeAndUnchanged) {
  ScratchDir dir;
  std::string big = "%PDF-1.5\n";
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  for (int i = 0; i < 3 * 1024 * 1024; ++i) big += static_cast<char>(gen());
  write_file(dir / "big.PDF", big);
  auto bytes = pdf_read(dir / "big.PDF");
  ASSERT_TRUE(bytes) << bytes.error();
  // The strings are compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of
  // binary data.
  EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == big);

  write_file(dir / "empty.pdf", "");
  // With a reported size of zero, only the spare byte of the buffer lets the loop ask for data and
  // meet the end of the file.
  EXPECT_TRUE(pdf_read(dir / "empty.pdf")->empty());
  write_file(dir / "not-a-pdf-inside.pdf", "plain text");
  // pdf_read judges the name alone, so content without a signature is handed over as it is.
  auto text = *pdf_read(dir / "not-a-pdf-inside.pdf");
  EXPECT_EQ(std::string(text.begin(), text.end()), "plain text");

  // None of these files exists. The name is refused before the file system is asked, otherwise the
  // error would be about a missing file.
  for (const char* name : {"x.pdfx", "noext", ".pdf", "x.txt"}) {
    auto r = pdf_read(dir / name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "seuls les fichiers PDF sont lus") << name;
  }
}

TEST(PdfRead, FailuresNameThePath) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "folder.pdf");
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.pdf").c_str()), 0);
  EXPECT_EQ(pdf_read(dir / "missing.pdf").error(), file_error(dir / "missing.pdf", ENOENT));
  // A folder gives the system's EISDIR text here, whereas pdf_open answers that it is not a file.
  EXPECT_EQ(pdf_read(dir / "folder.pdf").error(), file_error(dir / "folder.pdf", EISDIR));
  EXPECT_EQ(pdf_read(dir / "pipe.pdf").error(), (dir / "pipe.pdf") + " n'est pas un fichier");
  EXPECT_EQ(pdf_read(dir / "zero.pdf").error(), (dir / "zero.pdf") + " n'est pas un fichier");
}

// --- pdf_write ---

Result<std::string> write_with(const std::string& body, const Headers& headers) { return pdf_write(body, headers); }

TEST(PdfWrite, TargetFromTheDecodedPathHeader) {
  ScratchDir dir;
  std::string encoded;
  // Slashes are sent as %2F to show that separators are decoded as well; the other characters go
  // through unchanged.
  for (char c : dir.path.string()) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
  // "X-Path" must be found under "x-path"; %20 becomes a space while "+" stays a plus sign, unlike
  // in form encoding.
  auto written = write_with(kPdf, {{"X-Path", encoded + "%2FRapport%20final+1.pdf"}});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, dir / "Rapport final+1.pdf");
  EXPECT_EQ(read_file(*written), kPdf);

  // "x-path" decides when both are there.
  auto both = write_with(kPdf, {{"x-temp", "copie.pdf"}, {"x-path", dir / "both.pdf"}});
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, dir / "both.pdf");
}

TEST(PdfWrite, RefusalsBeforeAnythingIsWritten) {
  ScratchDir dir;
  // Each refusal is tied to its own text. The accented name is sent as raw bytes outside visible
  // ASCII, so its header counts as absent. A byte order mark or a space before the signature would
  // pass pdf_open but is refused on writing. The NUL appears only once %00 has been decoded, so it
  // has to be caught after that step.
  struct Case {
    const char* what;
    std::optional<std::string> body;
    Headers headers;
    std::string error;
  } cases[] = {
      {"json body", std::nullopt, {{"x-path", dir / "a.pdf"}}, "contenu attendu en octets"},
      {"no header", kPdf, {}, "en-tête x-path manquant"},
      {"unusable header", kPdf, {{"x-path", dir / "caf\xC3\xA9.pdf"}}, "en-tête x-path manquant"},
      {"not a pdf name", kPdf, {{"x-path", dir / "plan.pdf.txt"}}, "seuls des documents PDF sont enregistrés"},
      {"bom first", "\xEF\xBB\xBF" + kPdf, {{"x-path", dir / "a.pdf"}}, "seuls des documents PDF sont enregistrés"},
      {"space first", " " + kPdf, {{"x-path", dir / "a.pdf"}}, "seuls des documents PDF sont enregistrés"},
      {"short body", std::string("%PDF"), {{"x-path", dir / "a.pdf"}}, "seuls des documents PDF sont enregistrés"},
      {"nul in path", kPdf, {{"x-path", dir / "a%00.pdf"}}, "chemin invalide : octet nul"},
  };
  for (const auto& c : cases) {
    auto r = c.body ? pdf_write(std::string_view(*c.body), c.headers) : pdf_write(std::nullopt, c.headers);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  // Every refusal comes before write_atomic, so neither a target nor a temporary file may have
  // appeared.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(PdfWrite, PermissionsOfTheOldFileOrOfTheUmask) {
  ScratchDir dir;
  write_file(dir / "private.pdf", "%PDF-old", 0600);
  ASSERT_TRUE(write_with(kPdf, {{"x-path", dir / "private.pdf"}}));
  // The replacement is a new file, so 0600 must be carried over from the old one; otherwise
  // private content could become readable by others.
  EXPECT_EQ(mode_of(dir / "private.pdf"), 0600);
  EXPECT_EQ(read_file(dir / "private.pdf"), kPdf);

  // The umask belongs to the whole process, so it is put back right after the call, before an
  // assertion can leave the test. 0666 less 027 gives 0640.
  mode_t old_mask = ::umask(027);
  auto fresh = write_with(kPdf, {{"x-path", dir / "fresh.pdf"}});
  ::umask(old_mask);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(mode_of(dir / "fresh.pdf"), 0640);
  // Nothing but the two files: no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

TEST(PdfWrite, SymbolicLinkTargetBecomesARegularFile) {
  ScratchDir dir;
  write_file(dir / "pointee.pdf", "%PDF-pointee", 0604);
  ASSERT_EQ(::symlink((dir / "pointee.pdf").c_str(), (dir / "link.pdf").c_str()), 0);
  // The rename puts the new file in place of the link itself, so the pointee keeps its bytes. The
  // permission bits are still read through the link: 0604 comes from the pointee and is an
  // unlikely result of the umask.
  ASSERT_TRUE(write_with(kPdf, {{"x-path", dir / "link.pdf"}}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.pdf"));
  EXPECT_EQ(read_file(dir / "link.pdf"), kPdf);
  EXPECT_EQ(mode_of(dir / "link.pdf"), 0604);
  EXPECT_EQ(read_file(dir / "pointee.pdf"), "%PDF-pointee");
}

TEST(PdfWrite, RelativeTargetGoesToTheCurrentFolder) {
  ScratchDir dir;
  auto before = std::filesystem::current_path();
  // The current folder is shared by the whole process, so it is restored before the assertions,
  // which may end the test early.
  std::filesystem::current_path(dir.path);
  auto r = write_with(kPdf, {{"x-path", "out.pdf"}});
  std::filesystem::current_path(before);
  ASSERT_TRUE(r) << r.error();
  // The answer is the target as it was given, not made absolute.
  EXPECT_EQ(*r, "out.pdf");
  EXPECT_EQ(read_file(dir / "out.pdf"), kPdf);
}

TEST(PdfWrite, TempCopyGoesToANewPrivatePrintFolder) {
  std::vector<std::string> folders;
  // The decoded colon becomes "_". Of "../../etc/passwd" only "passwd" is left, which has no pdf
  // extension, so the fallback name serves. An empty value is still a usable header and also asks
  // for a copy. An extension in capitals is accepted and kept.
  struct Case {
    std::string header;
    std::string name;
  } cases[] = {{"Facture%3A%20mars.pdf", "Facture_ mars.pdf"},
               {"..%2F..%2Fetc%2Fpasswd", "Document.pdf"},
               {"", "Document.pdf"},
               {"Plan.PDF", "Plan.PDF"}};
  for (const auto& c : cases) {
    auto r = write_with(kPdf, {{"x-temp", c.header}});
    ASSERT_TRUE(r) << r.error();
    std::filesystem::path path(*r);
    EXPECT_EQ(path.filename(), c.name);
    auto folder = path.parent_path();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(folder.filename().string().rfind("impression-", 0), 0u) << *r;
    EXPECT_EQ(folder.parent_path().filename(), "UlvoOffice");
    EXPECT_EQ(mode_of(folder.string()), 0700);
    EXPECT_EQ(mode_of(folder.parent_path().string()), 0700);
    EXPECT_EQ(read_file(*r), kPdf);
    for (const auto& f : folders) EXPECT_NE(f, folder.string()) << "each copy has a folder of its own";
    folders.push_back(folder.string());
  }
  // Removed only after the loop, so that all the copies exist together and a folder used twice
  // would show; the program itself leaves them in place.
  for (const auto& f : folders) std::filesystem::remove_all(f);
}

TEST(PdfWrite, ConcurrentWritesOfOneTargetNeverMix) {
  ScratchDir dir;
  const std::string target = dir / "shared.pdf";
  // The bodies differ in letter and in length, so a mixture, or the short one written over the
  // start of the long one, would equal neither.
  const std::string a = "%PDF-" + std::string(1 << 20, 'a');
  const std::string b = "%PDF-" + std::string(1 << 19, 'b');
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& body) {
    for (int i = 0; i < 20; ++i)
      if (!write_with(body, {{"x-path", target}})) ++failures;
  };
  // Each thread has its own copy of the body, but target and failures are shared by reference, so
  // both threads must be joined before these go out of scope.
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  EXPECT_EQ(failures, 0);
  std::string result = read_file(target);
  // Which writer finishes last is left open; the file only has to be one body whole.
  EXPECT_TRUE(result == a || result == b);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// --- in other processes: another user, a killed writer, another temporary folder ---

TEST(PdfFilesAsAnotherUser, RefusedPermissionsGiveClearTexts) {
  ScratchDir dir;
  // Others may enter this folder but not write in it, so the refusals below come from the
  // permissions of the file or, for the write, from those of the folder.
  std::filesystem::permissions(dir.path, std::filesystem::perms(0755));
  write_file(dir / "secret.pdf", kPdf, 0600);
  write_file(dir / "theirs.pdf", kPdf, 0644);

  auto open = ulvo::testing::run_as_nobody({probe(), "open", dir / "secret.pdf"});
  // stat needs no read permission on the file itself, so pdf_open gets as far as open and answers
  // the system's text without the path. pdf_read, just below, does name the path.
  EXPECT_EQ(open.out, "error " + errno_text(EACCES) + "\n") << open.err;
  auto read = ulvo::testing::run_as_nobody({probe(), "read", dir / "secret.pdf"});
  EXPECT_EQ(read.out, "error " + file_error(dir / "secret.pdf", EACCES) + "\n") << read.err;

  // A folder the writer may not write to: the error names the target, nothing is left.
  auto write = ulvo::testing::run_as_nobody({probe(), "write", dir / "theirs.pdf", "100", "z"});
  // Only the start is compared, up to the colon after the path; the reason that follows is left
  // free.
  EXPECT_EQ(write.out.rfind("error " + (dir / "theirs.pdf") + " : ", 0), 0u) << write.out << write.err;
  EXPECT_EQ(read_file(dir / "theirs.pdf"), kPdf);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

TEST(PdfWriteCrash, KilledWriterLeavesTheOldOrTheNewFile) {
  ScratchDir dir;
  const std::string target = dir / "big.pdf";
  // Old and new content differ in both letter and length (about 5 MiB against 24 MiB), so a partly
  // written file can equal neither of them.
  const std::size_t new_size = 24u << 20;
  const std::string old_bytes = "%PDF-" + std::string(5u << 20, 'o');
  const std::string new_bytes = "%PDF-" + std::string(new_size, 'n');
  std::random_device seed_source;
  // The seed changes from run to run and is shown in the messages, so that the same random
  // sequence can be drawn again.
  unsigned seed = seed_source();
  std::mt19937 gen(seed);
  // One write left to finish shows how long a write lasts; the kills are spread over that
  // span and a little beyond, so that they land before, during and after the rename.
  auto started = std::chrono::steady_clock::now();
  // This also proves that the helper works when left alone; without it, a helper that failed at
  // once would look like a writer killed early, with the old file intact each time.
  ASSERT_EQ(ulvo::testing::run({probe(), "write", target, std::to_string(new_size), "n"}).out, "ok " + target + "\n");
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  // The upper end is a quarter above the measured span: for 40000 microseconds the delays run from
  // 0 to 50000.
  std::uniform_int_distribution<long> delay_us(0, span.count() * 5 / 4);
  int old_seen = 0, new_seen = 0;
  for (int trial = 0; trial < 24; ++trial) {
    // Each trial starts from the old content and from mode 0640, whatever the trial before has
    // left.
    write_file(target, old_bytes, 0640);
    SpawnOptions options;
    options.argv = {probe(), "write", target, std::to_string(new_size), "n"};
    auto child = spawn(options);
    ASSERT_TRUE(child) << child.error();
    // A random point of the write; this is where the kill lands, not a time limit.
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(gen)));
    // SIGKILL cannot be caught, so the writer has no chance to tidy up. Waiting for the child
    // makes sure it is gone before the target is read.
    child->kill(SIGKILL);
    child->wait();
    std::string now = read_file(target);
    bool is_old = now == old_bytes, is_new = now == new_bytes;
    ASSERT_TRUE(is_old || is_new) << "trial " << trial << " (seed " << seed << "): " << now.size() << " bytes";
    (is_old ? old_seen : new_seen)++;
    // The mode must hold whichever file is found, so the new one needs its bits before it takes
    // the target's name.
    EXPECT_EQ(mode_of(target), 0640) << "trial " << trial;
    // A killed writer may leave its temporary file; it never takes the target's name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      if (entry.path() != target) std::filesystem::remove(entry.path());
  }
  // The counts are printed and not checked, as they depend on the timing of the machine.
  std::printf("killed writers: %d left the old file, %d the new one (seed %u)\n", old_seen, new_seen, seed);
}

TEST(PdfWriteTempFolder, UsedOnlyWhenItIsTheUsersOwnRealFolder) {
  ScratchDir tmp;
  std::filesystem::create_directory(tmp / "elsewhere");
  auto env = current_environment();
  // The changed environment is passed to the helper only; this process keeps its own. TMPDIR
  // brings the temporary folder into the scratch folder, where the test can prepare it.
  env_set(env, "TMPDIR", tmp.path.string());
  env_remove(env, "XDG_RUNTIME_DIR");
  // The name expected as a fallback: the usual one followed by the number of the effective user.
  const std::string own = tmp / ("UlvoOffice-" + std::to_string(::geteuid()));
  auto write_temp = [&] {
    return ulvo::testing::run({probe(), "write-temp", "copie.pdf"}, env);
  };

  // A link, or another user's folder, under the usual name: this user's own folder serves.
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "UlvoOffice").c_str()), 0);
  auto linked = write_temp();
  EXPECT_EQ(linked.out.rfind("ok " + own + "/impression-", 0), 0u) << linked.out;
  // An empty folder behind the link shows that nothing was written through it.
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "elsewhere"));
  std::filesystem::remove(tmp / "UlvoOffice");

  std::filesystem::create_directory(tmp / "UlvoOffice");
  ASSERT_EQ(::chown((tmp / "UlvoOffice").c_str(), 65534, 65534), 0);
  // The user's own folder from the step before still stands, so this run also shows that an
  // existing one is used again.
  auto foreign = write_temp();
  EXPECT_EQ(foreign.out.rfind("ok " + own + "/impression-", 0), 0u) << foreign.out;
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "UlvoOffice"));

  // That one taken too: refused, naming the usual folder.
  std::filesystem::remove_all(own);
  std::filesystem::create_directory(own);
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  // Both names are blocked now: the usual folder and the fallback each belong to another user.
  auto refused = write_temp();
  EXPECT_EQ(refused.out.rfind("error ", 0), 0u) << refused.out;
  EXPECT_NE(refused.out.find(tmp / "UlvoOffice"), std::string::npos) << refused.out;
  std::filesystem::remove(tmp / "UlvoOffice");

  // With the usual name free again it is preferred, although the fallback still stands under its
  // other owner.
  auto fresh = write_temp();
  ASSERT_EQ(fresh.out.rfind("ok " + (tmp / "UlvoOffice") + "/impression-", 0), 0u) << fresh.out;
  EXPECT_EQ(mode_of(tmp / "UlvoOffice"), 0700);
}

}  // namespace
}  // namespace ulvo::pdf
