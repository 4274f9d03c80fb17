// The language commands on real documents of the four kinds: with and without a text being
// edited, with and without a selection, the engine lives through each of them, and where the
// office carries the command out the language is found in the document's text attributes
// (read back from a copy written in the flat format, or from a drawing's content.xml).
#include <functional>
#include <string>
#include <vector>

#include "common/process.hpp"
#include "common/testing/flat_odf.hpp"
#include "engine/document/language.hpp"
#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

using DocumentLanguage = LoTest;

// A presentation or a drawing with two text frames; the first one's text starts at about
// (1276, 1205) twips, and (14000, 10500) is empty page.
std::string frames(const std::filesystem::path& dir, const std::string& name, bool presentation) {
  const char* body = presentation ? "presentation" : "drawing";
  std::string inner = R"(<office:automatic-styles>
 <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm"
  fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm"
  fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:)" + std::string(body) +
                      R"(><draw:page draw:name="p1" draw:master-page-name="Standard">
<draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>Bonjour le monde</text:p></draw:text-box></draw:frame>
<draw:frame svg:x="2cm" svg:y="10cm" svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>Second cadre</text:p></draw:text-box></draw:frame>
</draw:page></office:)" + body + "></office:body>";
  std::string path = (dir / (name + (presentation ? ".fodp" : ".fodg"))).string();
  fixtures::write_file(path, ulvo::testing::flat_odf(presentation ? "presentation" : "graphics", inner));
  return path;
}

enum class Kind { text, spreadsheet, presentation, drawing };

struct Mode {
  const char* name;
  bool editing;
  bool selection;
};
constexpr Mode kModes[] = {
    {"rien", false, false},
    {"sélection", false, true},
    {"édition", true, false},
    {"édition et sélection", true, true},
};

struct Command {
  const char* language;  // the "Language" argument: scope and language
  // The language the text gets when the office carries the command out ("en-CA" is
  // fo:language="en" fo:country="CA"); null when it is not read back (a reset).
  const char* applied;
};
constexpr Command kCommands[] = {
    {"Paragraph_Anglais (Canada)", "en-CA"},
    {"Current_Anglais (États-Unis d'Amérique)", "en-US"},
    {"Paragraph_LANGUAGE_NONE", "zxx-none"},
    {"Current_LANGUAGE_NONE", nullptr},
    {"Paragraph_RESET_LANGUAGES", nullptr},
    {"Current_RESET_LANGUAGES", nullptr},
    {"Default_Français (France)", "fr-FR"},
    {"Default_LANGUAGE_NONE", nullptr},
    {"Default_RESET_LANGUAGES", nullptr},
};

bool text_scope(const Command& c) {
  std::string_view l = c.language;
  return l.starts_with("Paragraph_") || l.starts_with("Current_");
}

// Where the office surely carries the command out, and the result can be read back. The whole
// text takes a language anywhere; a text document's paragraph and selection always have some
// text; the shapes' text takes the paragraph's and the selection's while it is edited. A
// spreadsheet's cell being edited takes them in the office's own time, which may come after
// the cell is entered for the reading: there only the whole text's is read back.
bool applies(Kind kind, const Mode& mode, const Command& c) {
  if (!text_scope(c) || kind == Kind::text) return true;
  if (kind == Kind::spreadsheet) return false;
  return mode.editing;
}

// The last payload of the callback `name` so far; none before the first.
std::optional<std::string> last_payload(EngineProcess& engine, std::string_view name) {
  std::optional<std::string> last;
  for (const auto& m : engine.messages())
    if (m.value.value("event", "") == "callback" && m.value.value("name", "") == name)
      last = m.value.value("payload", "");
  return last;
}

// Waits until `accept` takes the last payload of `name` (none when there is none yet).
bool until_payload(EngineProcess& engine, std::string_view name,
                   const std::function<bool(const std::optional<std::string>&)>& accept,
                   std::chrono::seconds limit = 60s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (accept(last_payload(engine, name))) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine.wait_event("callback", 200ms);
  }
}

const auto shown = [](const std::optional<std::string>& p) { return p == "true"; };
const auto hidden = [](const std::optional<std::string>& p) { return !p || *p != "true"; };
const auto some = [](const std::optional<std::string>& p) { return p && !p->empty() && *p != "EMPTY"; };
const auto none = [](const std::optional<std::string>& p) { return !p || p->empty() || *p == "EMPTY"; };

