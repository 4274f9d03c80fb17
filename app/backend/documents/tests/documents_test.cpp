// The document commands against fake engines: failures, closing, and what reaches the
// engine. Opening and painting real documents is documents_lo_test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "app/backend/documents/documents.hpp"
#include "app/backend/pool/tests/rig.hpp"
#include "common/sys_error.hpp"

namespace ulvo::documents {
namespace {

using nlohmann::json;
using pool::test::adopt;
using pool::test::eventually;
using pool::test::Kind;
using pool::test::process_running;
using pool::test::Rig;
using namespace std::chrono_literals;

TEST(LoadRequest, CarriesPathLockFlagAndPasswordOnlyWhenGiven) {
  struct Case {
    OpenArgs args;
    json expected;
  };
  const Case cases[] = {
      {{"doc.odt", false, std::nullopt},
       {{"cmd", "load"}, {"path", "doc.odt"}, {"ignore_lock", false}}},
      {{"/a/b.docx", true, ""},
       {{"cmd", "load"}, {"path", "/a/b.docx"}, {"ignore_lock", true}, {"password", ""}}},
      {{"x.ods", false, "secret"},
       {{"cmd", "load"}, {"path", "x.ods"}, {"ignore_lock", false}, {"password", "secret"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(load_request(c.args), c.expected);
}

// An open whose engine refuses the load, or cannot be had, leaves nothing behind: no
// document, no slot of its own, and the next open draws the next id.
TEST(DocOpen, FailedOpenLeavesNoEngineAndNoSlot) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> fake;
    std::string error;
  };
  const Case cases[] = {
      // The fake engine knows no "load": the engine's refusal, passed on unchanged.
      {"chargement refusé", {}, "commande inconnue : load"},
      {"démarrage impossible", {{"FAKE_START", "fatal"}, {"FAKE_ERROR", "pas de bibliothèque"}},
       "pas de bibliothèque"},
  };
  client::test::TempDir files;
  const std::string letter = files.write("lettre.odt").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(Kind::office);
    rig.set_fake(c.fake);
    auto opened = doc_open(rig.engines(), {letter, false, std::nullopt});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().rfind(c.error, 0), 0u) << opened.error();
    // The failed engine's end still reaches the page under its id.
    EXPECT_TRUE(rig.wait_event({{"doc", 1}, {"event", "engine_exited"}}));
    EXPECT_FALSE(rig.engines().doc_slot(1));
    EXPECT_EQ(rig.engines().open_count(), 0u);
    EXPECT_EQ(rig.engines().get(1).error(), "document fermé");
    // A spare started by the failed open may hold a slot; no other slot stays taken.
    rig.set_fake({});
    rig.engines().prepare_spare();
    ASSERT_TRUE(rig.wait_spare());
    EXPECT_TRUE(eventually([&] {
      auto flags = rig.engines().slot_flags();
      return std::count(flags.begin(), flags.end(), true) == 1;
    }));
    EXPECT_EQ(rig.engines().next_doc_id(), 2u);
  }
}

// Giving up an opening ends its engine at once, whether the engine is loading or still
// starting, and leaves nothing behind; other paths' openings and open documents stay.
TEST(DocCancel, EndsTheOpeningsOfThePathAndOnlyThem) {
  client::test::TempDir files;
  const std::string slow = files.write("lent.docx").string();
  const std::string other = files.write("autre.docx").string();
  for (bool starting : {false, true}) {
    SCOPED_TRACE(starting ? "engine still starting" : "engine loading");
    Rig rig(Kind::writer);
    rig.set_fake({{"FAKE_HOLD_LOAD", "1"}});
    // An open document of the same path is not an opening: it stays.
    pool::EnginePtr kept = adopt(rig.engines(), 90);
    ASSERT_TRUE(kept);
    if (starting) rig.hold_configs(2);  // the open's engine waits for one more start
    std::optional<Result<json>> answer;
    std::thread opener([&] { answer = doc_open(rig.engines(), {slow, false, std::nullopt}); });
    if (starting) {
      // adopt's start, then the open's, held.
      ASSERT_TRUE(eventually([&] { return rig.configs_asked() >= 2; }));
    } else {
      // Loading: the engine holds the slot and waits on "load".
      ASSERT_TRUE(eventually([&] { return rig.engines().doc_slot(1).has_value(); }));
    }
    doc_cancel(rig.engines(), other);  // another path: nothing happens
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(answer.has_value());
    doc_cancel(rig.engines(), slow);
    if (starting) rig.engines().prepare_spare();  // the start asked for goes on
    opener.join();
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error(), "ouverture annulée");
    EXPECT_FALSE(rig.engines().doc_slot(1));
    EXPECT_EQ(rig.engines().get(1).error(), "document fermé");
    EXPECT_TRUE(rig.wait_event({{"doc", 1}, {"event", "engine_exited"}}));
    EXPECT_TRUE(kept->is_alive());
    EXPECT_TRUE(rig.engines().get(90));
  }
}

TEST(DocOpen, PathWithNulByteIsRefusedBeforeAnythingStarts) {
  Rig rig;
  auto opened = doc_open(rig.engines(), {std::string("a\0b.odt", 7), false, std::nullopt});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "chemin invalide : octet nul");
  EXPECT_EQ(rig.configs_asked(), 0);
  EXPECT_TRUE(rig.engines().slot_flags().empty());
}

