/*
 * Requests are answered one at a time: the id of a frame is noted for the out-of-memory answer,
 * the engine handles the message, and the outcome becomes a reply unless it is deferred.
 * LibreOffice's callbacks send their events through the same writer, whose lock keeps frames from
 * mixing. Whether the loop ends by "quit", by the end of input or by an exception, control then
 * reaches the engine's shutdown; only a failed write or exhausted memory ends the process sooner.
 */
#include "engine/loop.hpp"

#include <unistd.h>

#include <cstdio>
#include <new>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "engine/memory.hpp"
#include "engine/protocol/events.hpp"
#include "engine/protocol/protocol.hpp"

namespace ulvo::engine {
namespace {

// Shares ownership of the flag, the pending password and the writer, but holds the office as a
// plain pointer, so the office must outlive this callback.
struct OfficeCallback {
  std::shared_ptr<std::atomic<bool>> password_asked;
  std::shared_ptr<PendingPassword> pending_password;
  SharedWriter writer;
  LibreOfficeKit* office;

  void operator()(std::int32_t type, const std::string& payload) const {
    if (type != LOK_CALLBACK_DOCUMENT_PASSWORD && type != LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) {
      send(*writer, protocol::callback_event(type, payload));
      return;
    }
    // Only a password needed to open the document sets the flag; one needed to modify it leaves
    // the flag as it was.
    if (type == LOK_CALLBACK_DOCUMENT_PASSWORD) password_asked->exchange(true);
    std::optional<std::string> password;
    {
      // The password is taken out, not copied, so it serves one request: a second one finds
      // nothing and is answered with null. The lock is released before the event is written and
      // LibreOffice is called, so neither can hold up a thread that stores a password.
      std::lock_guard<std::mutex> guard(pending_password->lock);
      password = std::exchange(pending_password->value, std::nullopt);
    }
    send(*writer, protocol::password_requested_event(password.has_value()));
    auto set = lok::entry<&LibreOfficeKitClass::setDocumentPassword>(office->pClass);
    if (!set) return;
    // Texts holding a NUL byte cannot be passed whole; LibreOffice gets the empty text.
    auto c_text = [](const std::string& s) { return s.find('\0') == std::string::npos ? s : ""; };
    std::string url = c_text(payload);
    std::string secret = password ? c_text(*password) : std::string();
    set(office, url.c_str(), password ? secret.c_str() : nullptr);
  }
};

}  // namespace

lok::Callback office_callback(std::shared_ptr<std::atomic<bool>> password_asked,
                              std::shared_ptr<PendingPassword> pending_password,
                              SharedWriter writer, LibreOfficeKit* office) {
  return OfficeCallback{std::move(password_asked), std::move(pending_password),
                        std::move(writer), office};
}

RequestHead request_head(const nlohmann::json& message) {
  RequestHead head{nullptr, false};
  if (!message.is_object()) return head;
  if (auto it = message.find("id"); it != message.end()) head.id = *it;
  auto cmd = message.find("cmd");
  // get_ref throws on a value that is not a string, so the type is tested first; a "cmd" of 5 is
  // simply not "quit".
  head.quit = cmd != message.end() && cmd->is_string() && cmd->get_ref<const std::string&>() == "quit";
  return head;
}

// "id" and "ok" are set last and replace keys of the same name in the engine's result. A result
// that is not an object is dropped for an empty one, since it could not carry them.
std::optional<Reply> reply_frame(HandleOutcome outcome, const nlohmann::json& id) {
  if (auto* answer = std::get_if<Reply>(&outcome)) {
    if (!answer->result.is_object()) answer->result = nlohmann::json::object();
    answer->result["id"] = id;
    answer->result["ok"] = true;
    return std::move(*answer);
  }
  if (auto* failed = std::get_if<Failure>(&outcome))
    return Reply{{{"error", failed->error}, {"id", id}, {"ok", false}}, {}};
  return std::nullopt;
}

// The parameters own the engine and the writer; run_threaded does not return, so both stay alive
// for as long as it uses them.
void run(Engine engine, SharedWriter writer, nlohmann::json ready) {
  run_threaded(engine, *writer, ready);
}

namespace {

// The reason an exception gives, without allocating (memory may be what ran out).
const char* reason(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) ? "mémoire insuffisante" : e.what();
}

void serve(Engine& engine, FrameWriter& writer, const nlohmann::json& ready) {
  send(writer, ready);
  protocol::Reader input(STDIN_FILENO);
  while (true) {
    auto frame = protocol::read_frame(input);
    if (!frame) {
      std::fprintf(stderr, "ulvo-engine: flux d'entrée invalide : %s\n", frame.error().c_str());
      return;
    }
    if (!frame->has_value()) return;
    const nlohmann::json& message = (*frame)->message;

    RequestHead head = request_head(message);
    engine.current_id = head.id;
    note_request(head.id);

    HandleOutcome outcome = failure("erreur interne");
    // An exception from one request becomes its failure reply and the loop goes on. One not
    // derived from std::exception leaves the loop and ends the engine.
    try {
      outcome = engine.handle(message, (*frame)->bytes);
    } catch (const std::exception& e) {
      outcome = failure(std::string("erreur interne : ") + reason(e));
    }
    if (auto answer = reply_frame(std::move(outcome), head.id))
      write_or_exit(writer, answer->result, answer->bytes);
    // Tested after the reply is written, so "quit" is answered too, even when handling it threw.
    if (head.quit) return;
  }
}

}  // namespace

void run_threaded(Engine& engine, FrameWriter& writer, const nlohmann::json& ready) {
  // The engine never ends by an abort: what the loop itself cannot get past (no memory left
  // to write a reply, for one) ends it as an unreadable frame does.
  try {
    serve(engine, writer, ready);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ulvo-engine : arrêt sur erreur interne : %s\n", reason(e));
  } catch (...) {
    std::fprintf(stderr, "ulvo-engine : arrêt sur erreur interne\n");
  }
  engine.shutdown();
}

}  // namespace ulvo::engine
