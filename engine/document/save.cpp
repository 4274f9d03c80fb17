// "save", "save_as_location" and "save_in_place": writing the loaded document.
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

#include <cstdio>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "common/paths.hpp"
#include "common/json.hpp"
#include "common/path_text.hpp"
#include "common/text.hpp"
#include "engine/document/failures.hpp"
#include "engine/document/files.hpp"
#include "engine/document/watch.hpp"
#include "engine/handlers.hpp"
#include "engine/protocol/events.hpp"

namespace ulvo::engine {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

json boolean_argument(bool value) { return {{"type", "boolean"}, {"value", value}}; }
json string_argument(const std::string& value) { return {{"type", "string"}, {"value", value}}; }

// Targets that this LibreOffice writes encrypted when its save-as command gets a password:
// the OpenDocument packages and Excel 97. It writes the Office Open XML, PowerPoint 97,
// flat XML, rich and plain text formats readable by anyone, and refuses Word 97 after
// leaving a broken file behind.
bool keeps_password(std::string_view format) {
  static constexpr std::string_view kProtectable[] = {"odt", "ods", "odp", "odg", "xls"};
  for (auto f : kProtectable) {
    if (f == format) return true;
  }
  return false;
}

enum class Posted { answered, timed_out, not_dispatched };

// Posts a UNO command with a result notification and waits for the result (at most
// `limit`). LibreOffice sends no result for a command it could not dispatch; it leaves an
// error instead, and then there is nothing to wait for.
Posted post_and_wait(Engine& engine, const std::string& command, const json& arguments,
                     std::chrono::seconds limit) {
  std::promise<void> signal;
  std::future<void> done = signal.get_future();
  {
    std::lock_guard guard(engine.uno_waiters->lock);
    engine.uno_waiters->value.push_back(UnoWaiter{command, std::move(signal)});
  }
  engine.document->uno(command, dump_json(arguments), true);
  if (done.wait_for(0s) == std::future_status::ready) return Posted::answered;
  if (engine.office_instance.last_error()) return Posted::not_dispatched;
  return done.wait_for(limit) == std::future_status::ready ? Posted::answered : Posted::timed_out;
}

std::uintmax_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

// The first error LibreOffice reported during a save that names a code.
std::optional<OfficeError> first_error(const std::vector<std::string>& held) {
  for (const auto& payload : held) {
    if (auto error = parse_office_error(payload)) return error;
  }
  return std::nullopt;
}

// After a save that worked, the errors held back during it go on as they came.
void forward_held(FrameWriter& out, const std::vector<std::string>& held) {
  for (const auto& payload : held) {
    send(out, protocol::callback_event(LOK_CALLBACK_ERROR, french_error_payload(payload)));
  }
}

// Writes the document through saveAs (or, for a protected copy, the save-as command) with
// LibreOffice's errors held back; on failure the French text of why, the errors dropped.
Result<void> write_copy(Engine& engine, const std::string& path,
                        const std::function<Result<void>()>& write) {
  auto watch = current_watch();
  begin_save(*watch);
  Result<void> written = write();
  std::vector<std::string> held = end_save(*watch);
  if (!written) {
    return fail(write_failure(path, first_error(held), file_size(engine.document_path),
                              written.error()));
  }
  forward_held(*engine.frame_writer, held);
  return {};
}

void set_modified(Engine& engine, bool modified) {
  post_and_wait(engine, ".uno:ModifiedStatus", {{"ModifiedStatus", boolean_argument(modified)}},
                10s);
}

// Saves under the password the document was opened with. The password option of saveAs is
// ignored by this LibreOffice, so the copy goes through the save-as command itself.
Result<void> save_protected(Engine& engine, const std::string& url, std::string_view filter,
                            const std::string& password) {
  auto watch = current_watch();
  {
    std::lock_guard guard(watch->lock);
    watch->save_as_ok.reset();
  }
  json arguments = {{"URL", string_argument(url)},
                    {"FilterName", string_argument(std::string(filter))},
                    {"Password", string_argument(password)}};
  Posted posted = post_and_wait(engine, ".uno:SaveAs", arguments, 240s);
  bool ok = false;
  if (posted == Posted::answered) {
    std::lock_guard guard(watch->lock);
    ok = watch->save_as_ok.value_or(false);
  }
  if (!ok) return fail("échec de l'enregistrement vers " + url);
  return {};
}

}  // namespace

ULVO_ENGINE_HANDLER(save) {
  (void)bytes;
  auto text = read_string(request, "path");
  if (!text) return failure("champ path manquant");
  auto path = path_bytes(*text);
  if (!path) return failure(path.error());
  auto url = file_url(*path);
  if (!url) return failure(url.error());
  bool had_lock = lock_present(*path);
  auto saved = write_copy(engine, *path, [&] {
    return engine.document->save_as(*url, read_string(request, "format"), read_string(request, "filter"));
  });
  if (!saved) {
    if (!had_lock) remove_failed_lock(*path, engine.profile_url);
    return failure(saved.error());
  }
  return reply({{"path", *text}});
}

