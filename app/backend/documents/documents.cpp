#include "app/backend/documents/documents.hpp"

#include <cerrno>
#include <utility>

#include "app/backend/apps/kind.hpp"
#include "common/path_text.hpp"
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

  auto taken = engines.take_engine(doc, grammar);
  if (!taken) return std::move(taken).take_error();
  pool::EnginePtr engine = std::move(taken->engine);
  engines.set_doc_slot(doc, taken->slot);
  engines.prepare_spare();

  auto reply = engine->request(load_request(args), client::request_timeout);
  if (!reply) {
    engine->shutdown();
    engines.release_doc_slot(doc);
    return std::move(reply).take_error();
  }
  nlohmann::json info = std::move(reply->value);
  if (!info.is_object()) info = nlohmann::json::object();
  info["doc"] = doc;
  info["path"] = args.path;
  if (engine->libreoffice()) info["libreoffice"] = *engine->libreoffice();
  else info["libreoffice"] = nullptr;
  engines.insert_doc(doc, std::move(engine));
  return info;
}

void doc_close(pool::Engines& engines, std::uint64_t doc) {
  pool::EnginePtr engine = engines.remove_doc(doc);
  // Only the close that took the engine out frees its slot, and only once the engine has
  // ended: an overlapping close, or one for an id still loading, leaves both alone.
  if (!engine) return;
  engine->shutdown();
  engines.release_doc_slot(doc);
}

void warm_engine(pool::Engines& engines) { engines.prepare_spare(); }

Result<nlohmann::json> doc_call(pool::Engines& engines, std::uint64_t doc, nlohmann::json req) {
  auto engine = engines.get(doc);
  if (!engine) return std::move(engine).take_error();
  if (!req.is_object()) return fail("requête invalide : objet attendu");
  auto reply = (*engine)->request(std::move(req), client::request_timeout);
  if (!reply) return std::move(reply).take_error();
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
