/*
 * Turns calls on the LibreOfficeKit C tables into C++ values with clear ownership. Office::init
 * yields an Office, whose load yields a Document; both look up a table entry with fn before
 * calling it and fall back when it is null. Text going in passes through cstr, while text coming
 * back is copied and then freed by take_string or take_error. Painting fills a zeroed buffer and
 * then converts it to straight RGBA. Callbacks sit in heap boxes reached through trampoline, and a
 * box must outlive whatever LibreOffice object may still call it.
 */
#include "engine/lok/lok.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <algorithm>
#include <utility>

#include "common/text.hpp"

namespace ulvo::lok {
namespace {

std::string from_c(const char* text) { return text ? ulvo::lossy_utf8(text) : std::string(); }

// Rounds halves away from zero, so 101 at scale 1.5 gives 151.5 and then 152. NaN becomes 0 and
// results outside the 32-bit range are clamped, because casting such a double to an integer is
// undefined behaviour.
std::int32_t scaled(std::int32_t value, double scale) {
  double v = std::round(static_cast<double>(value) * scale);
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Four zero bytes per pixel: 2 by 3 gives 24 bytes. A negative side counts as 0 and gives an empty
// string, which the paint methods test to return before calling LibreOffice.
std::string pixel_buffer(std::int32_t w, std::int32_t h) {
  auto count = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
  return std::string(count * 4, '\0');
}

// Copies an error text of LibreOffice and releases it with freeError (when present).
std::string take_error(const Office& office, char* text) {
  // `text` must not be null here; both callers test it first. The copy is taken before the release
  // because freeError invalidates the text.
  std::string copy = ulvo::lossy_utf8(text);
  if (auto release = office.fn<&LibreOfficeKitClass::freeError>()) release(text);
  return copy;
}

}  // namespace

extern "C" void trampoline(int type, const char* payload, void* data) {
  try {
    auto* callback = static_cast<Callback*>(data);
    // A null `data` or an empty function is ignored, and a null payload reaches the callback as an
    // empty string.
    if (callback && *callback) (*callback)(type, from_c(payload));
  } catch (...) {
    // Nothing may unwind into LibreOffice.
  }
}

void to_straight_rgba(std::string& pixels, bool bgra) {
  auto* p = reinterpret_cast<unsigned char*>(pixels.data());
  // Rounds down to whole pixels, so one to three trailing bytes stay untouched.
  std::size_t whole = pixels.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    if (bgra) std::swap(p[i], p[i + 2]);
    unsigned a = p[i + 3];
    // Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip the division; the
    // red and blue swap above still applies to them.
    if (a > 0 && a < 255) {
      for (int k = 0; k < 3; ++k) {
        unsigned c = p[i + k];
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
        // colour above its alpha, such as 200 at alpha 100, would give 510 and is capped at 255
        // before the narrowing cast.
        p[i + k] = static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a));
      }
    }
  }
}

// C functions stop at the first NUL, so dropping inner ones keeps the rest of the text: "a", NUL,
// "b" arrives as "ab". Callers keep the result alive for as long as they use its c_str().
std::string cstr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text)
    if (c != '\0') out += c;
  return out;  // std::string keeps its own terminating NUL
}

// Null gives none while an empty text gives an empty string, so callers can tell the two apart.
// The pointer must not be used after this call.
std::optional<std::string> take_string(char* text) {
  if (!text) return std::nullopt;
  std::string copy = ulvo::lossy_utf8(text);
  std::free(text);
  return copy;
}

// Office

ulvo::Result<Office> Office::init(const std::string& install_folder,
                                  const std::optional<std::string>& profile_location) {
  auto loaded = lok::sys::lok_init_2(install_folder, profile_location);
  if (!loaded) return std::move(loaded).take_error();
  // On a layout mismatch the library is unloaded (the office instance is left alone).
  if (auto ok = lok::sys::check_layout("LibreOfficeKitClass", loaded->office->pClass->nSize,
                                      lok::sys::office_table_size);
      !ok)
    return std::move(ok).take_error();
  return Office(std::move(loaded.value()));
}

// The library is closed before the callback box is freed, so its code can still reach a valid box
// while unloading. Default member destruction would run the other way round, as callback_ is
// declared last.
Office::~Office() {
  loaded_.library.reset();
  callback_.reset();
}

std::optional<std::string> Office::version_info() const {
  auto get = fn<&LibreOfficeKitClass::getVersionInfo>();
  return get ? take_string(get(handle())) : std::nullopt;
}

