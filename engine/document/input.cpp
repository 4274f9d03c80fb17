// Keyboard, pointer and text input for the document and its dialogs, UNO commands and
// their values, the selection, pasting, parts, zoom and visible area.
#include <string_view>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "common/json.hpp"
#include "common/text.hpp"
#include "engine/document/info.hpp"
#include "engine/document/language.hpp"
#include "engine/document/watch.hpp"
#include "engine/protocol/requests.hpp"
#include "engine/handlers.hpp"

namespace ulvo::engine {
namespace {

using nlohmann::json;
using D = LibreOfficeKitDocumentClass;

constexpr std::string_view kPlainText = "text/plain;charset=utf-8";
// A text document cuts a line of pasted plain text that reaches about 10,000 UTF-16 units
// into paragraphs (at a space past 9,900 units, else at 9,999, even inside a surrogate
// pair, whose character is lost). Text with longer lines goes in as successive pastes of
// pieces no longer than this, which join with no break between them.
constexpr std::size_t kPiece = 9000;

bool kind_is(const json& request, std::string_view value) {
  auto kind = read_string(request, "kind");
  return kind && *kind == value;
}

int key_type(const json& request) { return kind_is(request, "up") ? 1 : 0; }

int mouse_type(const json& request) {
  if (kind_is(request, "down")) return 0;
  if (kind_is(request, "up")) return 1;
  return 2;
}

int selection_type(const json& request) {
  if (kind_is(request, "start")) return 0;
  if (kind_is(request, "end")) return 1;
  return 2;
}

std::string text_or_empty(const json& request, std::string_view key) {
  return read_string(request, key).value_or("");
}

std::string mime_or_plain(const json& request) {
  return read_string(request, "mime").value_or(std::string(kPlainText));
}

bool is_text_document(const lok::Document& doc) {
  auto get_type = doc.fn<&D::getDocumentType>();
  return get_type && get_type(doc.handle()) == LOK_DOCTYPE_TEXT;
}

// A presentation or a drawing: its text lives in shapes, edited one at a time.
bool is_shapes_document(const lok::Document& doc) {
  auto get_type = doc.fn<&D::getDocumentType>();
  if (!get_type) return false;
  int type = get_type(doc.handle());
  return type == LOK_DOCTYPE_PRESENTATION || type == LOK_DOCTYPE_DRAWING;
}

// In a presentation or a drawing, the text cursor is shown exactly while a text is edited.
bool text_being_edited() {
  auto watch = current_watch();
  std::lock_guard guard(watch->lock);
  return watch->cursor_visible;
}

// Pastes UTF-8 plain text in pieces of at most kPiece units; true when every piece was
// accepted. A refused piece ends it, so nothing lands after a gap. A paste leaves out the
// last line feed of its text, so a piece that ends with one is given another: all of them
// but the last, and the last too when `keep_last_line_feed` holds.
bool paste_in_pieces(const lok::Document& doc, std::string_view text, bool keep_last_line_feed) {
  auto pieces = ulvo::split_utf16(text, kPiece);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string piece(pieces[i]);
    if (piece.ends_with('\n') && (keep_last_line_feed || i + 1 < pieces.size())) piece += '\n';
    if (!doc.paste(std::string(kPlainText), piece)) return false;
  }
  return true;
}

// Commits typed text. Writer takes text input in at a cost that grows fast with the length
// of the text, so a long text would keep it busy for minutes; a text document takes it as
// pasted plain text instead, with every line feed as typed (each piece still costs time in
// proportion to the paragraph it lands in). The view's clipboard is put back as it was, so
// that a later "Coller" still gives what the user copied.
void commit_text(const lok::Document& doc, const std::string& text) {
  if (ulvo::utf16_length(text) <= kPiece || !is_text_document(doc)) {
    doc.post_text(LOK_EXT_TEXTINPUT, text);
    doc.post_text(LOK_EXT_TEXTINPUT_END, text);
    return;
  }
  auto copied = doc.clipboard();
  paste_in_pieces(doc, text, true);
  doc.set_clipboard(copied.value_or(std::vector<lok::ClipboardItem>{}));
}

// Calls a document table entry when LibreOffice has it; nothing otherwise.
template <auto Member, class... A>
void call(const lok::Document& doc, A... args) {
  if (auto f = doc.fn<Member>()) f(doc.handle(), args...);
}

}  // namespace

ULVO_ENGINE_HANDLER(key) {
  (void)bytes;
  call<&D::postKeyEvent>(*engine.document, key_type(request), read_int(request, "char"),
                         read_int(request, "code"));
  return reply();
}

ULVO_ENGINE_HANDLER(mouse) {
  (void)bytes;
  call<&D::postMouseEvent>(*engine.document, mouse_type(request), read_int(request, "x"),
                           read_int(request, "y"), read_count(request, "count"),
                           read_count(request, "buttons"), read_int(request, "mods"));
  return reply();
}

ULVO_ENGINE_HANDLER(text) {
  (void)bytes;
  std::string text = text_or_empty(request, "text");
  if (kind_is(request, "preedit")) {
    engine.document->post_text(LOK_EXT_TEXTINPUT, text);
  } else {
    commit_text(*engine.document, text);
  }
  return reply();
}

