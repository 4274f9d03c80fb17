// Keyboard, pointer and text input, selection, pasting, parts and command values on real
// documents. LibreOffice handles input events on its own thread, so results are polled
// for with a deadline.
#include <chrono>
#include <thread>

#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

using DocumentInput = LoTest;

// Reads the whole text until `accept` takes it or the deadline passes; gives the last one.
template <class Accept>
std::string text_when(EngineProcess& engine, Accept accept, std::chrono::seconds limit = 60s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  do {
    text = document_text(engine);
    if (accept(text)) break;
    // Wait for whatever LibreOffice reports next rather than spinning.
    engine.wait_event("callback", 500ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return text;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST_F(DocumentInput, TypedTextAndKeys) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");

  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", "Ça marche "}})), "");
  // Selecting everything before the input has landed would let the input replace it all:
  // the text is read once LibreOffice reports the document changed.
  ASSERT_TRUE(wait_callback(*engine, "state_changed", ".uno:ModifiedStatus=true"));
  std::string text = text_when(*engine, [](const std::string& t) {
    return t.rfind("Ça marche Bonjour le monde", 0) == 0;
  });
  EXPECT_EQ(text.rfind("Ça marche Bonjour le monde", 0), 0u) << text;
  json selection = ask(*engine, {{"cmd", "selection"}});
  EXPECT_EQ(selection.value("type", 0), 1);  // text

  // Everything is selected now: a typed key replaces it.
  constexpr int kKeyX = 512 + 23;
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "key"}, {"kind", "input"}, {"char", 'x'}, {"code", kKeyX}})), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "key"}, {"kind", "up"}, {"char", 'x'}, {"code", kKeyX}})), "");
  text = text_when(*engine, [](const std::string& t) { return t == "x"; });
  EXPECT_EQ(text, "x");
}

// The rectangle "x, y, w, h" of the first text cursor LibreOffice reported.
std::vector<int> cursor_rectangle(EngineProcess& engine) {
  auto event = wait_callback(engine, "invalidate_visible_cursor", "", 60s);
  if (!event) return {};
  std::string payload = event->value("payload", "");
  json parsed = json::parse(payload, nullptr, false);
  if (parsed.is_object()) payload = parsed.value("rectangle", "");
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at < payload.size() && numbers.size() < 4) {
    std::size_t used = 0;
    numbers.push_back(std::stoi(payload.substr(at), &used));
    at += used;
    while (at < payload.size() && (payload[at] == ',' || payload[at] == ' ')) ++at;
  }
  return numbers;
}

TEST_F(DocumentInput, DoubleClickSelectsAWord) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  auto cursor = cursor_rectangle(*engine);
  ASSERT_EQ(cursor.size(), 4u);
  // A point inside "Bonjour", the first word, right of the cursor at its start.
  int x = cursor[0] + 300, y = cursor[1] + cursor[3] / 2;
  for (int count : {1, 2}) {
    for (const char* kind : {"down", "up"}) {
      ASSERT_EQ(error_of(ask(*engine, {{"cmd", "mouse"}, {"kind", kind}, {"x", x}, {"y", y},
                                       {"count", count}, {"buttons", 1}})),
                "");
    }
  }
  auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string selected;
  while (std::chrono::steady_clock::now() < deadline) {
    json text = ask(*engine, {{"cmd", "selection"}})["text"];
    selected = text.is_string() ? text.get<std::string>() : "";
    if (selected == "Bonjour") break;
    engine->wait_event("callback", 500ms);
  }
  EXPECT_EQ(selected, "Bonjour");
}

TEST_F(DocumentInput, PasteTextAndBinaryPart) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  json pasted = ask(*engine, {{"cmd", "paste"}, {"mime", "text/plain;charset=utf-8"},
                              {"data", "Collé ici. "}});
  EXPECT_EQ(pasted["pasted"], true);
  // The binary part wins over "data"; no "mime" means plain UTF-8 text.
  pasted = call(*engine, {{"cmd", "paste"}, {"data", "ignoré"}}, "Binaire. ").value;
  EXPECT_EQ(pasted["pasted"], true);
  std::string text = text_when(*engine, [](const std::string& t) {
    return contains(t, "Collé ici. Binaire. Bonjour");
  });
  EXPECT_TRUE(contains(text, "Collé ici. Binaire. Bonjour")) << text;
  EXPECT_FALSE(contains(text, "ignoré"));
}

TEST_F(DocumentInput, SetPartOnPresentation) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::presentation(dir.path()))), "");
  json info = ask(*engine, {{"cmd", "set_part"}, {"part", 1}});
  ASSERT_EQ(error_of(info), "");
  EXPECT_EQ(info["part"], 1);
  EXPECT_EQ(info["part_names"], json({"Un", "Deux"}));
  EXPECT_TRUE(info.contains("part_hashes"));
  EXPECT_EQ(ask(*engine, {{"cmd", "info"}})["part"], 1);
  // A fractional part reads 0.
  EXPECT_EQ(ask(*engine, {{"cmd", "set_part"}, {"part", 1.0}})["part"], 0);
}

TEST_F(DocumentInput, CommandValuesAndUnoChecks) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  json fonts = ask(*engine, {{"cmd", "command_values"}, {"command", ".uno:CharFontName"}});
  ASSERT_EQ(error_of(fonts), "");
  ASSERT_TRUE(fonts["values"].is_object()) << fonts.dump().substr(0, 200);
  EXPECT_EQ(fonts["values"].value("commandName", ""), ".uno:CharFontName");
  ASSERT_TRUE(fonts["values"]["commandValues"].is_object());
  EXPECT_FALSE(fonts["values"]["commandValues"].empty());

  struct Case {
    json request;
    std::string error;
  } cases[] = {
      {{{"cmd", "uno"}}, "champ command manquant"},
      {{{"cmd", "uno"}, {"command", 3}}, "champ command manquant"},
      {{{"cmd", "uno"}, {"command", ".UNO:Bold"}}, "seules les commandes .uno: sont acceptées"},
      {{{"cmd", "uno"}, {"command", "vnd.sun.star.script:x"}},
       "seules les commandes .uno: sont acceptées"},
      {{{"cmd", "command_values"}}, "champ command manquant"},
      {{{"cmd", "uno"}, {"command", ".uno:Bold"}, {"args", nullptr}}, ""},
      {{{"cmd", "uno"}, {"command", ".uno:Bold"}, {"args", json::object()}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(ask(*engine, c.request)), c.error) << c.request;

  // A UNO command posted with "notify" reports its result as a callback.
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:SelectAll"}, {"notify", true}})), "");
  json result = wait_uno_result(*engine, ".uno:SelectAll");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["success"], true);
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "reset_selection"}})), "");
  EXPECT_EQ(ask(*engine, {{"cmd", "selection"}}).value("type", -1), 0);
}

}  // namespace
}  // namespace ulvo::engine::doctest
