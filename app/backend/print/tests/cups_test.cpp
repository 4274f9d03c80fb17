#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/backend/print/print_jobs.hpp"
#include "app/backend/print/tests/cups_server.hpp"
#include "app/backend/print/tests/fake_tools.hpp"
#include "common/testing/flat_odf.hpp"
#include "common/token.hpp"
#include "engine/client/engine.hpp"

namespace ulvo::print {
namespace {

using ulvo::testing::CupsServer;
using ulvo::testing::job_id_of;

// The value of one option in the backend's option text ("a=1 b=2 ...").
std::string option(const std::string& options, const std::string& name) {
  std::istringstream words(options);
  for (std::string word; words >> word;)
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  return "";
}

// A text document of two pages, as flat ODF.
const std::string kTwoPages = ulvo::testing::flat_odf("text", R"(<office:automatic-styles>
 <style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Première page</text:p>
<text:p text:style-name="P1">Seconde page</text:p>
</office:text></office:body>)");

// An engine on real LibreOffice with the two-page document loaded.
struct LoadedDocument {
  ulvo::testing::ScratchDir dir;
  std::unique_ptr<client::Engine> engine;
  std::string failure;

  LoadedDocument() {
    ulvo::testing::write_file(dir / "deux-pages.fodt", kTwoPages);
    client::EngineConfig config;
    config.program = ulvo::testing::program_from_env("ULVO_TEST_ENGINE");
    config.program_dir = "/usr/lib/libreoffice/program";
    config.lang = "fr-FR";
    config.author = "Essai";
    config.profile = dir.path / "profil-0";
    config.profile_root = dir.path;
    config.log = dir.path / "moteur.log";
    auto started = client::Engine::spawn(config, [](nlohmann::json) {});
    if (!started) {
      failure = started.error();
      return;
    }
    engine = std::move(*started);
    auto loaded = engine->request({{"cmd", "load"}, {"path", dir / "deux-pages.fodt"}, {"ignore_lock", false}},
                                  client::request_timeout);
    if (!loaded) failure = loaded.error();
  }
  ~LoadedDocument() {
    if (engine) engine->shutdown();
  }
};

int pdf_pages(const std::string& path) {
  auto info = ulvo::testing::run({"pdfinfo", path});
  std::istringstream lines(info.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

// Where the print folders are made.
std::string cups_temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/UlvoOffice";
}

std::set<std::string> print_folders() {
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(cups_temp_root())) folders.insert(entry.path());
  return folders;
}

void remove_print_folder(const std::string& pdf) { std::filesystem::remove_all(std::filesystem::path(pdf).parent_path()); }

TEST(RealOffice, ExportForPrintKeepsOnlyTheChosenPages) {
  // Print folders of this test's own: it looks for the folders an export leaves behind,
  // while other test processes make and remove theirs in the shared temporary folder.
  ulvo::testing::ScratchDir tmp;
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  LoadedDocument doc;
  ASSERT_EQ(doc.failure, "");
  auto engine = engine_requests(*doc.engine);

  auto page_two = export_for_print(engine, "Deux pages.odt", " 2 ");
  ASSERT_TRUE(page_two) << page_two.error();
  EXPECT_EQ(std::filesystem::path(*page_two).filename(), "Deux pages.pdf");
  EXPECT_EQ(std::filesystem::path(*page_two).parent_path().parent_path().filename(), "UlvoOffice");
  EXPECT_EQ(pdf_pages(*page_two), 1);
  auto whole = export_for_print(engine, "", "");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(std::filesystem::path(*whole).filename(), "Document.pdf");
  EXPECT_EQ(pdf_pages(*whole), 2);
  remove_print_folder(*page_two);
  remove_print_folder(*whole);

  // Refused options are found only after the export, which stays in its print folder.
  auto before_refusal = print_folders();
  auto refused = print_document(engine, "Refus.odt", "", {"-P", 1, "one-sided", false}, current_environment());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "imprimante invalide");
  int exported = 0;
  for (const auto& folder : print_folders()) {
    if (before_refusal.count(folder)) continue;
    exported += std::filesystem::exists(std::filesystem::path(folder) / "Refus.pdf");
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(exported, 1);

  // The desktop's program gets the exported file.
  ulvo::testing::FakeTools fake;
  ASSERT_TRUE(print_with_system(engine, "Lettre.odt", "1", fake.env()));
  std::string opened = fake.log("xdg-open");
  opened = opened.substr(0, opened.find('\n'));
  EXPECT_EQ(std::filesystem::path(opened).filename(), "Lettre.pdf");
  EXPECT_EQ(pdf_pages(opened), 1);
  remove_print_folder(opened);

  // A stopped engine: the export fails with the client's text. Writes to its closed pipe
  // must be errors, as in the program.
  std::signal(SIGPIPE, SIG_IGN);
  doc.engine->shutdown();
  auto before = print_folders();
  auto stopped = export_for_print(engine, "Après.odt", "");
  ASSERT_FALSE(stopped);
  EXPECT_FALSE(stopped.error().empty());
  // It leaves its print folder, empty.
  for (const auto& folder : print_folders()) {
    if (before.count(folder)) continue;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
    std::filesystem::remove(folder);
  }
}

TEST(RealCups, PrintFileAndPrintDocumentReachTheQueue) {
  CupsServer cups;
  ASSERT_EQ(cups.failure(), "");
  ulvo::testing::ScratchDir dir;
  const std::string pdf = dir / "Rapport annuel.pdf";
  const std::string bytes = "%PDF-1.4\n% bytes as sent\n\x01\x02\xFF trailer\n%%EOF\n";
  ulvo::testing::write_file(pdf, bytes);

  auto answer = print_file(pdf, " 1 - 2 ; 4 ", {CupsServer::queue, 3, "two-sided-short-edge", false}, cups.env());
  ASSERT_TRUE(answer) << answer.error();
  int id = job_id_of(*answer);
  ASSERT_GT(id, 0) << *answer;
  auto job = cups.wait_job(id);
  ASSERT_TRUE(job) << cups.error_log();
  ASSERT_EQ(job->args.size(), 6u);
  EXPECT_EQ(job->args[2], "Rapport annuel");
  EXPECT_EQ(job->args[3], "3");
  EXPECT_EQ(option(job->args[4], "sides"), "two-sided-short-edge");
  EXPECT_EQ(option(job->args[4], "page-ranges"), "1-2,4");
  EXPECT_TRUE(job->bytes == bytes);

  // An office document: exported with its page selection, printed without "-P".
  LoadedDocument doc;
  ASSERT_EQ(doc.failure, "");
  std::string title = "Rapport " + random_token()->substr(0, 8);
  auto printed = print_document(engine_requests(*doc.engine), title + ".odt", "2",
                                {CupsServer::queue, 2, "two-sided-long-edge", true}, cups.env());
  ASSERT_TRUE(printed) << printed.error();
  auto doc_job = cups.wait_job(job_id_of(*printed));
  ASSERT_TRUE(doc_job) << cups.error_log();
  EXPECT_EQ(doc_job->args[2], title);
  EXPECT_EQ(doc_job->args[3], "2");
  EXPECT_EQ(option(doc_job->args[4], "sides"), "two-sided-long-edge");
  EXPECT_EQ(option(doc_job->args[4], "page-ranges"), "");
  EXPECT_EQ(option(doc_job->args[4], "print-color-mode"), "monochrome");
  std::string exported;
  for (const auto& folder : std::filesystem::directory_iterator(std::filesystem::path(cups_temp_root())))
    if (std::filesystem::exists(folder.path() / (title + ".pdf"))) exported = folder.path() / (title + ".pdf");
  ASSERT_FALSE(exported.empty());
  EXPECT_TRUE(doc_job->bytes == ulvo::testing::read_file(exported));
  EXPECT_EQ(pdf_pages(exported), 1);
  remove_print_folder(exported);

  // A queue the server does not know: lp's own error text, whatever its language.
  auto unknown = print_file(pdf, "", {"nulle-part", 1, "one-sided", false}, cups.env());
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("lp: "), std::string::npos) << unknown.error();
}

}  // namespace
}  // namespace ulvo::print