std::optional<std::string> Office::last_error() const {
  auto get = fn<&LibreOfficeKitClass::getError>();
  if (!get) return std::nullopt;
  char* text = get(handle());
  if (!text) return std::nullopt;
  std::string copy = take_error(*this, text);
  // An empty error text counts as no error, but it has already been released by take_error.
  if (copy.empty()) return std::nullopt;
  return copy;
}

void Office::register_callback(Callback callback) {
  auto box = std::make_unique<Callback>(std::move(callback));
  // The new box is registered before the old one is dropped, so LibreOffice is not left holding a
  // freed address in between. The box is on the heap, so its address survives a move of the
  // Office.
  if (auto reg = fn<&LibreOfficeKitClass::registerCallback>())
    reg(handle(), &trampoline, box.get());
  callback_ = std::move(box);
}

ulvo::Result<Document> Office::load(const std::string& url, const std::string& options) const {
  auto load = fn<&LibreOfficeKitClass::documentLoadWithOptions>();
  if (!load) return ulvo::fail("fonction LibreOfficeKit absente : documentLoadWithOptions");
  // The temporary strings from cstr live until the end of this statement, which covers the whole
  // call.
  LibreOfficeKitDocument* handle_doc = load(handle(), cstr(url).c_str(), cstr(options).c_str());
  if (!handle_doc) {
    auto get = fn<&LibreOfficeKitClass::getError>();
    // Without getError, or when it returns null, the caller gets a generic message instead of
    // LibreOffice's own.
    char* text = get ? get(handle()) : nullptr;
    if (!text) return ulvo::fail("erreur inconnue");
    return ulvo::fail(take_error(*this, text));
  }
  // Takes ownership at once, so each return below either hands the document over or destroys it.
  Document document(handle_doc);
  // A mismatch destroys the document when `document` goes out of scope.
  if (auto ok = lok::sys::check_layout("LibreOfficeKitDocumentClass", handle_doc->pClass->nSize,
                                      lok::sys::document_table_size);
      !ok)
    return std::move(ok).take_error();
  return document;
}

// Document

Document::Document(Document&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), callback_(std::move(other.callback_)) {}

Document& Document::operator=(Document&& other) noexcept {
  // Without this test, assigning a document to itself would destroy it in release().
  if (this != &other) {
    release();
    // Leaves `other` with a null handle, so its destructor does not destroy the same document
    // again.
    handle_ = std::exchange(other.handle_, nullptr);
    callback_ = std::move(other.callback_);
  }
  return *this;
}

Document::~Document() { release(); }

// The handle is tested first because fn reads the table through it. The document is destroyed
// before its callback box is freed, since destruction may still trigger callbacks. Clearing the
// handle makes a second call harmless.
void Document::release() {
  if (handle_) {
    if (auto destroy = fn<&LibreOfficeKitDocumentClass::destroy>()) destroy(handle_);
    handle_ = nullptr;
  }
  callback_.reset();
}

void Document::straighten(std::string& pixels) const {
  // BGRA when LibreOffice says so, or cannot say.
  auto mode = fn<&LibreOfficeKitDocumentClass::getTileMode>();
  to_straight_rgba(pixels, !mode || mode(handle_) == 1);
}

std::string Document::paint(std::int32_t canvas_w, std::int32_t canvas_h, std::int32_t x,
                            std::int32_t y, std::int32_t w, std::int32_t h) const {
  // When LibreOffice lacks paintTile the zeroed buffer is returned at the requested size, that is
  // a fully transparent image.
  std::string pixels = pixel_buffer(canvas_w, canvas_h);
  if (pixels.empty()) return pixels;
  if (auto paint_tile = fn<&LibreOfficeKitDocumentClass::paintTile>())
    paint_tile(handle_, reinterpret_cast<unsigned char*>(pixels.data()), canvas_w, canvas_h, x,
               y, w, h);
  straighten(pixels);
  return pixels;
}

std::string Document::paint_part(std::int32_t part, std::int32_t canvas_w, std::int32_t canvas_h,
                                 std::int32_t x, std::int32_t y, std::int32_t w,
                                 std::int32_t h) const {
  std::string pixels = pixel_buffer(canvas_w, canvas_h);
  if (pixels.empty()) return pixels;
  // This LibreOffice's paintPartTile takes no mode argument.
  if (auto paint_tile = fn<&LibreOfficeKitDocumentClass::paintPartTile>())
    paint_tile(handle_, reinterpret_cast<unsigned char*>(pixels.data()), part, canvas_w,
               canvas_h, x, y, w, h);
  straighten(pixels);
  return pixels;
}

