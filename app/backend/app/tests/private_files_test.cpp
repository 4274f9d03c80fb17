// What the program keeps of the user's: its data folder and files readable by the user
// alone, the temporary files of killed writers cleared at start-up, and a private
// temporary folder that another user cannot take from it. Through the real program's
// start-up and through the page's commands run by the dispatcher in processes of their own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/backend/app/manifest.hpp"
#include "app/backend/pdf/tests/test_files.hpp"
#include "common/environment.hpp"
#include "common/fd.hpp"

namespace ulvo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ulvo::testing::mode_of;
using ulvo::testing::TempDir;

constexpr uid_t kOtherUser = 65534;

uid_t owner_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_uid;
}

Environment with_home(const fs::path& home) {
  Environment env = current_environment();
  env_remove(env, "XDG_DATA_HOME");
  env_remove(env, "ULVO_APP");
  env_set(env, "HOME", home.string());
  // No engine starts: the spare engine that a command may prepare cannot be found.
  env_set(env, "ULVO_ENGINE_EXE", (home / "sans-moteur").string());
  return env;
}

// One command through the dispatcher of a process of its own: "json <text>" or "error <text>".
std::string command(const Environment& env, const fs::path& data, const std::string& name, const json& args) {
  auto run = ulvo::testing::run(
      {ulvo::testing::program_from_env("ULVO_APP_PROBE"), data.string(), "pdf", name, args.dump()}, env);
  EXPECT_TRUE(run.status.success()) << name << ": " << run.status.describe() << "\n" << run.err;
  return run.out;
}
std::string raw_command(const Environment& env, const fs::path& data, const std::string& name,
                        const std::string& body, const std::string& header) {
  auto run = ulvo::testing::run(
      {ulvo::testing::program_from_env("ULVO_APP_PROBE"), data.string(), "pdf", name, "--raw", body, header}, env);
  EXPECT_TRUE(run.status.success()) << name << ": " << run.status.describe() << "\n" << run.err;
  return run.out;
}
// The JSON value of a "json ..." answer; null (and a failure) otherwise.
json answer(const std::string& out) {
  if (!out.starts_with("json ")) {
    ADD_FAILURE() << out;
    return nullptr;
  }
  return json::parse(out.substr(5));
}

TEST(DataFolder, StartUpNarrowsItAndRemovesTheTemporaryFilesOfKilledWriters) {
  TempDir home;
  const fs::path data = home.path / ".local" / "share" / std::string(kIdentifier);
  fs::create_directories(data / "instances");
  fs::create_directories(data / "moteur" / "writer" / "profil-0" / "user");
  ::chmod(data.c_str(), 0755);
  ulvo::testing::write_file(data / "recents.json", "[]", 0644);  // as an older version left them
  const fs::path dead[] = {data / ".recents.json.0123456789ab.tmp", data / "instances" / ".writer.json.abcdef012345.tmp"};
  const fs::path kept[] = {data / ".recents.json.tmp", data / "recents.json.0123456789ab.tmp",
                           data / "moteur" / "writer" / "profil-0" / "user" / ".registrymodifications.xcu.0123456789ab.tmp"};
  for (const auto& path : dead) ulvo::testing::write_file(path, "coupé", 0600);
  for (const auto& path : kept) ulvo::testing::write_file(path, "à garder", 0600);
  // A replacement under way in another process: its writer holds the file's lock.
  const fs::path live = data / ".ulvocorrect-options.json.fedcba987654.tmp";
  ulvo::testing::write_file(live, "{", 0600);
  UniqueFd held(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  // Without a display the start stops at the window, after the data folder's clean-up.
  Environment env = with_home(home.path);
  env_remove(env, "DISPLAY");
  env_remove(env, "WAYLAND_DISPLAY");
  auto run = ulvo::testing::run({ulvo::testing::program_from_env("ULVOOFFICE"), "--app", "pdf"}, env);
  ASSERT_EQ(run.status.code, 101) << run.err;

  EXPECT_EQ(mode_of(data), 0700u);
  for (const auto& path : dead) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ(ulvo::testing::read_file(data / "recents.json"), "[]");
}

TEST(DataFolder, CommandsWriteTheUsersFilesForTheUserAlone) {
  // A first start (no folder yet), and a folder that an older version made open to all.
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older folder" : "new folder");
    TempDir home;
    const fs::path data = home.path / ".local" / "share" / std::string(kIdentifier);
    if (older) {
      fs::create_directories(data);
      ::chmod(data.c_str(), 0755);
      ulvo::testing::write_file(data / "recents.json", "[]", 0644);
    }
    const Environment env = with_home(home.path);
    const fs::path doc = home.path / "Lettre.odt";
    ulvo::testing::write_file(doc, "x");

    EXPECT_EQ(answer(command(env, data, "recent_files", {{"add", doc}})), json::array({doc}));
    EXPECT_EQ(answer(command(env, data, "ui_log", {{"message", "bonjour"}})), nullptr);
    const json options = {{"enabled", false}, {"international", false}, {"variant", "toutes"},
                          {"style", false}, {"regional", true}};
    EXPECT_TRUE(answer(command(env, data, "ulvocorrect_set_options", {{"options", options}})).is_object());

    EXPECT_EQ(mode_of(data), 0700u);
    for (const char* file : {"recents.json", "interface.log", "ulvocorrect-options.json"})
      EXPECT_EQ(mode_of(data / file), 0600u) << file;
  }
}