// A path that names no readable file is answered in the system's words before an engine is
// asked: the spare stays the spare, and each refusal still uses up an id.
TEST(DocOpen, PathThatIsNoReadableFileIsRefusedBeforeAnEngine) {
  client::test::TempDir files;
  const std::string folder = (files.path / "Dossier.odt").string();
  std::filesystem::create_directory(folder);
  const std::string plain = files.write("simple.odt").string();
  const std::string pipe = (files.path / "tube.odt").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  std::vector<Case> cases = {
      {(files.path / "absent.odt").string(), (files.path / "absent.odt").string() + " : ce fichier n'existe pas"},
      {folder, folder + " : c'est un dossier, pas un document"},
      // A parent that is a plain file: the path cannot be reached.
      {plain + "/lettre.odt", plain + "/lettre.odt : ce fichier n'existe pas"},
      {pipe, pipe + " n'est pas un fichier"},
      {"", " : ce fichier n'existe pas"},
      // A name that is not UTF-8 comes as its file URL, and is told as it reads.
      {"file://" + (files.path / "absent%E9.odt").string(), (files.path / "absent\uFFFD.odt").string() + " : ce fichier n'existe pas"},
      {"file:///tmp/%E9%2.odt", "chemin invalide : « file:///tmp/%E9%2.odt » n'est pas l'adresse d'un fichier de cet ordinateur"},
      {"file://serveur/a.odt", "chemin invalide : « file://serveur/a.odt » n'est pas l'adresse d'un fichier de cet ordinateur"},
  };
  if (::geteuid() != 0) {
    const std::string locked = files.write("verrouille.odt").string();
    ::chmod(locked.c_str(), 0);
    cases.push_back({locked, locked + " : lecture impossible (" + errno_text(EACCES) + ")"});
  }

  Rig rig;
  warm_engine(rig.engines());
  ASSERT_TRUE(rig.wait_spare());
  pid_t spare = rig.engines().spare_engine()->pid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = doc_open(rig.engines(), {c.path, false, std::nullopt});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.error);
  }
  ASSERT_TRUE(rig.engines().spare_engine());
  EXPECT_EQ(rig.engines().spare_engine()->pid(), spare);
  EXPECT_EQ(rig.configs_asked(), 1);
  EXPECT_EQ(rig.engines().open_count(), 0u);
  EXPECT_EQ(rig.engines().next_doc_id(), cases.size() + 1);
}