ULVO_ENGINE_HANDLER(save_as_location) {
  (void)bytes;
  auto text = read_string(request, "path");
  if (!text) return failure("champ path manquant");
  auto path = path_bytes(*text);
  if (!path) return failure(path.error());
  auto ext = path_extension(*path);
  std::string format = ext ? ascii_lower(lossy_utf8(*ext)) : std::string();
  auto filter = filter_for(*path);
  if (!filter) return failure("format non pris en charge : " + lossy_utf8(*path));

  std::string name = lossy_utf8(file_name(*path).value_or(""));
  if (auto lock = unusable_lock(*path)) {
    return failure("« " + name + " » ne peut pas être enregistré : son fichier de verrou « " +
                   *lock + " » n'est pas un fichier ordinaire.");
  }
  if (auto owner = lock_owner(*path); owner && !own_lock_at_save(*owner, engine.profile_url)) {
    std::string who = owner->user.empty() ? "un autre utilisateur" : owner->user;
    return failure("« " + name + " » est déjà ouvert (" + who +
                   ") : fermez-le d'abord ou choisissez un autre nom.");
  }

  // A document opened with a password stays protected in its copy; a comma-separated
  // copy cannot hold one and is written without it.
  std::optional<std::string> password;
  if (engine.load_password && !is_csv(*path)) password = engine.load_password;
  if (password && !keeps_password(format)) {
    return failure("« " + name + " » ne peut pas être protégé par mot de passe au format " +
                   format + " : choisissez un autre format pour garder la protection.");
  }
  auto url = file_url(*path);
  if (!url) return failure(url.error());

  std::optional<bool> was_modified;
  {
    auto watch = current_watch();
    std::lock_guard guard(watch->lock);
    was_modified = watch->modified;
  }
  set_modified(engine, false);

  bool had_lock = lock_present(*path);
  Result<void> saved = write_copy(engine, *path, [&] {
    if (password) return save_protected(engine, *url, *filter, *password);
    return engine.document->save_as(
        *url, format, std::string(is_csv(*path) ? "44,34,76,1,TakeOwnership" : "TakeOwnership"));
  });
  if (!saved) {
    // Closing must still ask about the changes that were not saved.
    set_modified(engine, was_modified.value_or(true));
    // A lock for a file that was not written would keep others out of that name.
    if (!had_lock) remove_failed_lock(*path, engine.profile_url);
    return failure(saved.error());
  }
  engine.document_path = *path;
  return reply({{"path", *text}});
}

nlohmann::json save_in_place_reply(const DeferredRequest& request, bool success,
                                   const nlohmann::json& result, FrameWriter& out) {
  std::vector<std::string> held = end_save(*current_watch());
  // LibreOffice removes the lock when the save fails, the document still open: without it
  // another user could open the file for writing.
  if (request.lock && !restore_lock(*request.lock)) {
    std::fprintf(stderr, "ulvo-engine : le verrou %s n'a pas pu être remis\n", request.lock->path.c_str());
  }
  if (success) {
    forward_held(out, held);
    return {{"id", request.id}, {"ok", true}};
  }
  return {{"id", request.id},
          {"ok", false},
          {"error", write_failure(request.path, first_error(held), file_size(request.path),
                                  "résultat " + dump_json(result))}};
}

ULVO_ENGINE_HANDLER(save_in_place) {
  (void)request;
  (void)bytes;
  json id = engine.current_id;
  auto watch = current_watch();
  begin_save(*watch);
  {
    std::lock_guard guard(engine.deferred_requests->lock);
    engine.deferred_requests->value.push_back(
        DeferredRequest{id, ".uno:Save", engine.document_path, copy_lock(engine.document_path)});
  }
  json arguments = {{"DontSaveIfUnmodified", boolean_argument(false)},
                    {"DontTerminateEdit", boolean_argument(false)}};
  engine.document->uno(".uno:Save", dump_json(arguments), true);

  // A command LibreOffice could not dispatch never reports a result: answer now, or a
  // later result would be taken for this request's.
  if (auto error = engine.office_instance.last_error()) {
    std::optional<DeferredRequest> removed;
    {
      std::lock_guard guard(engine.deferred_requests->lock);
      auto& list = engine.deferred_requests->value;
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->command == ".uno:Save" && it->id == id) {
          removed = std::move(*it);
          list.erase(std::next(it).base());
          break;
        }
      }
    }
    if (removed) {
      json answer = save_in_place_reply(*removed, false, *error, *engine.frame_writer);
      return failure(answer["error"].get<std::string>());
    }
  }
  return deferred();
}

}  // namespace ulvo::engine
