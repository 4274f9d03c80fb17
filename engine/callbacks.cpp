// The document callback: completes what waits for UNO command results, then forwards every
// call to the parent as a "callback" event.
#include <optional>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "common/json.hpp"
#include "engine/handlers.hpp"
#include "engine/protocol/events.hpp"

namespace ulvo::engine {
namespace {

// Shares ownership of both lists, so they live as long as the callback does. Each list has its own
// lock, and the two are never held together here.
struct DocumentCallback {
  std::shared_ptr<UnoWaiters> waiters;
  std::shared_ptr<DeferredRequests> deferred;
  SharedWriter writer;

  void operator()(std::int32_t type, const std::string& payload) const {
    // Completion comes before forwarding, so the reply to a deferred request is sent ahead of the
    // event that triggered it.
    if (type == LOK_CALLBACK_UNO_COMMAND_RESULT) complete(payload);
    send(*writer, protocol::callback_event(type, payload));
  }

  void complete(const std::string& payload) const {
    // With exceptions turned off, a malformed payload comes back as discarded and is ignored here;
    // the caller still forwards it.
    auto result = nlohmann::json::parse(payload, nullptr, false);
    if (result.is_discarded() || !result.is_object()) return;
    auto name = result.find("commandName");
    if (name == result.end() || !name->is_string()) return;
    const auto& command = name->get_ref<const std::string&>();

    {
      std::lock_guard<std::mutex> guard(waiters->lock);
      auto& list = waiters->value;
      for (auto it = list.begin(); it != list.end();) {
        // Every waiter for this command is woken, not just the first.
        if (it->command == command) {
          try {
            it->signal.set_value();
          } catch (const std::future_error&) {
          }
          it = list.erase(it);
        } else {
          ++it;
        }
      }
    }

    std::optional<DeferredRequest> answered;
    {
      std::lock_guard<std::mutex> guard(deferred->lock);
      auto& list = deferred->value;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->command == command) {
          // One result answers one request, the first match in the list. Moving it out lets the
          // reply be built and sent after the lock is released.
          answered = std::move(*it);
          list.erase(it);
          break;
        }
      }
    }
    if (!answered) return;

    auto success = result.find("success");
    // A missing or non-boolean "success" counts as failure.
    bool ok = success != result.end() && success->is_boolean() && success->get<bool>();
    auto value = result.find("result");
    send(*writer, save_in_place_reply(*answered, ok, value == result.end() ? nlohmann::json() : *value, *writer));
  }
};

}  // namespace

lok::Callback document_callback(const Engine& engine) {
  return DocumentCallback{engine.uno_waiters, engine.deferred_requests, engine.frame_writer};
}

}  // namespace ulvo::engine