class Session {
 public:
  Session(EngineProcess& engine, Kind kind, const fixtures::TempDir& dir)
      : engine_(engine), kind_(kind), dir_(dir) {}

  void uno(const std::string& command, json args = nullptr) {
    ASSERT_EQ(error_of(ask(engine_, {{"cmd", "uno"}, {"command", command}, {"args", args}})), "");
  }
  void click(int x, int y) {
    for (const char* kind : {"down", "up"})
      ASSERT_EQ(error_of(ask(engine_, {{"cmd", "mouse"}, {"kind", kind}, {"x", x}, {"y", y}})), "");
  }
  void key(int code) {
    ASSERT_EQ(error_of(ask(engine_, {{"cmd", "key"}, {"char", 0}, {"code", code}})), "");
    ASSERT_EQ(error_of(ask(engine_, {{"cmd", "key"}, {"kind", "up"}, {"char", 0}, {"code", code}})), "");
  }

  // Starts editing with `action` and waits for the text cursor. The office now and then
  // loses a click or a typed text that comes while it is busy: the action is made again.
  bool edit(const std::function<void()>& action) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      action();
      if (::testing::Test::HasFatalFailure()) return false;
      if (until_payload(engine_, "cursor_visible", shown, 10s)) return true;
    }
    return false;
  }

  // Puts the document in `mode`, from whatever the last command left, and waits until the
  // office reports it so.
  void enter(const Mode& mode) {
    constexpr int kEscape = 1281;
    switch (kind_) {
      case Kind::text:
        uno(".uno:GoToStartOfDoc");
        if (mode.selection) {
          uno(".uno:SelectWord");
          ASSERT_TRUE(until_payload(engine_, "text_selection", some));
        } else {
          ASSERT_TRUE(until_payload(engine_, "text_selection", none));
        }
        return;
      case Kind::spreadsheet:
        key(kEscape);
        ASSERT_TRUE(until_payload(engine_, "cursor_visible", hidden));
        uno(".uno:GoToCell", {{"ToPoint", {{"type", "string"}, {"value", mode.selection && !mode.editing ? "A1:B2" : "A1"}}}});
        if (mode.editing) {
          ASSERT_TRUE(edit([&] { ASSERT_EQ(error_of(ask(engine_, {{"cmd", "text"}, {"text", "abc"}})), ""); }));
          if (mode.selection) {
            uno(".uno:SelectAll");
            ASSERT_TRUE(until_payload(engine_, "text_selection", some));
          }
        }
        return;
      case Kind::presentation:
      case Kind::drawing:
        key(kEscape);
        click(14000, 10500);
        ASSERT_TRUE(until_payload(engine_, "cursor_visible", hidden));
        ASSERT_TRUE(until_payload(engine_, "graphic_selection", none));
        if (mode.editing) {
          ASSERT_TRUE(edit([&] { click(1276 + 300, 1205 + 200); }));
          if (mode.selection) {
            uno(".uno:SelectAll");
            ASSERT_TRUE(until_payload(engine_, "text_selection", some));
          }
        } else if (mode.selection) {
          uno(".uno:SelectAll");
          ASSERT_TRUE(until_payload(engine_, "graphic_selection", some));
        }
        return;
    }
  }

  // The document as the office would write it: the flat XML, or a drawing's content.xml.
  std::string written() {
    // What is being typed goes into the document first.
    if (kind_ == Kind::spreadsheet) key(1280);
    if (kind_ == Kind::presentation || kind_ == Kind::drawing) key(1281);
    const char* format = kind_ == Kind::text          ? "fodt"
                         : kind_ == Kind::spreadsheet  ? "fods"
                         : kind_ == Kind::presentation ? "fodp"
                                                       : "odg";
    // A name of its own each time, so a reading never finds an earlier copy.
    std::string copy = dir_ / ("copie-" + std::to_string(++copies_) + "." + format);
    EXPECT_EQ(error_of(ask(engine_, {{"cmd", "save"}, {"path", copy}, {"format", format}})), "");
    if (kind_ != Kind::drawing) return fixtures::read_file(copy);
    ulvo::SpawnOptions unzip;
    unzip.argv = {"unzip", "-p", copy, "content.xml"};
    auto content = ulvo::run_capture(unzip);
    EXPECT_TRUE(content && content->status.success());
    return content ? content->out : "";
  }

  // Whether the written document has text in `language` ("en-CA"). No language ("zxx-none")
  // is written so by the text documents and as "none-none" by the others.
  static bool has_language(const std::string& xml, std::string_view language) {
    auto has = [&](std::string_view l) {
      auto dash = l.find('-');
      std::string attributes = "fo:language=\"" + std::string(l.substr(0, dash)) + "\" fo:country=\"" +
                               std::string(l.substr(dash + 1)) + "\"";
      return xml.find(attributes) != std::string::npos;
    };
    return has(language) || (language == "zxx-none" && has("none-none"));
  }

 private:
  EngineProcess& engine_;
  Kind kind_;
  const fixtures::TempDir& dir_;
  static inline int copies_ = 0;
};

