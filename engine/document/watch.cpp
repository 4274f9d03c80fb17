/*
 * Filters a document's LibreOffice callbacks through a DocumentWatch before passing them on.
 * watch_document installs a fresh watch and returns a callback tied to it, while other code
 * reaches the same object through current_watch. watch_lock guards the shared pointer, and each
 * watch's own lock guards its fields. Errors that arrive between begin_save and end_save collect
 * in held.
 */
#include "engine/document/watch.hpp"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "engine/document/failures.hpp"

namespace ulvo::engine {
namespace {

std::mutex watch_lock;
std::shared_ptr<DocumentWatch> watch;

// Updates the watch; false when the call is held back.
bool observe(DocumentWatch& w, std::int32_t type, const std::string& payload) {
  if (type == LOK_CALLBACK_ERROR) {
    std::lock_guard guard(w.lock);
    if (w.saves > 0) {
      w.held.push_back(payload);
      return false;
    }
    // LibreOffice may report a save-as's error once the call has returned.
    return !about_a_save(payload);
  }
  if (type == LOK_CALLBACK_STATE_CHANGED) {
    constexpr std::string_view prefix = ".uno:ModifiedStatus=";
    if (payload.rfind(prefix, 0) != 0) return true;
    // ".uno:ModifiedStatus=true" leaves "true"; other values count as unmodified.
    std::string_view value = std::string_view(payload).substr(prefix.size());
    std::lock_guard guard(w.lock);
    w.modified = value == "true";
  } else if (type == LOK_CALLBACK_CURSOR_VISIBLE) {
    std::lock_guard guard(w.lock);
    w.cursor_visible = payload == "true";
  } else if (type == LOK_CALLBACK_UNO_COMMAND_RESULT) {
    // With exceptions off, malformed JSON gives a discarded value, which is not an object, so the
    // payload passes on unread.
    auto result = nlohmann::json::parse(payload, nullptr, false);
    if (!result.is_object()) return true;
    auto name = result.find("commandName");
    if (name == result.end() || *name != ".uno:SaveAs") return true;
    auto success = result.find("success");
    std::lock_guard guard(w.lock);
    // A result without "success" is stored as false, so an empty save_as_ok still means that no
    // result has come.
    w.save_as_ok = success != result.end() && *success == true;
  }
  return true;
}

}  // namespace

std::shared_ptr<DocumentWatch> current_watch() {
  std::lock_guard guard(watch_lock);
  if (!watch) watch = std::make_shared<DocumentWatch>();
  return watch;
}

lok::Callback watch_document(lok::Callback next) {
  auto fresh = std::make_shared<DocumentWatch>();
  {
    std::lock_guard guard(watch_lock);
    watch = fresh;
  }
  // The callback owns its watch: a late call from an earlier document updates that document's
  // state, not the current one's.
  return [fresh, next = std::move(next)](std::int32_t type, const std::string& payload) {
    if (!observe(*fresh, type, payload) || !next) return;
    if (type == LOK_CALLBACK_ERROR) next(type, french_error_payload(payload));
    else next(type, payload);
  };
}

void begin_save(DocumentWatch& watch) {
  std::lock_guard guard(watch.lock);
  ++watch.saves;
}

std::vector<std::string> end_save(DocumentWatch& watch) {
  std::lock_guard guard(watch.lock);
  // An end without a begin leaves the count at zero.
  if (watch.saves > 0) --watch.saves;
  if (watch.saves > 0) return {};
  return std::exchange(watch.held, {});
}

}  // namespace ulvo::engine
