// Start-up rules: the data folder, the engine folder clean-up, the program's commands and
// the first launches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "app/backend/app/manifest.hpp"
#include "app/backend/app/startup.hpp"

#include "common/sys_error.hpp"
#include "common/testing/temp_dir.hpp"

namespace ulvo::app {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// The stream creates no parent folder, so callers make the folder first.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(DataFolder, FollowsTheBaseAndHomeRules) {
  const std::string id = "fr.pelmora.office";
  // The last fallback is read from the user database, so the expected path holds whichever account
  // runs the test.
  const fs::path passwd_home = getpwuid(getuid())->pw_dir;
  struct Case {
    Environment env;
    fs::path expected;
  };
  // The entries walk down the order of precedence: XDG_DATA_HOME, HOME, USERPROFILE, then the user
  // database. A relative or empty XDG_DATA_HOME is passed over rather than refused, and TMPDIR
  // plays no part.
  const Case cases[] = {
      {{"XDG_DATA_HOME=/srv/donnees", "HOME=/home/anne"}, "/srv/donnees/" + id},
      {{"XDG_DATA_HOME=relatif/donnees", "HOME=/home/anne"}, "/home/anne/.local/share/" + id},
      {{"XDG_DATA_HOME=", "HOME=/home/anne"}, "/home/anne/.local/share/" + id},
      {{"HOME=/home/anne", "USERPROFILE=/autre"}, "/home/anne/.local/share/" + id},
      {{"USERPROFILE=/profils/anne"}, "/profils/anne/.local/share/" + id},
      {{"TMPDIR=/tmp/partage"}, passwd_home / ".local" / "share" / id},
      {{}, passwd_home / ".local" / "share" / id},
  };
  for (const auto& c : cases) {
    auto got = data_folder(c.env, id);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(EngineFolder, RemovesOnlyStaleFoldersAndNeverFollowsLinks) {
  TempDir tmp;
  fs::path data = tmp.path / "data";
  fs::path moteur = data / "moteur";
  // Link targets live beside the data folder, so a clean-up that followed a link would destroy
  // files whose survival is checked at the end.
  fs::path outside = tmp.path / "dehors";
  fs::create_directories(outside);
  touch(outside / "précieux.txt");
  fs::path outside_file = tmp.path / "fichier-dehors";
  touch(outside_file);

  struct Entry {
    const char* name;
    enum { folder, file, link_to_folder, link_to_file } what;
    bool removed;
  };
  // "profil-" counts as stale even with no digit after it, while "profil-1a" and "Profil-3" stay
  // because the match is exact and case-sensitive. The digit in "profil-٣" is not ASCII, so that
  // folder stays too. A link is judged by its target: "profil-7" goes, "profil-8" stays.
  const Entry entries[] = {
      {"user", Entry::folder, true},          {"crash", Entry::folder, true},
      {"profil-", Entry::folder, true},       {"profil-12", Entry::folder, true},
      {"profil-1a", Entry::folder, false},    {"Profil-3", Entry::folder, false},
      {"users", Entry::folder, false},        {"office", Entry::folder, false},
      {"profil-7", Entry::link_to_folder, true}, {"profil-8", Entry::link_to_file, false},
      {"profil-9", Entry::file, false},       {"profil-٣", Entry::folder, false},
  };
  for (const auto& e : entries) {
    fs::path p = moteur / e.name;
    fs::create_directories(moteur);
    switch (e.what) {
      case Entry::folder:
        // Nested content makes the removal prove that it is recursive; deleting an empty folder
        // would not be enough.
        fs::create_directories(p / "sous");
        touch(p / "sous" / "registrymodifications.xcu");
        break;
      case Entry::file: touch(p); break;
      case Entry::link_to_folder: fs::create_directory_symlink(outside, p); break;
      case Entry::link_to_file: fs::create_symlink(outside_file, p); break;
    }
  }
  // A stale name one level deeper must survive, since only direct entries of "moteur" are
  // candidates.
  fs::create_directories(moteur / "office" / "profil-0");
  // A stale folder holding a link to the outside: the link goes, its target stays.
  fs::create_directory_symlink(outside, moteur / "user" / "lien");

  clean_engine_folder(data);
  for (const auto& e : entries)
    EXPECT_EQ(!fs::exists(fs::symlink_status(moteur / e.name)), e.removed) << e.name;
  EXPECT_TRUE(fs::exists(moteur / "office" / "profil-0"));
  EXPECT_TRUE(fs::exists(outside / "précieux.txt"));
  EXPECT_TRUE(fs::exists(outside_file));

  // A plain file named "crash" stays; a missing "moteur" is no failure.
  fs::remove_all(moteur);
  fs::create_directories(moteur);
  touch(moteur / "crash");
  clean_engine_folder(data);
  EXPECT_TRUE(fs::exists(moteur / "crash"));
  // Here even the data folder is missing; the call passes by returning without an exception.
  clean_engine_folder(tmp.path / "absent");
}

TEST(Commands, EveryCommandOfTheListHasItsHandlerInTheProgram) {
  // Comparing with an empty list, rather than testing a flag, makes a failure print the commands
  // that lack a handler.
  EXPECT_EQ(program_commands().missing(), std::vector<std::string_view>{});
}

TEST(Launches, OnlyARequestThatAsksForSomethingIsPending) {
  using apps::Launch;
  EXPECT_TRUE(initial_launches(Launch{}).empty());
  EXPECT_EQ(initial_launches(Launch{{}, true}), std::vector<Launch>{(Launch{{}, true})});
  EXPECT_EQ(initial_launches(Launch{{"/a.odt"}, false}), std::vector<Launch>{(Launch{{"/a.odt"}, false})});
}

TEST(Manifest, ContextOfTheMainWindow) {
  auto context = context_on_own_thread();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->product_name, "UlvoOffice");
  EXPECT_EQ(context->version, kVersion);
  // Length and dot count check the identifier's form without spelling it out.
  EXPECT_EQ(context->identifier.size(), 17u);
  EXPECT_EQ(std::count(context->identifier.begin(), context->identifier.end(), '.'), 2);
  EXPECT_EQ(context->window.label, "main");
  EXPECT_EQ(context->window.page, "index.html");
  EXPECT_EQ(context->window.title, "UlvoOffice");
  EXPECT_EQ(std::make_pair(context->window.width, context->window.height), std::make_pair(1280, 820));
  EXPECT_EQ(std::make_pair(context->window.min_width, context->window.min_height), std::make_pair(800, 520));
  // Exact sizes here and for the grants make any addition or removal fail until the number is
  // changed on purpose.
  EXPECT_EQ(context->csp.size(), 212u);
  EXPECT_TRUE(context->csp.ends_with("connect-src 'self' ipc: http://ipc.localhost"));
  EXPECT_EQ(context->granted.size(), 99u);
  for (const char* op : {"window/set_title", "window/set_fullscreen", "window/destroy", "dialog/open",
                         "menu/set_as_app_menu", "menu/set_checked", "app/version", "webview/copy"})
    EXPECT_TRUE(context->granted.contains(op)) << op;
  for (const char* op : {"window/set_size", "window/set_icon", "window/close"})
    EXPECT_FALSE(context->granted.contains(op)) << op;
  GBytes* page = context->assets->find("/index.html");
  ASSERT_NE(page, nullptr);
  // The bytes belong to the GBytes, so they are copied before the reference is released; the
  // explicit size avoids relying on a final zero byte.
  std::string html(static_cast<const char*>(g_bytes_get_data(page, nullptr)), g_bytes_get_size(page));
  g_bytes_unref(page);
  EXPECT_NE(html.find("<title>UlvoOffice</title>"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);
}

// With no room left for the context thread's 8 MiB stack, the failure is told in French
// with the system's reason. The limit is set in a fresh run of this test program (fork
// alone would inherit the stacks of earlier threads, which the C library reuses).
TEST(Manifest, ContextThreadThatCannotStartIsReportedInFrench) {
  // One test body plays two roles: the marker variable selects the limited child, and without it
  // the run goes on to fork and check.
  if (std::getenv("ULVO_CONTEXT_LIMIT_CHILD")) {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // The cap is the address space already in use plus 1 MiB. With 50000 pages of 4096 bytes, that
    // is 204800000 + 1048576 = 205848576 bytes, leaving too little for an 8 MiB stack.
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (1 << 20);
    struct rlimit rl{limit, limit};
    // This text reaches the parent if the size cannot be read or the limit is refused, so such a
    // failure is not mistaken for the thread's.
    std::string text = "limite refusée";
    if (pages > 0 && ::setrlimit(RLIMIT_AS, &rl) == 0) {
      auto context = context_on_own_thread();
      text = context ? std::string("réussi") : context.error();
    }
    (void)!::write(3, text.data(), text.size());
    return;
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child reports on descriptor 3, the number its branch above writes to. Standard output is
  // discarded to keep a second test report out of this one.
  if (pid == 0) {
    ::dup2(fds[1], 3);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // Without the filter the fresh process would run the whole suite.
    char filter[] = "--gtest_filter=Manifest.ContextThreadThatCannotStartIsReportedInFrench";
    char marker[] = "ULVO_CONTEXT_LIMIT_CHILD=1";
    char* argv[] = {const_cast<char*>("app_startup_test"), filter, nullptr};
    char* envp[] = {marker, nullptr};
    ::execve("/proc/self/exe", argv, envp);
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string got;
  char buffer[512];
  // Reading ends when the last write end closes, which is why the parent closes its own copy
  // first; otherwise the loop would wait forever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(got, "fil du contexte impossible à lancer : " + errno_text(EAGAIN));
}

TEST(Manifest, OneIconPerKindAs1024PixelRgbaPng) {
  for (auto kind : apps::all_kinds) {
    auto icon = kind_icon(kind);
    ASSERT_TRUE(icon) << icon.error();
    const auto& b = *icon;
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so this stops the test before
    // any read past the end.
    ASSERT_GT(b.size(), 33u);
    // PNG stores integers with the high byte first: 0, 0, 4, 0 gives 4 << 8 = 1024.
    auto be32 = [&](std::size_t at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 1024);
    EXPECT_EQ(be32(20), 1024);
    EXPECT_EQ(b[24], 8);  // bits per channel
    EXPECT_EQ(b[25], 6);  // RGBA
  }
}

}  // namespace
}  // namespace ulvo::app