// Every language named in the written document, for failure messages.
std::string languages_in(const std::string& xml) {
  std::string out;
  for (std::size_t at = xml.find("fo:language=\""); at != std::string::npos; at = xml.find("fo:language=\"", at + 1))
    out += xml.substr(at, xml.find('/', at) - at).substr(0, 48) + "; ";
  return out;
}

// Makes the document under a name of its own: an engine that ends leaves its lock, and the
// next one would open the same file read-only.
using Maker = std::function<std::string(const std::string& name)>;

void every_language_command(Kind kind, const Maker& make, const fixtures::TempDir& dir) {
  const bool shapes = kind == Kind::presentation || kind == Kind::drawing;
  int n = 0;
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    json loaded = load(*engine, make("document-" + std::to_string(++n)));
    ASSERT_EQ(error_of(loaded), "");
    ASSERT_EQ(loaded.value("read_only", true), false);
    Session session(*engine, kind, dir);
    for (const Command& command : kCommands) {
      SCOPED_TRACE(command.language);
      session.enter(mode);
      if (::testing::Test::HasFatalFailure()) return;
      json reply = ask(*engine, {{"cmd", "uno"},
                                 {"command", std::string(".uno:LanguageStatus?Language:string=") + command.language}});
      // The shapes' text takes the paragraph's or the selection's language only while edited.
      bool refused = shapes && !mode.editing && text_scope(command);
      EXPECT_EQ(error_of(reply), refused ? std::string(kLanguageNeedsText) : "");
      // Alive: it answers, and takes the input that puts the document in the mode again for
      // the next command (which the office handles after this one).
      ASSERT_EQ(error_of(ask(*engine, {{"cmd", "info"}})), "") << engine->stderr_text();
      if (!command.applied || (!refused && !applies(kind, mode, command))) continue;
      if (refused) {
        EXPECT_FALSE(Session::has_language(session.written(), command.applied));
        continue;
      }
      // LibreOffice applies it in its own time.
      auto deadline = std::chrono::steady_clock::now() + 30s;
      std::string xml;
      while (!Session::has_language(xml = session.written(), command.applied) &&
             std::chrono::steady_clock::now() < deadline)
        engine->wait_event("callback", 500ms);
      EXPECT_TRUE(Session::has_language(xml, command.applied)) << languages_in(xml);
    }
    // The last command too has been through: the office took the input sent after it.
    session.enter(mode);
    EXPECT_FALSE(engine->output_ended()) << engine->stderr_text();
  }
}

TEST_F(DocumentLanguage, TextDocument) {
  every_language_command(Kind::text, [&](const std::string& name) { return fixtures::text_document(dir.path(), name + ".fodt"); }, dir);
}

TEST_F(DocumentLanguage, Spreadsheet) {
  every_language_command(Kind::spreadsheet, [&](const std::string& name) { return fixtures::spreadsheet(dir.path(), name + ".fods"); }, dir);
}

TEST_F(DocumentLanguage, Presentation) {
  every_language_command(Kind::presentation, [&](const std::string& name) { return frames(dir.path(), name, true); }, dir);
}

TEST_F(DocumentLanguage, Drawing) {
  every_language_command(Kind::drawing, [&](const std::string& name) { return frames(dir.path(), name, false); }, dir);
}

}  // namespace
}  // namespace ulvo::engine::doctest
