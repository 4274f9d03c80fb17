// A small stand-in for the office library, for what real LibreOffice cannot be made to do.
// It is configured through FAKE_LOK_* variables read when the entry point is called, and
// reports the calls it receives on standard error as "fake: ..." lines.
#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.h>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Stands in for the office library with two static function tables, one for the office and one for
// a single document, whose entries log their arguments and return fixed or environment-driven
// answers. The entry point has to run first: it resets the shared state, fills both tables and
// returns the address of the static office object. Loading then hands out the static document, so
// there is one office and one document per process, however often they are asked for. Callbacks
// registered on the office are kept in file-level variables and fired later from the version
// query, either on the caller's thread or from a detached one.
LibreOfficeKitClass office_class;
LibreOfficeKit office{&office_class};
LibreOfficeKitDocumentClass document_class;
LibreOfficeKitDocument document{&document_class};

LibreOfficeKitCallback office_cb = nullptr;
void* office_cb_data = nullptr;
LibreOfficeKitCallback document_cb = nullptr;
void* document_cb_data = nullptr;
// Atomic, counted from 1 by a pre-increment in get_version_info and put back to 0 by the entry
// point.
std::atomic<int> version_calls{0};

// The fallback applies when the variable is unset, not when it is set to nothing: FAKE_LOK_ERROR
// set to an empty text gives an empty error, not the default one.
std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// Commas around both the list and the name make this match whole names. With "paintTile,paste" the
// text searched is ",paintTile,paste,", so "paste" is found but "paint" is not. A space after a
// comma would become part of the name and prevent the match.
bool missing(const char* entry) {
  std::string list = "," + env("FAKE_LOK_MISSING") + ",";
  return list.find("," + std::string(entry) + ",") != std::string::npos;
}

// The line is built first and handed over in one unbuffered write, so lines from the burst thread
// and the calling threads are not put together piece by piece, and none waits in a buffer if the
// process ends abruptly.
void report(const std::string& line) {
  std::string text = "fake: " + line + "\n";
  (void)!::write(2, text.data(), text.size());
}

// The result comes from malloc and belongs to the caller, who releases it with free, as free_error
// does. Text after an embedded zero byte is lost.
char* copy(const std::string& s) { return strdup(s.c_str()); }

// Fires `count` office callbacks from a thread of its own, racing the engine's replies.
void burst(int count) {
  // The count is captured by value because burst returns while the detached thread still runs.
  // Nothing joins it, so the "burst done" line is the sign that every callback has been delivered.
  std::thread([count] {
    for (int i = 0; i < count; ++i) {
      // The accent, quote, backslash and line break force whoever puts this payload into JSON to
      // escape it correctly.
      std::string payload = "rafale " + std::to_string(i) + " é \"\\\n";
      // Types cycle from -3 to 76, so negative ones are included: i = 0 gives -3, i = 79 gives 76
      // and i = 80 starts again at -3.
      int type = i % 80 - 3;
      // Password requests go out as type 0 here, which leaves the "password" action as their only
      // source.
      if (type == LOK_CALLBACK_DOCUMENT_PASSWORD || type == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY)
        type = 0;
      // The payload dies at the end of this iteration, so a receiver that needs it later has to
      // copy it during the call.
      office_cb(type, payload.c_str(), office_cb_data);
    }
    report("burst done");
  }).detach();
}

char* get_version_info(LibreOfficeKit*) {
  int call = ++version_calls;
  // The first two calls come from the engine's start-up; later ones from "hello".
  if (call > 2) {
    // Except for a burst, the callbacks run on the caller's thread before the version is returned,
    // so the receiver is entered while its own getVersionInfo call is still in progress. An
    // unknown action, or no registered callback, leaves just the version.
    std::string action = env("FAKE_LOK_ON_HELLO");
    if (action == "password" && office_cb) {
      office_cb(LOK_CALLBACK_DOCUMENT_PASSWORD, "file:///tmp/protege.odt", office_cb_data);
      office_cb(LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY, "file:///tmp/protege.odt",
                office_cb_data);
    } else if (action.rfind("burst=", 0) == 0 && office_cb && call == 3) {
      // Only the third call starts a burst, so repeated "hello" requests do not start more
      // threads. The 6 skips "burst=": "burst=500" passes "500" to atoi, and a text without digits
      // gives 0 callbacks.
      burst(std::atoi(action.c_str() + 6));
    } else if (action == "callbacks" && office_cb) {
      office_cb(LOK_CALLBACK_STATE_CHANGED, ".uno:Bold=true", office_cb_data);
      // A negative type with a null payload, then a type with no name in the table: the receiver
      // has to cope with both.
      office_cb(-1, nullptr, office_cb_data);
      office_cb(99, "hors table", office_cb_data);
    }
  }
  std::string version = env("FAKE_LOK_VERSION", "{\"ProductName\":\"Fake\",\"ProductVersion\":\"0.1\"}");
  return copy(version);
}