WindowPixels Document::paint_window(std::uint32_t window, std::int32_t x, std::int32_t y,
                                    std::int32_t w, std::int32_t h, double scale) const {
  WindowPixels out;
  // The returned size is the rounded one the buffer was made with: a width of 101 at scale 1.5
  // gives 152. Callers should read it from the result to interpret the pixels.
  out.width = scaled(w, scale);
  out.height = scaled(h, scale);
  out.pixels = pixel_buffer(out.width, out.height);
  if (out.pixels.empty()) return out;
  if (auto paint = fn<&LibreOfficeKitDocumentClass::paintWindowDPI>())
    paint(handle_, window, reinterpret_cast<unsigned char*>(out.pixels.data()), scaled(x, scale),
          scaled(y, scale), out.width, out.height, scale);
  straighten(out.pixels);
  return out;
}

std::optional<std::string> Document::command_values(const std::string& command) const {
  auto get = fn<&LibreOfficeKitDocumentClass::getCommandValues>();
  return get ? take_string(get(handle_, cstr(command).c_str())) : std::nullopt;
}

std::optional<std::string> Document::text_selection(const std::string& mime) const {
  auto get = fn<&LibreOfficeKitDocumentClass::getTextSelection>();
  if (!get) return std::nullopt;
  // LibreOffice may allocate the MIME type it actually used; it is not needed here and is freed
  // straight away. Freeing null does nothing if it was never set.
  char* used_mime = nullptr;
  char* text = get(handle_, cstr(mime).c_str(), &used_mime);
  std::free(used_mime);
  return take_string(text);
}

std::optional<std::string> Document::page_rectangles() const {
  auto get = fn<&LibreOfficeKitDocumentClass::getPartPageRectangles>();
  return get ? take_string(get(handle_)) : std::nullopt;
}

std::string Document::part_name(std::int32_t part) const {
  auto get = fn<&LibreOfficeKitDocumentClass::getPartName>();
  // A missing entry and a null answer both give an empty name.
  return get ? take_string(get(handle_, part)).value_or("") : std::string();
}

std::string Document::part_hash(std::int32_t part) const {
  auto get = fn<&LibreOfficeKitDocumentClass::getPartHash>();
  return get ? take_string(get(handle_, part)).value_or("") : std::string();
}

void Document::initialize_for_rendering(const std::string& arguments) const {
  if (auto init = fn<&LibreOfficeKitDocumentClass::initializeForRendering>())
    init(handle_, cstr(arguments).c_str());
}

void Document::register_callback(Callback callback) {
  auto box = std::make_unique<Callback>(std::move(callback));
  // As for the office, registration comes before the old box is dropped, and the heap address
  // stays valid when the Document is moved.
  if (auto reg = fn<&LibreOfficeKitDocumentClass::registerCallback>())
    reg(handle_, &trampoline, box.get());
  callback_ = std::move(box);
}

void Document::set_view_language(const std::string& language) const {
  auto get_view = fn<&LibreOfficeKitDocumentClass::getView>();
  // The language is set for the current view only; view 0 is assumed when LibreOffice cannot name
  // it.
  int view = get_view ? get_view(handle_) : 0;
  if (auto set = fn<&LibreOfficeKitDocumentClass::setViewLanguage>())
    set(handle_, view, cstr(language).c_str());
}

void Document::uno(const std::string& command, const std::optional<std::string>& arguments,
                   bool notify) const {
  auto post = fn<&LibreOfficeKitDocumentClass::postUnoCommand>();
  // The command is dropped silently here, so a caller that asked for `notify` must not count on a
  // result arriving.
  if (!post) return;
  // Kept in a local so the pointer passed below stays valid. Absent arguments are sent as null,
  // whereas an empty string is sent as an empty text.
  std::string args = arguments ? cstr(*arguments) : std::string();
  post(handle_, cstr(command).c_str(), arguments ? args.c_str() : nullptr, notify);
}

bool Document::paste(const std::string& mime, std::string_view data) const {
  auto put = fn<&LibreOfficeKitDocumentClass::paste>();
  // The data goes with its length and not through cstr, so NUL bytes in binary content are
  // preserved.
  return put ? put(handle_, cstr(mime).c_str(), data.data(), data.size()) : false;
}

