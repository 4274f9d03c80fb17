// Keyboard, pointer and text input, selection, pasting, parts and command values on real
// documents. LibreOffice handles input events on its own thread, so results are polled
// for with a deadline.
#include <algorithm>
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

// How many bytes `a` and `b` have in common at their start.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(at - a.begin());
}

// Waits until the document's whole text begins with `expected`; when it does not, tells
// where it differs. Gives the text read last.
std::string expect_text_begins(EngineProcess& engine, const std::string& expected,
                               std::chrono::seconds limit = 60s) {
  std::string text = text_when(
      engine, [&](const std::string& t) { return t.starts_with(expected); }, limit);
  std::size_t same = common_prefix(expected, text);
  EXPECT_EQ(same, expected.size()) << "differs from byte " << same << ": «"
                                   << text.substr(same, 24) << "» (" << text.size() << " bytes)";
  return text;
}

const std::string kSmile = "\xF0\x9F\x98\x80";  // two UTF-16 units
const std::string kAccents = "\xC3\xA9\xE2\x82\xAC";  // "é€": two and three UTF-8 bytes

TEST_F(DocumentInput, LongTextArrivesExactlyAndKeepsTheClipboard) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  // "Bonjour", the first word, goes to the clipboard and stays selected.
  for (const char* command : {".uno:SelectWord", ".uno:Copy"}) {
    ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", command}, {"notify", true}})), "");
    ASSERT_TRUE(wait_uno_result(*engine, command).is_object()) << command;
  }
  // A long text replaces the selection. The engine hands it over in pieces of 9,000 UTF-16
  // units; here a surrogate pair straddles where the first piece would end, the second
  // ends with a line feed, a line runs across several pieces, and the text ends with a
  // line feed, which stays as typed.
  std::string typed = std::string(8999, 'x') + kSmile;
  for (int i = 0; i < 3000; ++i) typed += kAccents;
  typed += std::string(2997, 'b') + "\n";  // the second piece: 2 + 6,000 + 2,997 + 1 units
  typed += "\ncourt\n";
  for (int i = 0; i < 4000; ++i) typed += kAccents + kSmile + " ";
  typed += "\n";
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", typed}})), "");
  // Pasting right after it still gives what was copied.
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:Paste"}, {"notify", true}})), "");
  ASSERT_TRUE(wait_uno_result(*engine, ".uno:Paste").is_object());
  // Every character arrives, in order, and no line feed is added or lost.
  expect_text_begins(*engine, typed + "Bonjour le monde\n");
}

// One line of more than 36,000 UTF-16 units where a surrogate pair straddles every place a
// piece of 9,000 units would end, and another sits where a single paste of plain text
// would be cut (9,999 units).
std::string pairs_at_every_cut() {
  std::string line(8999, 'a');
  line += kSmile + std::string(997, 'b') + kSmile + std::string(7998, 'b');
  for (char letter : {'c', 'd'}) line += kSmile + std::string(8997, letter);
  return line + kSmile + "fin";
}

TEST_F(DocumentInput, LongTextsArriveExactlyByTextAndByPaste) {
  // Lines of every length: a line feed that ends a piece, an empty line, carriage returns,
  // characters of every UTF-8 length, a long line across several pieces.
  std::string lines = "court\n\n" + std::string(8992, 'x') + "\n";  // 9,000 units
  for (int i = 0; i < 3000; ++i) lines += kAccents;
  lines += "\r\n" + pairs_at_every_cut() + "\n" + std::string(12'000, 'y') + "\r\nderni\xC3\xA8re";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {{"one line, pairs at every cut", pairs_at_every_cut()}, {"many lines", lines}};
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  for (const auto& c : cases) {
    for (std::string via : {"text", "paste"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + via);
      // The whole document is selected, so what is sent replaces it all.
      ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:SelectAll"}, {"notify", true}})), "");
      ASSERT_TRUE(wait_uno_result(*engine, ".uno:SelectAll").is_object());
      json request = via == "text" ? json{{"cmd", "text"}, {"text", c.text}}
                                   : json{{"cmd", "paste"}, {"data", c.text}};
      json answer = ask(*engine, request);
      ASSERT_EQ(error_of(answer), "");
      if (via == "paste") {
        EXPECT_EQ(answer["pasted"], true);
      }
      std::string text = expect_text_begins(*engine, c.text);
      EXPECT_EQ(text.size(), c.text.size()) << "followed by «" << text.substr(c.text.size(), 24) << "»";
    }
  }
}

TEST_F(DocumentInput, PastedLongLinesArriveExactly) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  // Pasted whole, LibreOffice would cut the first line at 9,999 UTF-16 units, inside the
  // second surrogate pair; in pieces, the first piece would end inside the first pair and
  // the second piece ends with a line feed.
  std::string data = std::string(8999, 'a') + kSmile + std::string(997, 'b') + kSmile +
                     std::string(7998, 'c') + "\n" + "court\n";
  for (int i = 0; i < 6000; ++i) data += kAccents;
  data += " fin";
  json pasted = call(*engine, {{"cmd", "paste"}, {"mime", "text/plain;charset=utf-8"}}, data).value;
  EXPECT_EQ(pasted["pasted"], true);
  expect_text_begins(*engine, data + "Bonjour le monde\n");
  // The view's clipboard holds the whole data, as after a single paste, not its last piece:
  // pasting it over the selected document gives the data's start.
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:Paste"}, {"notify", true}})), "");
  ASSERT_TRUE(wait_uno_result(*engine, ".uno:Paste").is_object());
  expect_text_begins(*engine, std::string(8999, 'a') + kSmile + std::string(997, 'b'));
}

TEST_F(DocumentInput, FiveMillionCharactersKeepTheEngineAnswering) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  // Paragraphs of 20,000 characters, each given in several pieces.
  const std::string word = "Voil\xC3\xA0 un \xC3\xA9t\xC3\xA9 ";  // 13 characters
  std::string typed;
  for (int chars = 0; chars < 5'000'000; chars += 20'000) {
    for (int i = 0; i < 1538; ++i) typed += word;
    typed += "Fin !\n";  // 1,538 × 13 + 6 characters
  }
  // Ceilings far above what the engine takes (under a minute); typed as text input, such a
  // text kept LibreOffice busy for far longer.
  Message reply = call(*engine, {{"cmd", "text"}, {"text", typed}}, {}, 300s);
  ASSERT_EQ(error_of(reply.value), "");
  // Painting waits until LibreOffice has taken the whole text in.
  reply = call(*engine, {{"cmd", "paint"}, {"px_w", 64}, {"px_h", 64}, {"x", 0}, {"y", 0},
                         {"w", 960}, {"h", 960}},
               {}, 300s);
  ASSERT_EQ(error_of(reply.value), "");
  EXPECT_EQ(reply.bytes.size(), 64u * 64 * 4);
  expect_text_begins(*engine, typed + "Bonjour le monde\n", 300s);
  ASSERT_EQ(call(*engine, {{"cmd", "quit"}}, {}, 300s).value.value("bye", false), true);
  auto status = engine->wait_exit(120s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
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
  EXPECT_EQ(double_click(*engine, x, y, "Bonjour"), "Bonjour");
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