// The value "null" yields a null pointer, a library that has no error text, which differs from an
// empty text.
char* get_error(LibreOfficeKit*) {
  std::string error = env("FAKE_LOK_ERROR", "fichier introuvable");
  return error == "null" ? nullptr : copy(error);
}

// The log line lets a test see that an error text was handed back through this entry and not
// released some other way.
void free_error(char* text) {
  report("freeError");
  std::free(text);
}

void register_office_callback(LibreOfficeKit*, LibreOfficeKitCallback cb, void* data) {
  office_cb = cb;
  office_cb_data = data;
}

void set_optional_features(LibreOfficeKit*, unsigned long long features) {
  report("setOptionalFeatures(" + std::to_string(features) + ")");
}

void set_document_password(LibreOfficeKit*, const char* url, const char* password) {
  report(std::string("setDocumentPassword(") + (url ? url : "null") + ", " +
         (password ? password : "null") + ")");
}

// Both url and options are appended to the log line directly and must not be null. A url
// containing "absent" fails before the memory growth or the table size is considered.
LibreOfficeKitDocument* load_document(LibreOfficeKit*, const char* url, const char* options) {
  report(std::string("load(") + url + ", " + options + ")");
  if (std::strstr(url, "absent")) return nullptr;
  // A document that takes memory 1 MiB at a time, every byte touched, as a file of a million
  // tiny paragraphs does: the engine's bound must stop it before the given number of MiB,
  // past which the load gives up (a bound that fails then fails the test, not the machine).
  if (std::size_t most = std::stoul(env("FAKE_LOK_LOAD_GROWS", "0")); most > 0) {
    std::vector<std::unique_ptr<char[]>> taken;
    while (taken.size() < most) {
      taken.emplace_back(new char[1 << 20]);
      // Writing to the block makes the system back it with real memory; an allocation left
      // untouched might count only as address space.
      std::memset(taken.back().get(), 1, 1 << 20);
    }
    // Leaving the block frees everything taken, and the caller sees the same null as for a file
    // that cannot be opened.
    return nullptr;
  }
  // Callers of LibreOfficeKit compare an entry's offset with nSize before using it, so a smaller
  // value makes the later entries look absent even though their pointers are set. The size is
  // filled in at each load, since the entry point leaves it at 0.
  document_class.nSize = std::stoul(env("FAKE_LOK_DOCUMENT_SIZE", std::to_string(sizeof(LibreOfficeKitDocumentClass)).c_str()));
  return &document;
}

// Document entries.

void destroy_document(LibreOfficeKitDocument*) { report("destroy"); }

// The callback is called before registration returns, so its data must already be usable, and it
// must not be null.
void register_document_callback(LibreOfficeKitDocument*, LibreOfficeKitCallback cb, void* data) {
  document_cb = cb;
  document_cb_data = data;
  report("registerCallback");
  // A null payload must reach the callable as the empty text.
  cb(LOK_CALLBACK_CURSOR_VISIBLE, nullptr, data);
}

// Paints premultiplied pixels in the mode getTileMode reports: pixel 0 opaque
// (10, 20, 30, 255) in BGRA order, pixel 1 half transparent (64, 64, 64, 128), pixel 2
// transparent with colour bytes (1, 2, 3, 0); the rest stays as it is.
void fill(unsigned char* buffer, int count) {
  const unsigned char pattern[12] = {10, 20, 30, 255, 64, 64, 64, 128, 1, 2, 3, 0};
  // Never writes past a small buffer: a count of 1 copies 4 bytes, and 3 or more copies 12.
  std::memcpy(buffer, pattern, static_cast<std::size_t>(std::min(count, 3)) * 4);
}

// Only the canvas size cw by ch decides how many pixels are written; the document area x, y, w, h
// is logged and has no effect on them.
void paint_tile(LibreOfficeKitDocument*, unsigned char* buffer, int cw, int ch, int x, int y,
                int w, int h) {
  report("paintTile(" + std::to_string(cw) + "," + std::to_string(ch) + "," + std::to_string(x) +
         "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + ")");
  fill(buffer, cw * ch);
}

void paint_part_tile(LibreOfficeKitDocument*, unsigned char* buffer, int part, int cw, int ch,
                     int x, int, int, int) {
  report("paintPartTile(" + std::to_string(part) + "," + std::to_string(x) + ")");
  fill(buffer, cw * ch);
}