ULVO_ENGINE_HANDLER(window_key) {
  (void)bytes;
  call<&D::postWindowKeyEvent>(*engine.document, static_cast<unsigned>(read_int(request, "window")),
                               key_type(request), read_int(request, "char"),
                               read_int(request, "code"));
  return reply();
}

ULVO_ENGINE_HANDLER(window_mouse) {
  (void)bytes;
  call<&D::postWindowMouseEvent>(
      *engine.document, static_cast<unsigned>(read_int(request, "window")), mouse_type(request),
      read_int(request, "x"), read_int(request, "y"), read_count(request, "count"),
      read_count(request, "buttons"), read_int(request, "mods"));
  return reply();
}

ULVO_ENGINE_HANDLER(window_text) {
  (void)bytes;
  auto window = static_cast<std::uint32_t>(read_int(request, "window"));
  std::string text = text_or_empty(request, "text");
  engine.document->post_window_text(window, 0, text);
  engine.document->post_window_text(window, 2, text);
  return reply();
}

ULVO_ENGINE_HANDLER(window_close) {
  (void)bytes;
  std::int32_t window = read_int(request, "window");
  call<&D::postWindow>(*engine.document, static_cast<unsigned>(window), 0,
                       static_cast<const char*>(nullptr));
  if (auto error = engine.office_instance.last_error()) {
    return failure("fermeture de la fenêtre " + std::to_string(window) + " : " + *error);
  }
  return reply();
}

ULVO_ENGINE_HANDLER(dialog_event) {
  (void)bytes;
  auto event = protocol::read_request<protocol::requests::dialog_event>(request);
  if (!event) return failure(event.error());
  call<&D::sendDialogEvent>(*engine.document, static_cast<unsigned long long>(event->window),
                            dump_json(event->event).c_str());
  return reply();
}

ULVO_ENGINE_HANDLER(uno) {
  (void)bytes;
  auto command = read_string(request, "command");
  if (!command) return failure("champ command manquant");
  if (command->rfind(".uno:", 0) != 0) return failure("seules les commandes .uno: sont acceptées");
  std::optional<std::string> arguments;
  auto args = request.find("args");
  if (args != request.end() && !args->is_null()) {
    arguments = dump_json(*args);
  }
  if (is_shapes_document(*engine.document) &&
      sets_language_of_text_being_edited(*command, args != request.end() ? *args : json()) &&
      !text_being_edited()) {
    return failure(std::string(kLanguageNeedsText));
  }
  engine.document->uno(*command, arguments, read_bool(request, "notify"));
  return reply();
}

ULVO_ENGINE_HANDLER(command_values) {
  (void)bytes;
  auto command = read_string(request, "command");
  if (!command) return failure("champ command manquant");
  std::string answer = engine.document->command_values(*command).value_or("");
  json values = json::parse(answer, nullptr, false);
  if (values.is_discarded()) values = answer;
  return reply({{"values", std::move(values)}});
}

ULVO_ENGINE_HANDLER(selection) {
  (void)bytes;
  const lok::Document& doc = *engine.document;
  auto get_type = doc.fn<&D::getSelectionType>();
  int type = get_type ? get_type(doc.handle()) : 0;
  auto text = doc.text_selection(mime_or_plain(request));
  return reply({{"type", type}, {"text", text ? json(*text) : json(nullptr)}});
}

ULVO_ENGINE_HANDLER(set_text_selection) {
  (void)bytes;
  call<&D::setTextSelection>(*engine.document, selection_type(request), read_int(request, "x"),
                             read_int(request, "y"));
  return reply();
}

ULVO_ENGINE_HANDLER(reset_selection) {
  (void)request;
  (void)bytes;
  call<&D::resetSelection>(*engine.document);
  return reply();
}

ULVO_ENGINE_HANDLER(paste) {
  std::string data;
  if (!bytes.empty()) {
    data = bytes;
  } else if (auto text = read_string(request, "data")) {
    data = std::move(*text);
  }
  std::string mime = mime_or_plain(request);
  const lok::Document& doc = *engine.document;
  if (mime != kPlainText || !is_text_document(doc) || ulvo::longest_line_utf16(data) <= kPiece) {
    return reply({{"pasted", doc.paste(mime, data)}});
  }
  bool pasted = paste_in_pieces(doc, data, false);
  // A single paste would leave the whole data in the view's clipboard; so do the pieces.
  doc.set_clipboard({{mime, data}});
  return reply({{"pasted", pasted}});
}

ULVO_ENGINE_HANDLER(set_part) {
  (void)bytes;
  call<&D::setPart>(*engine.document, read_int(request, "part"));
  return reply(info(*engine.document));
}

ULVO_ENGINE_HANDLER(set_part_mode) {
  (void)bytes;
  call<&D::setPartMode>(*engine.document, read_int(request, "mode"));
  return reply();
}

ULVO_ENGINE_HANDLER(client_zoom) {
  (void)bytes;
  call<&D::setClientZoom>(*engine.document, read_int(request, "tile_px_w"),
                          read_int(request, "tile_px_h"), read_int(request, "tile_twip_w"),
                          read_int(request, "tile_twip_h"));
  return reply();
}

ULVO_ENGINE_HANDLER(visible_area) {
  (void)bytes;
  call<&D::setClientVisibleArea>(*engine.document, read_int(request, "x"), read_int(request, "y"),
                                 read_int(request, "w"), read_int(request, "h"));
  return reply();
}

}  // namespace ulvo::engine