std::optional<std::vector<ClipboardItem>> Document::clipboard() const {
  auto get = fn<&LibreOfficeKitDocumentClass::getClipboard>();
  if (!get) return std::nullopt;
  // Starting from zero and null keeps the release code below harmless if the call fails without
  // filling these in.
  std::size_t count = 0;
  char** mimes = nullptr;
  std::size_t* sizes = nullptr;
  char** streams = nullptr;
  bool got = get(handle_, nullptr, &count, &mimes, &sizes, &streams) != 0;
  std::optional<std::vector<ClipboardItem>> items;
  // A successful call with no entries gives an empty list, which stays distinct from none.
  if (got) items.emplace();
  // Every array and every text in them is LibreOffice's, released here whatever happens.
  for (std::size_t i = 0; i < count; ++i) {
    // An entry without a MIME type is skipped, and one without a stream keeps its type with empty
    // data. The size is used because streams may contain NUL bytes.
    if (got && mimes && sizes && streams && mimes[i])
      items->push_back({mimes[i], streams[i] ? std::string(streams[i], sizes[i]) : std::string()});
    if (mimes) std::free(mimes[i]);
    if (streams) std::free(streams[i]);
  }
  // The arrays go last, since the loop reads the element pointers from them.
  std::free(mimes);
  std::free(sizes);
  std::free(streams);
  return items;
}

void Document::set_clipboard(const std::vector<ClipboardItem>& items) const {
  auto set = fn<&LibreOfficeKitDocumentClass::setClipboard>();
  if (!set) return;
  std::vector<std::string> mimes;
  std::vector<const char*> mime_texts, streams;
  std::vector<std::size_t> sizes;
  // All the MIME copies are made before any c_str() is taken: a growing vector moves its strings,
  // which would invalidate pointers into short ones.
  for (const auto& item : items) mimes.push_back(cstr(item.mime));
  for (std::size_t i = 0; i < items.size(); ++i) {
    mime_texts.push_back(mimes[i].c_str());
    // Borrowed from `items`, not copied, and paired with the size below so binary data passes
    // intact.
    streams.push_back(items[i].data.data());
    sizes.push_back(items[i].data.size());
  }
  set(handle_, items.size(), mime_texts.data(), sizes.data(), streams.data());
}

void Document::post_text(std::int32_t type, const std::string& text) const {
  // Window 0 stands for the document itself instead of a dialog.
  post_window_text(0, type, text);
}

void Document::post_window_text(std::uint32_t window, std::int32_t type,
                                const std::string& text) const {
  if (auto post = fn<&LibreOfficeKitDocumentClass::postWindowExtTextInputEvent>())
    post(handle_, window, type, cstr(text).c_str());
}

ulvo::Result<void> Document::save_as(const std::string& url,
                                     const std::optional<std::string>& format,
                                     const std::optional<std::string>& filter_options) const {
  auto save = fn<&LibreOfficeKitDocumentClass::saveAs>();
  if (!save) return ulvo::fail("fonction LibreOfficeKit absente : saveAs");
  std::string f = format ? cstr(*format) : std::string();
  std::string o = filter_options ? cstr(*filter_options) : std::string();
  // Null tells LibreOffice that no format or filter options were given. A zero result means
  // failure, reported below with the URL as the caller passed it.
  int ok = save(handle_, cstr(url).c_str(), format ? f.c_str() : nullptr,
                filter_options ? o.c_str() : nullptr);
  if (!ok) return ulvo::fail("échec de l'enregistrement vers " + url);
  return {};
}

std::optional<std::int32_t> Document::view() const {
  auto get = fn<&LibreOfficeKitDocumentClass::getView>();
  return get ? std::optional<std::int32_t>(get(handle_)) : std::nullopt;
}

std::optional<std::int32_t> Document::create_view() const {
  auto create = fn<&LibreOfficeKitDocumentClass::createView>();
  // All three entries are checked before creating anything, so no view is made that could not be
  // selected or identified later.
  if (!create || !fn<&LibreOfficeKitDocumentClass::setView>() || !fn<&LibreOfficeKitDocumentClass::getView>())
    return std::nullopt;
  int id = create(handle_);
  // A negative id means the creation failed and becomes none; 0 is a valid view.
  return id >= 0 ? std::optional<std::int32_t>(id) : std::nullopt;
}

void Document::set_view(std::int32_t view) const {
  if (auto set = fn<&LibreOfficeKitDocumentClass::setView>()) set(handle_, view);
}

std::int32_t Document::part() const {
  auto get = fn<&LibreOfficeKitDocumentClass::getPart>();
  return get ? get(handle_) : 0;
}

void Document::set_part(std::int32_t part) const {
  if (auto set = fn<&LibreOfficeKitDocumentClass::setPart>()) set(handle_, part);
}

}  // namespace ulvo::lok
