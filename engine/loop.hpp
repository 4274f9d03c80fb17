#pragma once
// The request loop and the office-level callback.
#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace ulvo::engine {

// Sends `ready`, then answers one request frame from standard input at a time until
// "quit", the end of input, an unreadable frame or a failure it cannot answer, and shuts
// the engine down.
[[noreturn]] void run(Engine engine, SharedWriter writer, nlohmann::json ready);
[[noreturn]] void run_threaded(Engine& engine, FrameWriter& writer, const nlohmann::json& ready);

// What the loop takes from a request before handling it: a copy of its "id" (null when
// it has none or is no object) and whether it is "quit".
struct RequestHead {
  nlohmann::json id;
  bool quit = false;
};
RequestHead request_head(const nlohmann::json& message);

// The reply message and binary part for an outcome; none for a deferred request.
std::optional<Reply> reply_frame(HandleOutcome outcome, const nlohmann::json& id);

// The office callback: answers LibreOffice's password requests with the pending password,
// and forwards every other call as a "callback" event.
lok::Callback office_callback(std::shared_ptr<std::atomic<bool>> password_asked,
                              std::shared_ptr<PendingPassword> pending_password,
                              SharedWriter writer, LibreOfficeKit* office);

}  // namespace ulvo::engine