// The scale is logged with six decimals, as std::to_string writes a double: 1.5 appears as
// 1.500000.
void paint_window_dpi(LibreOfficeKitDocument*, unsigned window, unsigned char* buffer, int x,
                      int y, int w, int h, double scale) {
  report("paintWindowDPI(" + std::to_string(window) + "," + std::to_string(x) + "," +
         std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
         std::to_string(scale) + ")");
  fill(buffer, w * h);
}

// Changing the mode changes only how the caller reads the pixels; fill writes the same bytes
// whatever is reported.
int get_tile_mode(LibreOfficeKitDocument*) { return std::atoi(env("FAKE_LOK_TILE_MODE", "1").c_str()); }

char* get_part_name(LibreOfficeKitDocument*, int part) {
  // The byte 0xFF never occurs in valid UTF-8, so part 0 tests the handling of broken text, and
  // every other part has no name at all.
  return part == 0 ? copy("Feuille\xff") : nullptr;
}

// FAKE_LOK_SELECTION_BYTES: a selection of that many U+0001 characters, which JSON writes
// six times as long.
char* get_text_selection(LibreOfficeKitDocument*, const char* mime, char** used) {
  *used = copy(mime);
  std::string size = env("FAKE_LOK_SELECTION_BYTES");
  if (size.empty()) return copy("sélection");
  std::size_t n = std::stoul(size);
  // One byte more than asked for the terminator, from malloc so that the caller can free it like
  // the text from copy.
  auto* text = static_cast<char*>(std::malloc(n + 1));
  if (!text) return nullptr;
  std::memset(text, 1, n);
  text[n] = '\0';
  return text;
}

void post_mouse(LibreOfficeKitDocument*, int type, int x, int y, int count, int buttons,
                int mods) {
  report("postMouseEvent(" + std::to_string(type) + "," + std::to_string(x) + "," +
         std::to_string(y) + "," + std::to_string(count) + "," + std::to_string(buttons) + "," +
         std::to_string(mods) + ")");
}

void post_window_mouse(LibreOfficeKitDocument*, unsigned window, int type, int x, int y,
                       int count, int buttons, int mods) {
  report("postWindowMouseEvent(" + std::to_string(window) + "," + std::to_string(type) + "," +
         std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(count) + "," +
         std::to_string(buttons) + "," + std::to_string(mods) + ")");
}

// The data is taken by its size, so zero bytes inside it reach the log line.
bool paste(LibreOfficeKitDocument*, const char* mime, const char* data, size_t size) {
  report("paste(" + std::string(mime) + "," + std::string(data, size) + ")");
  return true;
}

int save_as(LibreOfficeKitDocument*, const char* url, const char* format, const char* options) {
  report(std::string("saveAs(") + url + "," + (format ? format : "null") + "," +
         (options ? options : "null") + ")");
  // LibreOfficeKit reports a failed save as 0, which a url containing "refus" brings about.
  return std::strstr(url, "refus") ? 0 : 1;
}

void post_uno(LibreOfficeKitDocument*, const char* command, const char* args, bool notify) {
  report(std::string("postUnoCommand(") + command + "," + (args ? args : "null") + "," +
         (notify ? "true" : "false") + ")");
}

// The view's clipboard: empty until setClipboard fills it.
std::vector<std::pair<std::string, std::string>> clipboard;

int get_clipboard(LibreOfficeKitDocument*, const char** mimes, size_t* count, char*** out_mimes,
                  size_t** out_sizes, char*** out_streams) {
  // Only a request for all types is answered. With a type filter or an empty clipboard the result
  // is 0 and the output pointers are left untouched.
  if (mimes || clipboard.empty()) return 0;
  *count = clipboard.size();
  *out_mimes = static_cast<char**>(std::malloc(sizeof(char*) * clipboard.size()));
  *out_sizes = static_cast<size_t*>(std::malloc(sizeof(size_t) * clipboard.size()));
  *out_streams = static_cast<char**>(std::malloc(sizeof(char*) * clipboard.size()));
  for (std::size_t i = 0; i < clipboard.size(); ++i) {
    (*out_mimes)[i] = copy(clipboard[i].first);
    (*out_sizes)[i] = clipboard[i].second.size();
    (*out_streams)[i] = static_cast<char*>(std::malloc(clipboard[i].second.size() + 1));
    // The spare byte in the allocation keeps it above zero size for an empty stream, but it is
    // never set: the caller must rely on the reported size, not on a terminator.
    std::memcpy((*out_streams)[i], clipboard[i].second.data(), clipboard[i].second.size());
  }
  return 1;
}

