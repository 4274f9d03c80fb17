#pragma once
// Owning wrappers of the LibreOfficeKit office instance and of one loaded document. Every
// call goes through LibreOffice's function tables; an entry that is null or lies beyond the
// table's announced size is never called, each operation says what it does instead.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "engine/lok/loader.hpp"

namespace ulvo::lok {

// A callback: the LibreOfficeKit callback number and its payload as text. LibreOffice calls
// it from any of its threads.
using Callback = std::function<void(std::int32_t type, const std::string& payload)>;

// The C function registered with LibreOffice; `data` is the address of a boxed Callback.
extern "C" void trampoline(int type, const char* payload, void* data);

// The table entry `Member` of `table`, or null when the table is too short or lacks it.
template <auto Member, class Table>
auto entry(const Table* table) -> std::remove_cvref_t<decltype(table->*Member)> {
  if (!table) return nullptr;
  auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&(table->*Member)) -
                                         reinterpret_cast<const char*>(table));
  if (offset + sizeof(table->*Member) > table->nSize) return nullptr;
  return table->*Member;
}

// Converts LibreOffice's premultiplied pixels (BGRA when `bgra`) to straight RGBA, in place.
void to_straight_rgba(std::string& pixels, bool bgra);

// A NUL-terminated copy of `text` without the NUL bytes inside it.
std::string cstr(std::string_view text);

// Copies a string LibreOffice returned (invalid UTF-8 replaced) and frees it with free().
std::optional<std::string> take_string(char* text);

class Document;

class Office {
 public:
  // Loads the office library and checks the office table's layout.
  static ulvo::Result<Office> init(const std::string& install_folder,
                                   const std::optional<std::string>& profile_location);

  Office(Office&&) noexcept = default;
  Office& operator=(Office&&) noexcept = default;
  ~Office();

  std::optional<std::string> version_info() const;
  // LibreOffice's last error text; none when it has none.
  std::optional<std::string> last_error() const;
  // Registers `callback` for office-level callbacks; it lives as long as the Office.
  void register_callback(Callback callback);
  // Loads a document from its URL with the given load options.
  ulvo::Result<Document> load(const std::string& url, const std::string& options) const;

  LibreOfficeKit* handle() const { return loaded_.office; }
  const LibreOfficeKitClass* table() const { return loaded_.office->pClass; }
  // The office table entry `Member`, or null when LibreOffice lacks it.
  template <auto Member>
  auto fn() const {
    return entry<Member>(table());
  }
  const std::string& library_path() const { return loaded_.path; }

 private:
  explicit Office(lok::sys::Loaded loaded) : loaded_(std::move(loaded)) {}

  lok::sys::Loaded loaded_;
  std::unique_ptr<Callback> callback_;
};

// Pixels of a painted dialog window and their size.
struct WindowPixels {
  std::string pixels;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// One format of a view's clipboard: its MIME type and its bytes.
struct ClipboardItem {
  std::string mime;
  std::string data;
  bool operator==(const ClipboardItem&) const = default;
};

class Document {
 public:
  explicit Document(LibreOfficeKitDocument* handle) : handle_(handle) {}
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  ~Document();

  // Straight RGBA pixels of a tile, canvas_w × canvas_h pixels showing the twips area.
  std::string paint(std::int32_t canvas_w, std::int32_t canvas_h, std::int32_t x, std::int32_t y,
                    std::int32_t w, std::int32_t h) const;
  std::string paint_part(std::int32_t part, std::int32_t canvas_w, std::int32_t canvas_h,
                         std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const;
  // A dialog window's area in dialog pixels, painted at `scale`.
  WindowPixels paint_window(std::uint32_t window, std::int32_t x, std::int32_t y,
                            std::int32_t w, std::int32_t h, double scale) const;

  std::optional<std::string> command_values(const std::string& command) const;
  std::optional<std::string> text_selection(const std::string& mime) const;
  std::optional<std::string> page_rectangles() const;
  std::string part_name(std::int32_t part) const;
  std::string part_hash(std::int32_t part) const;
  void initialize_for_rendering(const std::string& arguments) const;
  // Registers `callback` for this document, replacing (and then dropping) the previous one.
  void register_callback(Callback callback);
  void set_view_language(const std::string& language) const;
  void uno(const std::string& command, const std::optional<std::string>& arguments,
           bool notify) const;
  bool paste(const std::string& mime, std::string_view data) const;
  // The view's clipboard in every format it offers; none when LibreOffice gives nothing
  // (an empty clipboard, or no getClipboard).
  std::optional<std::vector<ClipboardItem>> clipboard() const;
  // Puts `items` in the view's clipboard; an empty list empties it.
  void set_clipboard(const std::vector<ClipboardItem>& items) const;
  void post_text(std::int32_t type, const std::string& text) const;
  void post_window_text(std::uint32_t window, std::int32_t type, const std::string& text) const;
  ulvo::Result<void> save_as(const std::string& url, const std::optional<std::string>& format,
                             const std::optional<std::string>& filter_options) const;

  // The document's views. A new view becomes the current one; every call below acts in the
  // current view. None when LibreOffice lacks the call.
  std::optional<std::int32_t> view() const;
  std::optional<std::int32_t> create_view() const;
  void set_view(std::int32_t view) const;
  // The part the current view shows (0 when LibreOffice cannot say), and a switch of it.
  std::int32_t part() const;
  void set_part(std::int32_t part) const;

  LibreOfficeKitDocument* handle() const { return handle_; }
  const LibreOfficeKitDocumentClass* table() const { return handle_->pClass; }
  // The document table entry `Member`, or null when LibreOffice lacks it; for the calls
  // the request handlers make directly.
  template <auto Member>
  auto fn() const {
    return entry<Member>(table());
  }

 private:
  void release();
  // LibreOffice's premultiplied pixels, in its tile mode, to straight RGBA.
  void straighten(std::string& pixels) const;

  LibreOfficeKitDocument* handle_ = nullptr;
  std::unique_ptr<Callback> callback_;
};

}  // namespace ulvo::lok
