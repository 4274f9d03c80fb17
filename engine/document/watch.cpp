#include "engine/document/watch.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

namespace ulvo::engine {
namespace {

std::mutex watch_lock;
std::shared_ptr<DocumentWatch> watch;

void observe(DocumentWatch& w, std::int32_t type, const std::string& payload) {
  if (type == LOK_CALLBACK_STATE_CHANGED) {
    constexpr std::string_view prefix = ".uno:ModifiedStatus=";
    if (payload.rfind(prefix, 0) != 0) return;
    std::string_view value = std::string_view(payload).substr(prefix.size());
    std::lock_guard guard(w.lock);
    w.modified = value == "true";
  } else if (type == LOK_CALLBACK_CURSOR_VISIBLE) {
    std::lock_guard guard(w.lock);
    w.cursor_visible = payload == "true";
  } else if (type == LOK_CALLBACK_UNO_COMMAND_RESULT) {
    auto result = nlohmann::json::parse(payload, nullptr, false);
    if (!result.is_object()) return;
    auto name = result.find("commandName");
    if (name == result.end() || *name != ".uno:SaveAs") return;
    auto success = result.find("success");
    std::lock_guard guard(w.lock);
    w.save_as_ok = success != result.end() && *success == true;
  }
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
  return [fresh, next = std::move(next)](std::int32_t type, const std::string& payload) {
    observe(*fresh, type, payload);
    if (next) next(type, payload);
  };
}

}  // namespace ulvo::engine