int set_clipboard(LibreOfficeKitDocument*, size_t count, const char** mimes, const size_t* sizes,
                  const char** streams) {
  clipboard.clear();
  // Streams are copied with their explicit sizes and may hold zero bytes, while types end at the
  // first one. The previous content was dropped, so a count of 0 empties the clipboard.
  for (std::size_t i = 0; i < count; ++i) clipboard.emplace_back(mimes[i], std::string(streams[i], sizes[i]));
  report("setClipboard(" + std::to_string(count) + ")");
  return 1;
}

int get_view(LibreOfficeKitDocument*) { return 3; }

void set_view_language(LibreOfficeKitDocument*, int view, const char* lang) {
  report("setViewLanguage(" + std::to_string(view) + "," + lang + ")");
}

template <class T>
void set(T& slot, const char* name, T value) {
  slot = missing(name) ? nullptr : value;
}

}  // namespace

// The copy without an entry point exports the same function under another name.
#ifdef FAKE_LOK_NO_HOOK
#define FAKE_LOK_ENTRY fake_lok_entry_without_hook
#else
#define FAKE_LOK_ENTRY libreofficekit_hook_2
#endif

extern "C" __attribute__((visibility("default"))) LibreOfficeKit* FAKE_LOK_ENTRY(
    const char* install, const char* profile) {
  report(std::string("hook(") + install + ", " + (profile ? profile : "null") + ")");
  // Reports the variables as the library sees them at this moment; those not set produce no line.
  for (const char* name : {"ULVO_ENGINE_PROGRAM_DIR", "ULVO_ENGINE_PROFILE", "ULVO_ENGINE_LANG",
                           "ULVO_ENGINE_AUTHOR", "ULVO_ENGINE_PROFILE_ROOT",
                           "ULVO_ENGINE_DOC_LANG", "ULVO_ENGINE_GRAMMAR_URL",
                           "ULVO_ENGINE_MEMORY_LIMIT", "ULVO_LOK_ANY_LAYOUT"}) {
    if (const char* value = std::getenv(name)) report(std::string("env ") + name + "=" + value);
  }
  // Puts noise on standard output both through stdio and straight to the descriptor. The flush
  // sends the first text out before the direct write of 13 bytes.
  if (!env("FAKE_LOK_PRINT").empty()) {
    std::printf("bruit sur la sortie standard\n");
    std::fflush(stdout);
    (void)!::write(1, "bruit direct\n", 13);
  }
  // A refusal comes after the hook and environment lines, so these are logged even then, and
  // before the tables are touched.
  if (!env("FAKE_LOK_REFUSE").empty()) return nullptr;
  version_calls = 0;
  clipboard.clear();
  // Zeroing first leaves a null pointer in each entry not assigned below.
  std::memset(&office_class, 0, sizeof office_class);
  office_class.nSize = std::stoul(env("FAKE_LOK_OFFICE_SIZE", std::to_string(sizeof(LibreOfficeKitClass)).c_str()));
  set(office_class.getVersionInfo, "getVersionInfo", &get_version_info);
  set(office_class.getError, "getError", &get_error);
  set(office_class.freeError, "freeError", &free_error);
  set(office_class.registerCallback, "registerCallback", &register_office_callback);
  set(office_class.setOptionalFeatures, "setOptionalFeatures", &set_optional_features);
  set(office_class.setDocumentPassword, "setDocumentPassword", &set_document_password);
  set(office_class.documentLoadWithOptions, "documentLoadWithOptions", &load_document);

  // The document's nSize stays 0 from here until load_document sets it.
  std::memset(&document_class, 0, sizeof document_class);
  set(document_class.destroy, "destroy", &destroy_document);
  set(document_class.registerCallback, "docRegisterCallback", &register_document_callback);
  set(document_class.paintTile, "paintTile", &paint_tile);
  set(document_class.paintPartTile, "paintPartTile", &paint_part_tile);
  set(document_class.paintWindowDPI, "paintWindowDPI", &paint_window_dpi);
  set(document_class.getTileMode, "getTileMode", &get_tile_mode);
  set(document_class.getPartName, "getPartName", &get_part_name);
  set(document_class.getTextSelection, "getTextSelection", &get_text_selection);
  set(document_class.paste, "paste", &paste);
  set(document_class.saveAs, "saveAs", &save_as);
  set(document_class.postUnoCommand, "postUnoCommand", &post_uno);
  set(document_class.getView, "getView", &get_view);
  set(document_class.postMouseEvent, "postMouseEvent", &post_mouse);
  set(document_class.getClipboard, "getClipboard", &get_clipboard);
  set(document_class.setClipboard, "setClipboard", &set_clipboard);
  set(document_class.postWindowMouseEvent, "postWindowMouseEvent", &post_window_mouse);
  set(document_class.setViewLanguage, "setViewLanguage", &set_view_language);
  return &office;
}
