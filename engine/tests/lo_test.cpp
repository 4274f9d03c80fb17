// The engine with real LibreOffice: start-up, "hello" and "quit", the dispatch of requests
// without a document, the request loop's edge cases, and the prepared profile.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/tests/harness.hpp"
#include "ulvo/version.hpp"

namespace {

using namespace ulvo::engine::testing;
using nlohmann::json;

// LibreOffice's first start in a fresh profile takes a few seconds.
constexpr auto start_limit = 120s;
constexpr auto limit = 60s;

// Turns a failure to launch into an exception, which fails the test with its message. Success
// means only that the process runs: each test still has to wait for "ready" or for the exit.
std::unique_ptr<EngineProcess> start(EngineOptions options = {}) {
  auto engine = EngineProcess::start(std::move(options));
  if (!engine) throw std::runtime_error(engine.error());
  return std::move(engine.value());
}

TEST(EngineLibreOffice, ReadyHelloQuit) {
  auto engine = start();
  auto ready = engine->wait_event("ready", start_limit);
  ASSERT_TRUE(ready) << engine->stderr_text();
  // Index 0 checks the order as well: the very first frame has to be the one that carries the
  // version.
  EXPECT_TRUE(engine->messages()[0].value.contains("libreoffice"));
  ASSERT_TRUE(ready->value["libreoffice"].is_string());
  // The event carries the version as JSON text inside a string, hence the parse, whereas the
  // "hello" reply below carries it as an object.
  auto version = json::parse(ready->value["libreoffice"].get<std::string>());
  // Ties the test to the installed LibreOffice: another release line fails here and in the "hello"
  // check.
  EXPECT_EQ(version["ProductVersion"], "7.4");

  auto hello = engine->request({{"cmd", "hello"}, {"id", 7}}, limit);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->value["engine"], ulvo::kVersion);
  EXPECT_TRUE(hello->value["libreoffice"].is_object());
  EXPECT_EQ(hello->value["libreoffice"]["ProductVersion"], "7.4");
  EXPECT_EQ(hello->value["id"], 7);
  EXPECT_EQ(hello->value["ok"], true);

  // "quit" ends the loop at once: the frame after it is never read.
  std::string frames = frame_bytes({{"cmd", "quit"}, {"id", 9}}) + frame_bytes({{"cmd", "hello"}, {"id", 10}});
  // Both frames go out together, so the second is already on its way when the engine handles
  // "quit".
  ASSERT_TRUE(engine->send_raw(frames));
  // Events have no "id"; the null default lets them pass through the matcher without throwing.
  auto bye = engine->wait_message([](const json& m) { return m.value("id", json()) == 9; }, limit);
  ASSERT_TRUE(bye);
  // The whole object is compared, so an additional field in the reply fails the test too.
  EXPECT_EQ(bye->value, json({{"bye", true}, {"id", 9}, {"ok", true}}));
  auto status = engine->wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited());
  EXPECT_EQ(status->code, 0);
  // This scan is conclusive only after wait_exit, which also waits for the output to be read to
  // its end; earlier, a reply to 10 could still be under way.
  for (const auto& m : engine->messages()) EXPECT_NE(m.value.value("id", json()), 10);
  std::string err = engine->stderr_text();
  EXPECT_NE(err.find("ulvo-engine " + std::string(ulvo::kVersion) +
                     " : démarrage de LibreOffice (/usr/lib/libreoffice/program)\n"),
            std::string::npos);
  EXPECT_NE(err.find("ulvo-engine : LibreOffice initialisé ({"), std::string::npos);
}