// A shared temporary folder (sticky, open to all) in which another user made "UlvoOffice" first.
struct SharedTemp {
  TempDir t;
  const fs::path tmp = t.path / "tmp";
  const std::string own = "UlvoOffice-" + std::to_string(::geteuid());
  bool squatted = false;
  SharedTemp() {
    fs::create_directories(tmp / "UlvoOffice");
    ::chmod(tmp.c_str(), 01777);
    squatted = ::chown((tmp / "UlvoOffice").c_str(), kOtherUser, kOtherUser) == 0;
  }
  Environment env(const std::optional<fs::path>& runtime) const {
    Environment env = with_home(t.path);
    env_set(env, "TMPDIR", tmp.string());
    if (runtime) env_set(env, "XDG_RUNTIME_DIR", runtime->string());
    else env_remove(env, "XDG_RUNTIME_DIR");
    return env;
  }
};

TEST(PrivateTempFolder, ASquattedNameGivesWayToAFolderOfTheUsersOwn) {
  SharedTemp shared;
  if (!shared.squatted) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::create_directory(shared.t.path / "run");
  ::chmod((shared.t.path / "run").c_str(), 0700);
  struct Case {
    const char* name;
    std::optional<fs::path> runtime;
    fs::path folder;  // where every user of the folder must put its files
  } cases[] = {
      {"XDG_RUNTIME_DIR set", shared.t.path / "run", shared.t.path / "run" / "UlvoOffice"},
      {"XDG_RUNTIME_DIR unset", std::nullopt, shared.tmp / shared.own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Environment env = shared.env(c.runtime);
    const fs::path data = shared.t.path / c.name / "data";

    json made = answer(command(env, data, "new_document", {{"kind", "text"}}));
    ASSERT_TRUE(made.is_string());
    const fs::path document = made.get<std::string>();
    EXPECT_EQ(document.parent_path(), c.folder);
    EXPECT_TRUE(document.filename().string().starts_with("Sans titre ")) << document;
    EXPECT_TRUE(fs::is_regular_file(document));
    EXPECT_EQ(mode_of(c.folder), 0700u);
    EXPECT_EQ(owner_of(c.folder), ::geteuid());

    // The PDF copy for printing goes to a print folder in the same place.
    json copy = answer(raw_command(env, data, "pdf_write", "%PDF-1.4 essai", "x-temp=Copie.pdf"));
    ASSERT_TRUE(copy.is_string());
    const fs::path pdf = copy.get<std::string>();
    EXPECT_EQ(pdf.parent_path().parent_path(), c.folder);
    EXPECT_TRUE(pdf.parent_path().filename().string().starts_with("impression-")) << pdf;
    EXPECT_EQ(ulvo::testing::read_file(pdf), "%PDF-1.4 essai");

    // The new document is known as untitled: never a recent file.
    EXPECT_EQ(answer(command(env, data, "recent_files", {{"add", document.string()}})), json::array());
    EXPECT_FALSE(fs::exists(data / "recents.json"));
  }
  EXPECT_TRUE(fs::is_empty(shared.tmp / "UlvoOffice"));
  EXPECT_EQ(owner_of(shared.tmp / "UlvoOffice"), kOtherUser);

  // Both names of the shared folder taken, no runtime folder: a clear French refusal.
  fs::remove_all(shared.tmp / shared.own);
  fs::create_directory(shared.tmp / shared.own);
  ASSERT_EQ(::chown((shared.tmp / shared.own).c_str(), kOtherUser, kOtherUser), 0);
  std::string refused = command(shared.env(std::nullopt), shared.t.path / "data", "new_document", {{"kind", "text"}});
  EXPECT_EQ(refused, "error le dossier temporaire « " + (shared.tmp / "UlvoOffice").string() +
                         " » appartient à un autre utilisateur ; il n'est pas utilisé\n");
}

}  // namespace
}  // namespace ulvo::app
