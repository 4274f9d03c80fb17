// The office's described dialogs ("jsdialog" callbacks) driven through "dialog_event": the
// find and replace dialog of a text document, and a name defined for a range of a
// spreadsheet. The office answers events on its own time, so every effect is waited for.
#include <chrono>
#include <string>

#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

using DescribedDialog = LoTest;

json payload_of(const json& message) {
  return json::parse(message.value("payload", ""), nullptr, false);
}

bool is_jsdialog(const json& m) {
  return m.value("event", "") == "callback" && m.value("name", "") == "jsdialog";
}

// Waits for the whole description of the dialog named `dialog` and gives its window id.
std::optional<std::uint64_t> wait_described(EngineProcess& engine, std::string_view dialog) {
  std::optional<std::uint64_t> window;
  engine.wait_message(
      [&](const json& m) {
        if (!is_jsdialog(m)) return false;
        json p = payload_of(m);
        if (!p.is_object() || p.contains("action") || p.value("dialogid", "") != dialog) return false;
        if (!p.value("id", json()).is_number_unsigned()) return false;
        window = p["id"].get<std::uint64_t>();
        return true;
      },
      120s);
  return window;
}

// Waits for an update of the widget `control` whose text holds `part`.
bool wait_update(EngineProcess& engine, std::string_view control, std::string_view part) {
  return engine
      .wait_message(
          [&](const json& m) {
            if (!is_jsdialog(m)) return false;
            json p = payload_of(m);
            if (!p.is_object() || p.value("action", "") != "update" || !p.contains("control")) return false;
            const json& c = p["control"];
            return c.value("id", "") == control && c.value("text", "").find(part) != std::string::npos;
          },
          60s)
      .has_value();
}

bool wait_closed(EngineProcess& engine, std::uint64_t window) {
  return engine
      .wait_message(
          [&](const json& m) {
            if (!is_jsdialog(m)) return false;
            json p = payload_of(m);
            return p.is_object() && p.value("action", "") == "close" && p.value("id", json()) == window;
          },
          60s)
      .has_value();
}

json event(std::uint64_t window, json fields) {
  return {{"cmd", "dialog_event"}, {"window", window}, {"event", std::move(fields)}};
}

json click(std::uint64_t window, std::string id) {
  return event(window, {{"id", std::move(id)}, {"type", "pushbutton"}, {"cmd", "click"}});
}

json change(std::uint64_t window, std::string id, std::string type, std::string data) {
  return event(window, {{"id", std::move(id)}, {"type", std::move(type)}, {"cmd", "change"},
                        {"data", std::move(data)}});
}

void go_to(EngineProcess& engine, std::string_view cell) {
  ask(engine, {{"cmd", "uno"},
               {"command", ".uno:GoToCell"},
               {"args", {{"ToPoint", {{"type", "string"}, {"value", cell}}}}}});
}

// The one cell's text, read through a selection of it.
std::string cell_text(EngineProcess& engine, std::string_view cell) {
  go_to(engine, cell);
  json reply = ask(engine, {{"cmd", "selection"}, {"mime", "text/plain;charset=utf-8"}});
  std::string text = reply.value("text", json("")).is_string() ? reply["text"].get<std::string>() : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The cell's text once it reads `want`, or the last one read when the deadline passes: the
// office takes typed input on its own thread.
std::string cell_when(EngineProcess& engine, std::string_view cell, std::string_view want) {
  auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string text;
  do {
    text = cell_text(engine, cell);
    if (text == want) break;
    engine.wait_event("callback", 500ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return text;
}

TEST_F(DescribedDialog, FindAndReplaceAllThenCloseAndSave) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:SearchDialog"}})), "");
  auto window = wait_described(*engine, "FindReplaceDialog");
  ASSERT_TRUE(window);

  ASSERT_EQ(error_of(ask(*engine, change(*window, "searchterm", "combobox", "page"))), "");
  ASSERT_EQ(error_of(ask(*engine, change(*window, "replaceterm", "combobox", "feuille"))), "");
  ASSERT_EQ(error_of(ask(*engine, click(*window, "replaceall"))), "");
  // The office's own answer, in the dialog: how many were replaced.
  EXPECT_TRUE(wait_update(*engine, "searchlabel", "remplacé 2 fois"));
  std::string text = document_text(*engine);
  EXPECT_NE(text.find("Deuxième feuille"), std::string::npos) << text;
  EXPECT_NE(text.find("Troisième feuille"), std::string::npos) << text;

  // The dialog's own close, as the page's cancel sends it; the document then saves.
  ASSERT_EQ(error_of(ask(*engine, event(*window, {{"id", "__DIALOG__"}, {"type", "dialog"}, {"cmd", "close"}}))), "");
  EXPECT_TRUE(wait_closed(*engine, *window));
  auto saved = call(*engine, {{"cmd", "save_in_place"}}, {}, 120s);
  EXPECT_EQ(error_of(saved.value), "");
}

TEST_F(DescribedDialog, NameDefinedForARangeServesAFormula) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::spreadsheet(dir.path()))), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:DefineName"}})), "");
  auto manage = wait_described(*engine, "ManageNamesDialog");
  ASSERT_TRUE(manage);

  // "Ajouter" closes the list of names and opens the dialog that defines one.
  ASSERT_EQ(error_of(ask(*engine, click(*manage, "add"))), "");
  auto define = wait_described(*engine, "DefineNameDialog");
  ASSERT_TRUE(define);
  ASSERT_EQ(error_of(ask(*engine, change(*define, "edit", "edit", "Total"))), "");
  ASSERT_EQ(error_of(ask(*engine, change(*define, "range", "edit", "$Feuille1.$A$1:$B$2"))), "");
  ASSERT_EQ(error_of(ask(*engine, click(*define, "add"))), "");
  auto back = wait_described(*engine, "ManageNamesDialog");
  ASSERT_TRUE(back);
  ASSERT_EQ(error_of(ask(*engine, event(*back, {{"id", "ok"}, {"type", "responsebutton"}, {"cmd", "click"}}))), "");
  ASSERT_TRUE(wait_closed(*engine, *back));

  // Typing reaches the cells again, and the name stands for the range in a formula.
  go_to(*engine, "D1");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", "=SOMME(Total)"}})), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "key"}, {"char", 13}, {"code", 1280}})), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "key"}, {"kind", "up"}, {"char", 13}, {"code", 1280}})), "");
  EXPECT_EQ(cell_when(*engine, "D1", "10"), "10");
  auto saved = call(*engine, {{"cmd", "save_in_place"}}, {}, 120s);
  EXPECT_EQ(error_of(saved.value), "");
}

TEST_F(DescribedDialog, AnEventOutsideItsBoundsIsRefused) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "dialog_event"}, {"window", "2"}, {"event", {{"id", "a"}, {"cmd", "b"}}}})),
            "champ window invalide : un numéro de fenêtre entier et positif est attendu");
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "dialog_event"}, {"window", 2}, {"event", {{"id", "a"}, {"cmd", 1}}}})),
            "champ event invalide : « cmd » n'est pas un texte");
  // An event for a window the office does not know changes nothing and fails nothing.
  EXPECT_EQ(error_of(ask(*engine, click(4242, "search"))), "");
  EXPECT_NE(document_text(*engine).find("Bonjour le monde"), std::string::npos);
}

}  // namespace
}  // namespace ulvo::engine::doctest