TEST(DocClose, EndsTheEngineFreesTheSlotAndIgnoresIdsNotOpen) {
  Rig rig;
  auto engine = adopt(rig.engines(), 1);
  ASSERT_TRUE(engine);
  pid_t pid = engine->pid();
  engine.reset();

  doc_close(rig.engines(), 1);
  EXPECT_FALSE(process_running(pid));
  EXPECT_FALSE(rig.engines().doc_slot(1));
  EXPECT_EQ(rig.engines().slot_flags(), std::vector<bool>{false});
  EXPECT_EQ(doc_call(rig.engines(), 1, {{"cmd", "info"}}).error(), "document fermé");

  // Twice, never opened, or 0: nothing changes.
  for (std::uint64_t doc : {1, 42, 0}) doc_close(rig.engines(), doc);
  EXPECT_EQ(rig.engines().slot_flags(), std::vector<bool>{false});
}

// Of two overlapping closes, only the one that took the engine out frees its slot, and
// only after the engine has ended.
TEST(DocClose, OverlappingClosesFreeTheSlotOnceAfterTheEngineEnded) {
  client::Timeouts slow = client::test::quick_timeouts();
  slow.quit = 120s;  // the engine ignores "quit": the first close waits until it ends
  Rig rig(Kind::writer, false, slow);
  rig.set_fake({{"FAKE_IGNORE_QUIT", "1"}});
  auto engine = adopt(rig.engines(), 1);
  ASSERT_TRUE(engine);
  std::size_t slot = *rig.engines().doc_slot(1);

  std::thread first([&] { doc_close(rig.engines(), 1); });
  ASSERT_TRUE(eventually([&] { return rig.engines().open_count() == 0; }));
  doc_close(rig.engines(), 1);
  EXPECT_TRUE(rig.engines().slot_flags()[slot]);
  EXPECT_EQ(rig.engines().doc_slot(1), slot);
  EXPECT_TRUE(engine->is_alive());

  engine->send({{"cmd", "exit"}, {"code", 0}});
  first.join();
  EXPECT_FALSE(engine->is_alive());
  EXPECT_FALSE(rig.engines().doc_slot(1));
  EXPECT_FALSE(rig.engines().slot_flags()[slot]);
}

TEST(DocCall, PassesTheRequestOnAndAnswersTheWholeReply) {
  Rig rig;
  ASSERT_TRUE(adopt(rig.engines(), 1));
  auto reply = doc_call(rig.engines(), 1, {{"cmd", "echo"}, {"id", 99}, {"inconnu", {1, 2}}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["ok"], true);
  EXPECT_EQ((*reply)["echo"]["inconnu"], json({1, 2}));
  EXPECT_EQ((*reply)["echo"]["id"], (*reply)["id"]);
  EXPECT_NE((*reply)["id"], 99);

  EXPECT_EQ(doc_call(rig.engines(), 1, {{"cmd", "fail"}, {"error", "refus"}}).error(), "refus");
  EXPECT_FALSE(doc_call(rig.engines(), 1, json::array()));
  EXPECT_EQ(doc_call(rig.engines(), 2, {{"cmd", "echo"}}).error(), "document fermé");
}

// The fake engine names the request it does not know, which shows what doc_paint sent.
TEST(DocPaint, NamesTheRequestPaintOrPaintWindow) {
  Rig rig;
  ASSERT_TRUE(adopt(rig.engines(), 1));
  struct Case {
    json req;
    std::string error;
  };
  const Case cases[] = {
      {{{"window", nullptr}}, "commande inconnue : paint_window"},
      {{{"window", 3}, {"cmd", "echo"}}, "commande inconnue : paint_window"},
      {{{"cmd", "info"}, {"px_w", 256}}, "commande inconnue : paint"},
      {nullptr, "commande inconnue : paint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.req.dump());
    EXPECT_EQ(doc_paint(rig.engines(), 1, c.req).error(), c.error);
  }
  EXPECT_FALSE(doc_paint(rig.engines(), 1, "paint"));
  EXPECT_EQ(doc_paint(rig.engines(), 5, nullptr).error(), "document fermé");
}

TEST(WarmEngine, StartsOneSpare) {
  Rig rig;
  warm_engine(rig.engines());
  EXPECT_TRUE(rig.wait_spare());
}

}  // namespace
}  // namespace ulvo::documents
