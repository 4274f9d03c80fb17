/*
 * Runs the engine pool against fake engines that are real processes, so the tests can compare pids
 * and see processes end. A Rig supplies the pool with its host callbacks and switches. In the
 * spare tests, prepare_spare starts an engine in the background, wait_spare polls until the pool
 * holds it, and take_engine then gives a document that spare or a new engine. Which of the two
 * happened is read from engine identity, the slot flags, the number of configurations asked for
 * and the recorded events.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "app/backend/pool/engines.hpp"
#include "app/backend/pool/tests/rig.hpp"

namespace ulvo::pool::test {
namespace {

using nlohmann::json;

// The text only labels traces of failing cases. The return after the switch covers a value outside
// the enumerators.
const char* name(Kind kind) {
  switch (kind) {
    case Kind::office: return "office";
    case Kind::writer: return "writer";
    case Kind::sheet: return "sheet";
  }
  return "?";
}

// Handing out an id opens nothing: get(1) still fails because no engine was inserted under that
// id.
TEST(Engines, DocumentIdsCountFromOne) {
  Rig rig;
  EXPECT_EQ(rig.engines().next_doc_id(), 1u);
  EXPECT_EQ(rig.engines().next_doc_id(), 2u);
  EXPECT_EQ(rig.engines().get(1).error(), "document fermé");
}

// Whether a document takes the spare, by process kind, proofreading and document kind;
// the engine it gets must carry the address the document needs.
TEST(Engines, SpareHandOverMatrix) {
  struct Case {
    Kind process;
    bool proofreading;
    bool writer_document;
    bool takes_spare;
  };
  // A spare is refused where its address differs from the one the document needs. With
  // proofreading on, a writer process starts its spare with the address, so a spreadsheet refuses
  // it; an office process starts it without, so a text document refuses it. With proofreading off,
  // or in a sheet process, no engine has an address and either document fits.
  const Case cases[] = {
      {Kind::writer, true, true, true},    {Kind::writer, true, false, false},
      {Kind::writer, false, true, true},   {Kind::writer, false, false, true},
      {Kind::office, true, true, false},   {Kind::office, true, false, true},
      {Kind::office, false, true, true},   {Kind::office, false, false, true},
      {Kind::sheet, true, true, true},     {Kind::sheet, true, false, true},
      {Kind::sheet, false, true, true},    {Kind::sheet, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.process)) + (c.proofreading ? " correction" : " sans correction") +
                 (c.writer_document ? " texte" : " classeur"));
    Rig rig(c.process, c.proofreading);
    rig.engines().prepare_spare();
    ASSERT_TRUE(rig.wait_spare());
    EnginePtr spare = rig.engines().spare_engine();

    auto taken = rig.engines().take_engine(1, c.writer_document);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(taken->engine == spare, c.takes_spare);
    EXPECT_EQ(rig.engines().has_spare(), !c.takes_spare);
    // The spare accounts for one configuration. A second one is asked for only when the document
    // needed an engine of its own.
    EXPECT_EQ(rig.configs_asked(), c.takes_spare ? 1 : 2);
    // Follows the conditions of Rig::address and adds the document kind, which the pool decides.
    bool wants_address = c.proofreading && c.writer_document && c.process != Kind::sheet;
    auto url = engine_env(*taken->engine, "ULVO_ENGINE_GRAMMAR_URL");
    EXPECT_EQ(url, wants_address ? std::optional<std::string>(kServiceUrl) : std::nullopt);
  }
}

// A spare started while proofreading was on is not handed to a document once it is off.
TEST(Engines, SpareStartedBeforeProofreadingChangedIsNotHandedOver) {
  for (bool on_at_start : {true, false}) {
    SCOPED_TRACE(on_at_start ? "coupée après le départ" : "activée après le départ");
    Rig rig(Kind::writer, on_at_start);
    rig.engines().prepare_spare();
    ASSERT_TRUE(rig.wait_spare());
    EnginePtr spare = rig.engines().spare_engine();
    // The switch changes what the host answers from now on, while the running spare keeps the
    // environment it was started with. The two then disagree, in either direction.
    rig.set_proofreading(!on_at_start);

    auto taken = rig.engines().take_engine(1, true);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_NE(taken->engine, spare);
    // The refused spare stays in the pool; it is not thrown away for the mismatch.
    EXPECT_TRUE(rig.engines().has_spare());
    auto url = engine_env(*taken->engine, "ULVO_ENGINE_GRAMMAR_URL");
    EXPECT_EQ(url, on_at_start ? std::nullopt : std::optional<std::string>(kServiceUrl));
  }
}

TEST(Engines, DeadSpareIsDiscardedAndItsSlotReused) {
  Rig rig;
  rig.engines().prepare_spare();
  ASSERT_TRUE(rig.wait_spare());
  EnginePtr spare = rig.engines().spare_engine();
  ASSERT_EQ(rig.engines().slot_flags(), std::vector<bool>{true});
  pid_t pid = spare->pid();
  // The test gives up its own reference first, so that it does not keep the engine object alive
  // when the pool discards it.
  spare.reset();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The signal takes effect asynchronously, so wait for the end before asking for an engine. A
  // killed process that nobody has reaped yet already counts as ended.
  ASSERT_TRUE(eventually([&] { return !process_running(pid); }));

  auto taken = rig.engines().take_engine(3, true);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_NE(taken->engine->pid(), pid);
  EXPECT_TRUE(taken->engine->is_alive());
  // The dead spare held slot 0. Were its slot not freed first, the new engine would get slot 1 and
  // the flags would read {true, true}.
  EXPECT_EQ(taken->slot, 0u);
  EXPECT_FALSE(rig.engines().has_spare());
  EXPECT_EQ(rig.engines().slot_flags(), std::vector<bool>{true});
  // The dead spare was nobody's: its end never reached the page.
  EXPECT_TRUE(rig.events().empty());
}

TEST(Engines, TwoOverlappingPrepareSpareRunsLeaveOneSpare) {
  Rig rig;
  // Both runs wait inside engine_config until the second has asked, so both have a slot and are
  // starting an engine at once. Without the hold, the first could finish before the second begins
  // and nothing would overlap.
  rig.hold_configs(2);
  rig.engines().prepare_spare();
  rig.engines().prepare_spare();
  ASSERT_TRUE(rig.wait_spare());
  // The run that stored second shut its engine down and freed its slot.
  ASSERT_TRUE(eventually([&] {
    auto flags = rig.engines().slot_flags();
    // Either run may win, so both {true, false} and {false, true} are right. Waiting for this
    // state matters because the losing run gives its slot back some time after the spare is
    // visible.
    return flags.size() == 2 && flags[0] != flags[1];
  }));
  EXPECT_EQ(rig.configs_asked(), 2);
  EnginePtr spare = rig.engines().spare_engine();
  auto taken = rig.engines().take_engine(1, true);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->engine, spare);
  EXPECT_TRUE(rig.engines().slot_flags()[taken->slot]);
  EXPECT_FALSE(rig.engines().has_spare());
}

TEST(Engines, SpareEventsReachThePageOnlyAfterHandOver) {
  Rig rig;
  rig.engines().prepare_spare();
  ASSERT_TRUE(rig.wait_spare());
  EnginePtr spare = rig.engines().spare_engine();
  auto callback = [](const char* payload) {
    return json{{"event", "callback"}, {"type", 0}, {"name", "invalidate_tiles"}, {"payload", payload}};
  };
  // The reply comes after the emitted frames, so the handler has seen them by then.
  ASSERT_TRUE(spare->request({{"cmd", "emit"}, {"messages", {callback("avant")}}}, 60s));

  auto taken = rig.engines().take_engine(5, true);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->engine, spare);
  json after = callback("après");
  after["doc"] = 9;  // replaced by the document's id
  // The second message is an array, which has no place for a document id.
  ASSERT_TRUE(spare->request({{"cmd", "emit"}, {"messages", {after, json::array({1, 2})}}}, 60s));

  json expected = callback("après");
  expected["doc"] = 5;
  // Comparing the whole record also proves what is absent: the callback sent before the hand-over,
  // and the array. The one event left carries 5, not the 9 that the engine wrote.
  EXPECT_EQ(rig.events(), std::vector<json>{expected});
}

TEST(Engines, EngineExitReachesThePageWithTheDocumentId) {
  // A new engine is started for a known document, while a spare learns its document only at the
  // hand-over. The exit event must carry the id in both cases.
  for (bool from_spare : {true, false}) {
    SCOPED_TRACE(from_spare ? "moteur de réserve" : "nouveau moteur");
    Rig rig;
    if (from_spare) {
      rig.engines().prepare_spare();
      ASSERT_TRUE(rig.wait_spare());
    }
    auto taken = rig.engines().take_engine(7, true);
    ASSERT_TRUE(taken);
    taken->engine->send({{"cmd", "exit"}, {"code", 0}});
    EXPECT_TRUE(rig.wait_event({{"doc", 7}, {"event", "engine_exited"}}));
    // Its output closes a moment before the process can be reaped.
    EXPECT_TRUE(eventually([&] { return !taken->engine->is_alive(); }));
  }
}

TEST(Engines, FailedStartLeavesNoSlotAndKeepsTheSpare) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> fake;
    std::optional<std::string> config_error;
    std::string error_start;
  };
  const Case cases[] = {
      {"configuration", {}, "moteur introuvable : /nulle/part", "moteur introuvable : /nulle/part"},
      {"démarrage", {{"FAKE_START", "fatal"}, {"FAKE_ERROR", "bibliothèque absente"}}, std::nullopt,
       "bibliothèque absente"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A writer process with proofreading on: a spreadsheet does not take its spare.
    Rig rig(Kind::writer, true);
    rig.engines().prepare_spare();
    ASSERT_TRUE(rig.wait_spare());
    EnginePtr spare = rig.engines().spare_engine();
    // Changed only once the spare is ready, so that the failure hits the next start and not the
    // spare's.
    rig.set_fake(c.fake);
    rig.fail_config(c.config_error);

    auto taken = rig.engines().take_engine(2, false);
    ASSERT_FALSE(taken);
    // A prefix test: the error may go on after the expected text.
    EXPECT_EQ(taken.error().rfind(c.error_start, 0), 0u) << taken.error();
    // The spare holds slot 0. The failed start had taken slot 1 and gave it back, which leaves a
    // false flag because the table does not shrink.
    EXPECT_EQ(rig.engines().slot_flags(), (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.engines().spare_engine(), spare);
  }
}

TEST(Engines, ExitCollectionTakesDocumentsThenTheSpare) {
  Rig rig;
  std::vector<pid_t> pids;
  for (std::uint64_t doc : {1, 2}) {
    auto taken = rig.engines().take_engine(doc, true);
    ASSERT_TRUE(taken);
    pids.push_back(taken->engine->pid());
    // Taking an engine does not register the document. The slot and the engine are recorded
    // separately, and only then does collect find it.
    rig.engines().set_doc_slot(doc, taken->slot);
    rig.engines().insert_doc(doc, taken->engine);
  }
  rig.engines().prepare_spare();
  ASSERT_TRUE(rig.wait_spare());
  pid_t spare = rig.engines().spare_engine()->pid();

  // Collecting also empties the pool, so these pointers carry the engines on to the shutdown
  // below.
  auto all = rig.engines().collect();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->pid(), pids[0]);
  EXPECT_EQ(all[1]->pid(), pids[1]);
  EXPECT_EQ(all[2]->pid(), spare);
  EXPECT_EQ(rig.engines().open_count(), 0u);
  EXPECT_FALSE(rig.engines().has_spare());

  shutdown_in_order(std::move(all));
  // Checked without waiting: the processes must have ended by the time shutdown_in_order returns.
  for (pid_t pid : {pids[0], pids[1], spare}) EXPECT_FALSE(process_running(pid));
}

// Releasing a live engine shuts it down, for seconds when it does not answer: on the main
// thread that release happens elsewhere, and still ends the engine.
TEST(Engines, LastReleaseOnTheMainThreadDoesNotWaitForTheShutdown) {
  client::Timeouts slow = client::test::quick_timeouts();
  // The engine ignores the quit request, so a shutdown takes about this long. That gap is what
  // lets the test tell a release that waits from one that does not.
  slow.quit = std::chrono::seconds(5);
  Rig rig(Kind::writer, false, slow);
  rig.set_fake({{"FAKE_IGNORE_QUIT", "1"}});
  rig.make_this_the_main_thread();
  auto taken = rig.engines().take_engine(1, true);
  ASSERT_TRUE(taken);
  pid_t pid = taken->engine->pid();

  // The engine was never inserted as a document, so this is the last reference to it.
  taken->engine.reset();
  // Still running right after the reset: the release returned before the shutdown was over. A
  // release that waited would find the process gone here.
  EXPECT_TRUE(process_running(pid));
  EXPECT_TRUE(eventually([&] { return !process_running(pid); }));
}

}  // namespace
}  // namespace ulvo::pool::test
