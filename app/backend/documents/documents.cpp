#include "app/backend/documents/documents.hpp"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "app/backend/apps/kind.hpp"
#include "common/office_temp.hpp"
#include "common/path_text.hpp"
#include "common/paths.hpp"
#include "common/read_file.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"
#include "engine/protocol/requests.hpp"

namespace ulvo::documents {

Error open_refusal(const std::string& path, Error error) {
  switch (error.system_error) {
    case ENOENT:
    case ENOTDIR:
      return fail(path + " : ce fichier n'existe pas", error.system_error);
    case EISDIR:
      return fail(path + " : c'est un dossier, pas un document", EISDIR);
    case 0:
      return error;  // "{path} n'est pas un fichier"
    default:
      return fail(path + " : lecture impossible (" + errno_text(error.system_error) + ")", error.system_error);
  }
}

namespace {

// A request that failed because the document's engine has ended (killed, crashed).
bool engine_gone(client::Engine& engine, const std::string& error) {
  return error == client::engine_stopped || error.starts_with(client::engine_unavailable) || !engine.is_alive();
}

// Removes what the ended engine's office left in the document's folder and in the folder
// of the file it was writing.
void remove_litter(client::Engine& engine, const std::optional<std::string>& path,
                   const std::optional<std::string>& target) {
  // Its output ends a moment before the process does: let it finish first (two seconds at
  // most), so that nothing is written there after the sweep.
  for (int i = 0; i < 100 && engine.is_alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::optional<std::string> here, there;
  if (path) here = folder_of(path_bytes(*path).value_or(*path));
  if (target) there = folder_of(path_bytes(*target).value_or(*target));
  if (here) remove_office_temp_files(*here, engine.pid());
  if (there && there != here) remove_office_temp_files(*there, engine.pid());
}

std::optional<std::string> string_at(const nlohmann::json& req, const char* key) {
  auto it = req.find(key);
  if (it == req.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string engine_lost_text(const std::optional<std::string>& path) {
  std::string text = "le moteur de ce document s'est arrêté ; rouvrez le document depuis le disque";
  return path ? path_display(*path) + " : " + text : text;
}

nlohmann::json load_request(const OpenArgs& args) {
  return protocol::request_message(
      protocol::requests::load{.path = args.path, .password = args.password, .ignore_lock = args.ignore_lock});
}

Result<nlohmann::json> doc_open(pool::Engines& engines, const OpenArgs& args) {
  if (contains_nul(args.path)) return fail("chemin invalide : octet nul");
  std::uint64_t doc = engines.next_doc_id();
  // The office library would answer a missing file or a folder in its own English words:
  // a file that cannot be read is refused here, in French, before any engine.
  auto bytes = path_bytes(args.path);
  if (!bytes) return std::move(bytes).take_error();
  struct stat st;
  if (auto file = open_regular_file(*bytes, st); !file)
    return open_refusal(path_display(args.path), std::move(file).take_error());
  bool grammar = apps::kind_for_path(args.path) == apps::AppKind::writer;

  engines.begin_opening(doc, args.path);
  auto taken = engines.take_engine(doc, grammar);
  if (!taken) {
    bool cancelled = engines.end_opening(doc);
    if (cancelled) return fail(std::string(open_cancelled));
    return std::move(taken).take_error();
  }
  pool::EnginePtr engine = std::move(taken->engine);
  engines.set_doc_slot(doc, taken->slot);
  // Given up while the engine started: it goes at once, unloaded.
  bool given_up = !engines.opening_engine(doc, engine);
  if (given_up) engine->kill();
  engines.prepare_spare();

  Result<client::Reply> reply = fail(std::string(open_cancelled));
  if (!given_up) reply = engine->request(load_request(args), client::request_timeout);
  // An opening given up meanwhile had its engine killed: whatever the load answered, it is
  // gone.
  bool cancelled = engines.end_opening(doc);
  if (!reply || cancelled) {
    engine->shutdown();
    engines.release_doc_slot(doc);
    if (cancelled) return fail(std::string(open_cancelled));
    return std::move(reply).take_error();
  }
  nlohmann::json info = std::move(reply->value);
  if (!info.is_object()) info = nlohmann::json::object();
  info["doc"] = doc;
  info["path"] = args.path;
  if (engine->libreoffice()) info["libreoffice"] = *engine->libreoffice();
  else info["libreoffice"] = nullptr;
  engines.insert_doc(doc, std::move(engine));
  engines.set_doc_path(doc, args.path);
  return info;
}

void doc_cancel(pool::Engines& engines, const std::string& path) { engines.cancel_openings(path); }

void doc_close(pool::Engines& engines, std::uint64_t doc) {
  std::optional<std::string> path = engines.doc_path(doc);
  pool::EnginePtr engine = engines.remove_doc(doc);
  // Only the close that took the engine out frees its slot, and only once the engine has
  // ended: an overlapping close, or one for an id still loading, leaves both alone.
  if (!engine) return;
  engine->shutdown();
  // An engine killed in the middle of a save leaves its office's file beside the document.
  remove_litter(*engine, path, std::nullopt);
  engines.release_doc_slot(doc);
}

void warm_engine(pool::Engines& engines) { engines.prepare_spare(); }

Result<nlohmann::json> doc_call(pool::Engines& engines, std::uint64_t doc, nlohmann::json req) {
  auto engine = engines.get(doc);
  if (!engine) return std::move(engine).take_error();
  if (!req.is_object()) return fail("requête invalide : objet attendu");
  std::optional<std::string> cmd = string_at(req, "cmd");
  std::optional<std::string> target = string_at(req, "path");
  auto reply = (*engine)->request(std::move(req), client::request_timeout);
  if (!reply) {
    if (!engine_gone(**engine, reply.error())) return std::move(reply).take_error();
    std::optional<std::string> path = engines.doc_path(doc);
    remove_litter(**engine, path, target);
    return fail(engine_lost_text(path));
  }
  if (cmd == protocol::requests::save_as_location::name && target) engines.set_doc_path(doc, *target);
  return std::move(reply->value);
}

Result<std::string> doc_paint(pool::Engines& engines, std::uint64_t doc, nlohmann::json req) {
  auto engine = engines.get(doc);
  if (!engine) return std::move(engine).take_error();
  if (req.is_null()) req = nlohmann::json::object();
  if (!req.is_object()) return fail("requête invalide : objet attendu");
  req["cmd"] = req.contains("window") ? protocol::requests::paint_window::name : protocol::requests::paint::name;
  auto reply = (*engine)->request(std::move(req), client::paint_timeout);
  if (!reply) return std::move(reply).take_error();
  return std::move(reply->bytes);
}

}  // namespace ulvo::documents
