/*
 * Answers requests by looking up their cmd in a route table generated from messages.def.
 * Engine::handle checks whether the route needs a document, or needs none, before running its
 * handler, so handlers can rely on that state.
 */
#include "engine/engine.hpp"

#include <cstdio>

#include "engine/handlers.hpp"

namespace ulvo::engine {
namespace {

using Handler = HandleOutcome (*)(Engine&, const nlohmann::json&, const std::string&);

HandleOutcome handle_hello(Engine& engine, const nlohmann::json&, const std::string&) {
  nlohmann::json libreoffice = nullptr;
  if (auto info = engine.office_instance.version_info()) {
    libreoffice = nlohmann::json::parse(*info, nullptr, false);
    // Unparsable version text is reported as null, like a missing version.
    if (libreoffice.is_discarded()) libreoffice = nullptr;
  }
  return reply({{"engine", version}, {"libreoffice", std::move(libreoffice)}});
}

HandleOutcome handle_quit(Engine& engine, const nlohmann::json&, const std::string&) {
  // The view ids belong to the document, so they are dropped with it; a later document must not be
  // used with them.
  engine.views = {};
  engine.document.reset();
  return reply({{"bye", true}});
}

struct Route {
  std::string_view name;
  Needs needs;
  Handler handler;
};

// One route per request of the list, to the handler named after it.
const Route routes[] = {
#define ULVO_REQUEST(name, needs) Route{#name, Needs::needs, &handle_##name},
#include "engine/protocol/messages.def"
};

}  // namespace

double read_number(const nlohmann::json& request, std::string_view key, double fallback) {
  return protocol::read_number(request, key).value_or(fallback);
}

// Built on the first call and kept, so the reference stays valid.
const std::vector<RequestName>& request_names() {
  static const std::vector<RequestName> names = [] {
    std::vector<RequestName> out;
    for (const auto& r : routes) out.push_back({r.name, r.needs});
    return out;
  }();
  return names;
}

// The pointer refers into the engine's own optional and is dangling once the document is reset.
ulvo::Result<lok::Document*> Engine::doc() {
  if (!document) return ulvo::fail("aucun document chargé");
  return &*document;
}

HandleOutcome Engine::handle(const nlohmann::json& request, const std::string& bytes) {
  auto cmd = protocol::read_string(request, "cmd");
  if (!cmd) return failure("champ cmd manquant");
  const std::string& name = *cmd;
  for (const auto& route : routes) {
    if (route.name != name) continue;
    if (route.needs == Needs::document && !document) return failure("aucun document chargé");
    if (route.needs == Needs::no_document && document)
      return failure("un document est déjà chargé dans ce moteur");
    // An earlier request may have left another view current, and the handler must act in the
    // user's.
    if (document) views.keep_user(*document);
    return route.handler(*this, request, bytes);
  }
  return failure("commande inconnue : " + name);
}

void Engine::shutdown() {
  document.reset();
  {
    // Holding the lock keeps other users of the writer out during the last flush. A broken writer
    // is skipped, and a failed flush does not stop the exit.
    std::lock_guard<std::mutex> guard(frame_writer->lock);
    if (!frame_writer->broken) (void)frame_writer->writer.flush();
  }
  quick_exit_now(0);
}

}  // namespace ulvo::engine