TEST(EngineLibreOffice, DispatchWithoutDocument) {
  auto engine = start();
  ASSERT_TRUE(engine->wait_event("ready", start_limit)) << engine->stderr_text();
  struct Case {
    json request;
    json reply;
  };
  // Command names are matched exactly, so "Load" and " load" are both unknown, and the second is
  // quoted with its leading space. An id comes back as it was sent, whether it is a fraction or a
  // nested object. An empty reply becomes a JSON null, which marks a case where only "id" and "ok"
  // are checked.
  std::vector<Case> cases = {
      {{{"cmd", 5}, {"id", 1}}, {{"error", "champ cmd manquant"}, {"id", 1}, {"ok", false}}},
      {{{"id", 2}}, {{"error", "champ cmd manquant"}, {"id", 2}, {"ok", false}}},
      {{{"cmd", "Load"}, {"id", 3}}, {{"error", "commande inconnue : Load"}, {"id", 3}, {"ok", false}}},
      {{{"cmd", " load"}, {"id", 4}}, {{"error", "commande inconnue :  load"}, {"id", 4}, {"ok", false}}},
      {{{"cmd", "info"}, {"id", 1.5}}, {{"error", "aucun document chargé"}, {"id", 1.5}, {"ok", false}}},
      {{{"cmd", "hello"}, {"id", {{"a", json::array({1, "é"})}}}}, {}},
  };
  // Each command serves as its own id, so a reply matched to the wrong request shows up. The path
  // is sent with all of them, yet the missing document is the error expected.
  for (const char* name : {"save", "save_as_location", "save_in_place", "paint", "paint_window", "key",
                           "mouse", "text", "window_key", "window_mouse", "window_text", "window_close",
                           "dialog_event", "uno", "command_values", "selection", "set_text_selection", "reset_selection",
                           "paste", "set_part", "set_part_mode", "client_zoom", "visible_area"})
    cases.push_back({{{"cmd", name}, {"id", name}, {"path", "/tmp/x.odt"}},
                     {{"error", "aucun document chargé"}, {"id", name}, {"ok", false}}});
  // One engine answers all the cases, so each also shows that the error before it did not stop the
  // loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto answer = engine->request(c.request, limit);
    ASSERT_TRUE(answer);
    if (c.reply.is_null()) {
      EXPECT_EQ(answer->value["id"], c.request["id"]);
      EXPECT_EQ(answer->value["ok"], true);
    } else {
      EXPECT_EQ(answer->value, c.reply);
    }
    EXPECT_EQ(answer->bytes, "");
  }

  // Messages without an "id" are answered with "id" null, in order.
  ASSERT_TRUE(engine->send(json::array({"cmd", "hello"})));
  // These go through send because request would add an id to a message that has none.
  ASSERT_TRUE(engine->send({{"cmd", "QUIT"}}));
  ASSERT_TRUE(engine->send(json("texte")));
  // The "ok" check comes first and keeps events out; reading "id" from a constant object requires
  // the key to exist.
  auto no_id = [](const json& m) { return m.contains("ok") && m["id"].is_null(); };
  // Each wait takes the first matching message not yet taken, so going through the texts in this
  // order verifies the order of the replies.
  for (std::string expected : {"champ cmd manquant", "commande inconnue : QUIT", "champ cmd manquant"}) {
    auto answer = engine->wait_message(no_id, limit);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, json({{"error", expected}, {"id", nullptr}, {"ok", false}}));
  }
  // The loop goes on after them, and a handler's own "id" and "ok" are overwritten.
  auto quit = engine->request({{"cmd", "quit"}, {"id", "dernier"}, {"ok", false}}, limit);
  ASSERT_TRUE(quit);
  // The request carried "ok" false, and the reply must still say true.
  EXPECT_EQ(quit->value, json({{"bye", true}, {"id", "dernier"}, {"ok", true}}));
  auto status = engine->wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

