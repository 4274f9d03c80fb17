// The check answer read by a LanguageTool client that this project did not write:
// gramma, from the npm registry, installed here at test time from the locked list in
// languagetool-client/ and run against the service with a fake proofreader behind it.
// What gramma reads of the answer is listed in languagetool-client/check.cjs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdlib>
#include <filesystem>

#include "app/backend/ulvocorrect_http/service.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"
#include "common/fd.hpp"
#include "common/json.hpp"
#include "common/process.hpp"

namespace ulvo::ulvocorrect {
namespace {

namespace fs = std::filesystem;
using test::FakeBehaviour;
using test::FakeProofreader;

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

// The client's folder in the build tree, with its packages installed by `npm ci` from the
// committed lock file. Installed once; again only when the lock file changes. Test
// programs running at the same time take turns through a lock on the folder.
fs::path installed_client() {
  const fs::path source = env_path("LANGUAGETOOL_CLIENT_SOURCE"), dir = env_path("LANGUAGETOOL_CLIENT_DIR");
  if (source.empty() || dir.empty()) throw std::runtime_error("LANGUAGETOOL_CLIENT_SOURCE/_DIR missing");
  fs::create_directories(dir);
  UniqueFd lock(::open((dir / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
  if (!lock || ::flock(lock.get(), LOCK_EX) != 0) throw std::runtime_error("lock of the client folder");
  for (const char* name : {"package.json", "package-lock.json", "check.cjs"}) {
    fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
  }
  const std::string wanted = test::read_file(source / "package-lock.json");
  const fs::path stamp = dir / ".installed-lock";
  if (fs::exists(dir / "node_modules" / "gramma" / "package.json") && fs::exists(stamp) &&
      test::read_file(stamp) == wanted) {
    return dir;
  }
  SpawnOptions npm;
  npm.argv = {"npm", "ci", "--no-audit", "--no-fund", "--ignore-scripts"};
  npm.cwd = dir.string();
  CaptureOptions capture;
  capture.time_limit = std::chrono::minutes(10);
  auto run = run_capture(std::move(npm), capture);
  if (!run) throw std::runtime_error("npm: " + run.error());
  if (!run->status.success()) throw std::runtime_error("npm ci: " + run->out + run->err);
  test::write_file(stamp, wanted);
  return dir;
}

// Characters (code points) before `needle` in `text`.
std::uint64_t chars_before(const std::string& text, std::string_view needle) {
  auto at = text.find(needle);
  if (at == std::string::npos) throw std::runtime_error(std::string(needle) + " missing");
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < at; ++i) count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return count;
}

std::string finding(const std::string& text, std::string_view word, const char* category, const char* message,
                    const char* suggestion) {
  auto start = chars_before(text, word);
  return R"({"start_char":)" + std::to_string(start) + R"(,"end_char":)" + std::to_string(start + word.size()) +
         R"(,"category":")" + category + R"(","severity":"Error","rule_id":"R-)" + category + R"(","message":")" +
         message + R"(","suggestions":[")" + suggestion + R"("]})";
}

// Runs the client on `text`; its report, or a test failure with what it wrote.
nlohmann::json run_client(const fs::path& client, const std::string& url, const std::string& text,
                          std::vector<std::string> dictionary = {}) {
  SpawnOptions node;
  node.argv = {"node", (client / "check.cjs").string(), url, text};
  for (auto& word : dictionary) node.argv.push_back(std::move(word));
  node.cwd = client.string();
  CaptureOptions capture;
  capture.time_limit = std::chrono::seconds(120);
  auto run = run_capture(std::move(node), capture);
  if (!run) {
    ADD_FAILURE() << run.error();
    return {};
  }
  EXPECT_TRUE(run->status.success()) << "gramma refused the answer:\n" << run->err << run->out;
  auto report = parse_json(run->out);
  if (!report) {
    ADD_FAILURE() << run->out << run->err;
    return {};
  }
  return *report;
}

TEST(LanguageToolClient, ReadsTheCheckAnswerAndListsTheFindings) {
  const fs::path client = installed_client();
  // A character above U+FFFF (two UTF-16 units) comes before both findings, so offsets
  // counted in anything but UTF-16 units would give the client other words.
  const std::string text = "Le chat \xF0\x9D\x84\x9E mange des pomme. Il a fait une fote ici.";
  FakeProofreader fake(FakeBehaviour{
      .answer = "[" + finding(text, "pomme", "Grammar", "Accord du nom.", "pommes") + "," +
                finding(text, "fote", "Spelling", "Mot inconnu.", "faute") + "]"});
  auto checker = test::make_checker(fake.program(), Options{});
  auto url = serve(checker);
  ASSERT_TRUE(url.ok()) << url.error();

  nlohmann::json report = run_client(client, *url, text);
  EXPECT_EQ(fake.input(), text);
  EXPECT_EQ(report["language"], "Language: Français");
  EXPECT_EQ(report["words"], nlohmann::json::array({"pomme", "fote"}));
  ASSERT_EQ(report["shown"].size(), 2u);
  const std::string first = report["shown"][0], second = report["shown"][1];
  EXPECT_NE(first.find("Rule: grammar\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Explanation: Accord du nom.\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Word: pomme\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Context: " + text + "\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Suggested fix: 1) pommes"), std::string::npos) << first;
  EXPECT_NE(second.find("Rule: typos\n"), std::string::npos) << second;
  EXPECT_NE(second.find("Word: fote\n"), std::string::npos) << second;
  // The first suggestion of each finding, put in place at its offset.
  EXPECT_EQ(report["fixed"], "Le chat \xF0\x9D\x84\x9E mange des pommes. Il a fait une faute ici.");

  // A word of the user's dictionary: the client drops the spelling finding on it, and
  // only that one.
  report = run_client(client, *url, text, {"fote"});
  EXPECT_EQ(report["words"], nlohmann::json::array({"pomme"}));
}

}  // namespace
}  // namespace ulvo::ulvocorrect
