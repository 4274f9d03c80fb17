// The document commands with real LibreOffice through ulvo-engine: a text document made
// here is opened in the spare engine, painted, asked for its information and closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "app/backend/commands/list.hpp"
#include "app/backend/documents/documents.hpp"
#include "app/backend/documents/host.hpp"
#include "common/pool.hpp"
#include "common/sys_error.hpp"
#include "common/testing/small_disk.hpp"
#include "engine/document/tests/fixtures.hpp"
#include "engine/protocol/messages.hpp"

namespace ulvo::documents {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fixtures = engine::fixtures;

// With SIGPIPE ignored, a write to an engine that has already ended fails with EPIPE instead of
// killing the test process.
const bool sigpipe_ignored = (std::signal(SIGPIPE, SIG_IGN), true);

// Signal 0 delivers nothing and only checks that the process exists. An ended child that nobody
// has waited for still counts as running, so false means it was also reaped.
bool running(pid_t pid) { return ::kill(pid, 0) == 0; }

// The condition is tested before the clock, so it runs at least once even with a limit of zero.
template <class F>
bool eventually(F done, std::chrono::seconds limit = 180s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A pool of real engines wired through engine_host, with each emitted event kept for the tests to
// look up. The destructor stops the engines while all members still exist.
class RealEngines {
 public:
  RealEngines() {
    (void)sigpipe_ignored;
    HostParts parts;
    std::filesystem::path data = dir_.path() / "donnees";
    parts.context = [data] {
      install::EngineContext context;
      context.data_dir = data;
      // Makes spare_grammar answer true, so the spare is prepared as for a writer document.
      context.kind = apps::AppKind::writer;
      context.locate = [] {
        return Result<install::Locations>(install::Locations{
            std::getenv("ULVO_TEST_ENGINE"), "/usr/lib/libreoffice/program", {}});
      };
      return context;
    };
    // Captures a copy of the shared pointer and not `this`, so an event that comes late still
    // finds its record.
    parts.emit = [record = record_](json event) {
      std::lock_guard guard(record->lock);
      record->events.push_back(std::move(event));
      record->changed.notify_all();
    };
    // This one does use `this`: `blocking_` is declared before `engines_` and so is destroyed
    // after it.
    parts.spawn_blocking = [this](std::function<void()> job) { blocking_.submit(std::move(job)); };
    engines_ = std::make_unique<pool::Engines>(engine_host(std::move(parts)));
  }
  ~RealEngines() { pool::shutdown_in_order(engines_->collect()); }

  pool::Engines& engines() { return *engines_; }
  const fixtures::TempDir& dir() const { return dir_; }

  // Compares whole events, so one with an additional key does not match. Events recorded before
  // the call count too, as the condition is checked before the first wait.
  bool wait_event(const json& event) {
    std::unique_lock guard(record_->lock);
    return record_->changed.wait_for(guard, 120s, [&] {
      auto& events = record_->events;
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
  // An event without "doc" is filed under 0, and one without "event" gives an empty name.
  std::set<std::string> event_names(std::uint64_t doc) {
    std::lock_guard guard(record_->lock);
    std::set<std::string> names;
    for (const auto& e : record_->events)
      if (e.value("doc", 0u) == doc) names.insert(e.value("event", ""));
    return names;
  }

  // Waits for a spare and gives its pid, or 0 when none came within the limit. The pid is read
  // through the same pointer that was tested, so a spare taken meanwhile does no harm.
  pid_t spare_pid() {
    pid_t pid = 0;
    eventually([&] {
      auto spare = engines_->spare_engine();
      if (spare) pid = spare->pid();
      return spare != nullptr;
    });
    return pid;
  }

 private:
  fixtures::TempDir dir_;
  // Reader threads of engines may outlive this object: the events live as long as they do.
  struct Record {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<json> events;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  BlockingPool blocking_;
  std::unique_ptr<pool::Engines> engines_;
};

// Compares each 4-byte pixel with the first one; a buffer of a single pixel, or an empty one,
// counts as one colour.
bool one_colour(const std::string& pixels) {
  for (std::size_t i = 4; i + 4 <= pixels.size(); i += 4)
    if (pixels.compare(i, 4, pixels, 0, 4) != 0) return false;
  return true;
}

TEST(DocumentsWithLibreOffice, OpenPaintCallAndCloseInSpareEngines) {
  RealEngines real;
  pool::Engines& engines = real.engines();
  std::string first = fixtures::text_document(real.dir().path(), "premier.fodt");
  std::string second = fixtures::text_document(real.dir().path(), "second.fodt");

  warm_engine(engines);
  pid_t spare = real.spare_pid();
  ASSERT_NE(spare, 0);

  auto info = doc_open(engines, {first, false, std::nullopt});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ((*info)["doc"], 1);
  EXPECT_EQ((*info)["path"], first);
  ASSERT_TRUE((*info)["libreoffice"].is_string());
  EXPECT_FALSE((*info)["libreoffice"].get<std::string>().empty());
  EXPECT_EQ((*info)["ok"], true);
  EXPECT_TRUE((*info).contains("id"));
  EXPECT_EQ((*info)["type"], "text");
  EXPECT_EQ((*info)["read_only"], false);
  // The answers are what the page's types say: DocumentInfo, and the "info" reply.
  using Mismatches = std::vector<std::string>;
  EXPECT_EQ(record_mismatches(*info, commands::command_record("DocumentInfo")), Mismatches{});
  // The document went to the spare engine: no office start while opening.
  pid_t first_pid = 0;
  {
    auto engine = engines.get(1);
    ASSERT_TRUE(engine);
    first_pid = (*engine)->pid();
  }
  EXPECT_EQ(first_pid, spare);

  auto tile = doc_paint(engines, 1,
                        {{"px_w", 256}, {"px_h", 256}, {"x", 0}, {"y", 0}, {"w", 3840}, {"h", 3840}});
  ASSERT_TRUE(tile) << tile.error();
  EXPECT_EQ(tile->size(), 262144u);
  EXPECT_FALSE(one_colour(*tile));
  EXPECT_EQ(doc_paint(engines, 1, nullptr).error(), "taille de tuile invalide");

  auto described = doc_call(engines, 1, {{"cmd", "info"}});
  ASSERT_TRUE(described) << described.error();
  EXPECT_EQ((*described)["ok"], true);
  EXPECT_EQ((*described)["type"], "text");
  EXPECT_EQ(record_mismatches(*described, protocol::reply_record("info")), Mismatches{});
  EXPECT_GE((*described)["parts"].get<int>(), 1);

  // The first open started the next spare; the second document takes it.
  pid_t next_spare = real.spare_pid();
  ASSERT_NE(next_spare, 0);
  EXPECT_NE(next_spare, first_pid);
  auto info2 = doc_open(engines, {second, true, std::nullopt});
  ASSERT_TRUE(info2) << info2.error();
  EXPECT_EQ((*info2)["doc"], 2);
  ASSERT_TRUE(engines.get(2));
  EXPECT_EQ((*engines.get(2))->pid(), next_spare);

  doc_close(engines, 1);
  EXPECT_FALSE(running(first_pid));
  EXPECT_EQ(doc_call(engines, 1, {{"cmd", "info"}}).error(), "document fermé");
  EXPECT_TRUE(real.wait_event({{"doc", 1}, {"event", "engine_exited"}}));
  EXPECT_TRUE(real.event_names(1).count("callback"));
  EXPECT_FALSE(engines.doc_slot(1));

  // A file that does not exist: refused in French, nothing left open under its id.
  const std::string absent = (real.dir().path() / "absent.odt").string();
  auto missing = doc_open(engines, {absent, false, std::nullopt});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), absent + " : ce fichier n'existe pas");
  EXPECT_FALSE(engines.doc_slot(3));
  EXPECT_EQ(engines.get(3).error(), "document fermé");

  pid_t second_pid = (*engines.get(2))->pid();
  doc_close(engines, 2);
  EXPECT_FALSE(running(second_pid));
  EXPECT_EQ(engines.open_count(), 0u);
}

// Names in `folder` that begin with "lu{pid}" (what the office of that engine left).
std::vector<std::string> office_files(const std::filesystem::path& folder, pid_t pid) {
  std::vector<std::string> names;
  std::string prefix = "lu" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// LibreOffice 7.4 ends the engine when a flat text document's save in place meets a full
// disk, and leaves "lu{pid}….tmp" beside it. The save's failure names the document and says
// what happened; the file the ended office left is gone.
TEST(DocumentsWithLibreOffice, AnEngineEndingInASaveNamesTheDocumentAndLeavesNothing) {
  ulvo::testing::SmallDisk disk(2048);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  RealEngines real;
  pool::Engines& engines = real.engines();
  std::string path = fixtures::text_document(disk.path(), "brouillon.fodt");
  auto info = doc_open(engines, {path, false, std::nullopt});
  ASSERT_TRUE(info) << info.error();
  std::uint64_t doc = (*info)["doc"];
  pid_t pid = (*engines.get(doc))->pid();
  ASSERT_TRUE(doc_call(engines, doc, {{"cmd", "text"}, {"text", "Perdu "}}));
  ASSERT_TRUE(disk.fill());
  auto saved = doc_call(engines, doc, {{"cmd", "save_in_place"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), path + " : le moteur de ce document s'est arrêté ; rouvrez le document depuis le disque");
  EXPECT_TRUE(eventually([&] { return !(*engines.get(doc))->is_alive(); }));
  EXPECT_EQ(office_files(disk.path(), pid), std::vector<std::string>{});
  doc_close(engines, doc);
}

// An engine killed: every request names the document where it now is (after a save-as),
// and what its office left beside the document and beside the save's target goes, while
// names that only look alike and other users' files stay. Closing removes it too.
TEST(DocumentsWithLibreOffice, AKilledEnginesRequestsNameTheDocumentAndItsLitterGoes) {
  RealEngines real;
  pool::Engines& engines = real.engines();
  const auto& dir = real.dir();
  std::filesystem::create_directories(dir.path() / "ailleurs");
  std::string path = fixtures::text_document(dir.path(), "rapport.fodt");
  auto info = doc_open(engines, {path, false, std::nullopt});
  ASSERT_TRUE(info) << info.error();
  std::uint64_t doc = (*info)["doc"];
  std::string moved = dir / "rapport final.odt";
  ASSERT_TRUE(doc_call(engines, doc, {{"cmd", "save_as_location"}, {"path", moved}}));
  pid_t pid = (*engines.get(doc))->pid();
  std::string lu = "lu" + std::to_string(pid);

  for (const auto& name : {lu + "1k2ab.tmp", lu + ".tmp", lu + "1k2ab.tmp.bak", "ailleurs/" + lu + "1k2ac.tmp"}) {
    fixtures::write_file(dir / name, "");
  }
  bool as_root = ::geteuid() == 0;
  if (as_root) {
    fixtures::write_file(dir / (lu + "1k2ad.tmp"), "");
    ASSERT_EQ(::chown((dir / (lu + "1k2ad.tmp")).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return !(*engines.get(doc))->is_alive(); }));

  std::string lost = moved + " : le moteur de ce document s'est arrêté ; rouvrez le document depuis le disque";
  auto copy = doc_call(engines, doc, {{"cmd", "save_as_location"}, {"path", dir / "ailleurs/copie.odt"}});
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), lost);
  std::vector<std::string> kept = {lu + ".tmp", lu + "1k2ab.tmp.bak"};
  if (as_root) kept.push_back(lu + "1k2ad.tmp");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(office_files(dir.path(), pid), kept);
  EXPECT_EQ(office_files(dir.path() / "ailleurs", pid), std::vector<std::string>{});
  auto again = doc_call(engines, doc, {{"cmd", "save_in_place"}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), lost);

  fixtures::write_file(dir / (lu + "2zz9.tmp"), "");
  doc_close(engines, doc);
  EXPECT_EQ(office_files(dir.path(), pid), kept);
}

}  // namespace
}  // namespace ulvo::documents