TEST(EngineLibreOffice, EndOfInputAndBadFramesEndTheEngine) {
  struct Case {
    const char* what;
    std::string tail;
    std::string message;
  };
  // The length is given because the text holds zero bytes: built from the literal alone, the
  // string would stop after its first byte.
  std::string too_large("\x01\x00\x00\x20\x00\x00\x00\x00", 8);
  std::vector<Case> cases = {
      {"end of input", "", ""},
      {"cut header", std::string("\x05\x00\x00", 3), ""},
      {"too large", too_large, "ulvo-engine: flux d'entrée invalide : trame trop grande\n"},
      {"not json", std::string("\x03\x00\x00\x00\x00\x00\x00\x00{{{", 11),
       "ulvo-engine: flux d'entrée invalide : message JSON illisible"},
  };
  // Each case ends its engine, so each needs a fresh one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = start();
    ASSERT_TRUE(engine->wait_event("ready", start_limit)) << engine->stderr_text();
    ASSERT_TRUE(engine->send_raw(c.tail));
    // Input is closed only where the engine should see it end. For the two invalid frames it stays
    // open, which proves that the bad frame itself ends the engine.
    if (c.message.empty()) engine->close_input();
    auto status = engine->wait_exit(limit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited());
    // Even an unreadable stream ends with code 0; code 1 is what the failed start in the next test
    // gives.
    EXPECT_EQ(status->code, 0);
    // The single frame is "ready": the complaint about the input goes to standard error and never
    // out as a frame.
    EXPECT_EQ(engine->messages().size(), 1u);
    std::string err = engine->stderr_text();
    // A header cut short counts as a plain end of input, so it must leave no complaint either.
    if (c.message.empty())
      EXPECT_EQ(err.find("flux d'entrée invalide"), std::string::npos);
    else
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(EngineLibreOffice, EmptyProgramFolderIsFatal) {
  TempFolder empty;
  EngineOptions options;
  options.program_dir = empty.path;
  auto engine = start(options);
  // No "ready" can come from an empty folder, so the test waits directly for the exit, after which
  // the list of frames is complete.
  auto status = engine->wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 1);
  auto frames = engine->messages();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].value,
            json({{"error", "aucune bibliothèque LibreOffice trouvée"}, {"event", "fatal"}}));
  EXPECT_NE(engine->stderr_text().find(
                "ulvo-engine : échec de l'initialisation : aucune bibliothèque LibreOffice trouvée\n"),
            std::string::npos);
}

TEST(EngineLibreOffice, ProfileIsPreparedBeforeLibreOfficeStarts) {
  EngineOptions options;
  options.env = {{"ULVO_ENGINE_DOC_LANG", "fr-CH"}, {"ULVO_ENGINE_GRAMMAR_URL", "http://127.0.0.1:9/jeton/v2/"}};
  auto engine = start(options);
  ASSERT_TRUE(engine->wait_event("ready", start_limit)) << engine->stderr_text();
  std::string user = engine->profile() + "/user";
  struct stat st;
  ASSERT_EQ(::stat(engine->profile().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: the folder is open
  // to its owner alone, and the settings file below is readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((user + "/registrymodifications.xcu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::stringstream content;
  content << std::ifstream(user + "/registrymodifications.xcu").rdbuf();
  EXPECT_NE(content.str().find("<prop oor:name=\"DefaultLocale\" oor:op=\"fuse\"><value>fr-CH</value>"),
            std::string::npos);
  EXPECT_NE(content.str().find("<value>http://127.0.0.1:9/jeton/v2/</value>"), std::string::npos);
  // Standard error is read on a thread of its own, so this line may arrive after "ready"; waiting
  // for it avoids a chance failure that a single look could give.
  EXPECT_TRUE(engine->wait_stderr("ulvo-engine : correction du français par UlvoCorrect\n", limit));

  // LibreOffice runs with this profile: it names itself after the product setting.
  auto hello = engine->request({{"cmd", "hello"}}, limit);
  ASSERT_TRUE(hello);
  // The name comes from the running library, so it shows that the prepared settings were loaded
  // and not merely written to disk.
  EXPECT_EQ(hello->value["libreoffice"]["ProductName"], "UlvoOffice");
}

}  // namespace
