#include "engine/engine.hpp"

#include <cstdio>
#include <limits>

#include "engine/handlers.hpp"

namespace ulvo::engine {
namespace {

using Handler = HandleOutcome (*)(Engine&, const nlohmann::json&, const std::string&);

HandleOutcome handle_hello(Engine& engine, const nlohmann::json&, const std::string&) {
  nlohmann::json libreoffice = nullptr;
  if (auto info = engine.office_instance.version_info()) {
    libreoffice = nlohmann::json::parse(*info, nullptr, false);
    if (libreoffice.is_discarded()) libreoffice = nullptr;
  }
  return reply({{"engine", version}, {"libreoffice", std::move(libreoffice)}});
}

HandleOutcome handle_quit(Engine& engine, const nlohmann::json&, const std::string&) {
  engine.document.reset();
  return reply({{"bye", true}});
}

struct Route {
  std::string_view name;
  Needs needs;
  Handler handler;
};

#define ULVO_ROUTE(name, needs) Route{#name, Needs::needs, &handle_##name}

const Route routes[] = {
    ULVO_ROUTE(hello, nothing),
    ULVO_ROUTE(quit, nothing),
    ULVO_ROUTE(load, no_document),
    ULVO_ROUTE(info, document),
    ULVO_ROUTE(save, document),
    ULVO_ROUTE(save_as_location, document),
    ULVO_ROUTE(save_in_place, document),
    ULVO_ROUTE(paint, document),
    ULVO_ROUTE(paint_window, document),
    ULVO_ROUTE(key, document),
    ULVO_ROUTE(mouse, document),
    ULVO_ROUTE(text, document),
    ULVO_ROUTE(window_key, document),
    ULVO_ROUTE(window_mouse, document),
    ULVO_ROUTE(window_text, document),
    ULVO_ROUTE(window_close, document),
    ULVO_ROUTE(uno, document),
    ULVO_ROUTE(command_values, document),
    ULVO_ROUTE(selection, document),
    ULVO_ROUTE(set_text_selection, document),
    ULVO_ROUTE(reset_selection, document),
    ULVO_ROUTE(paste, document),
    ULVO_ROUTE(set_part, document),
    ULVO_ROUTE(set_part_mode, document),
    ULVO_ROUTE(client_zoom, document),
    ULVO_ROUTE(visible_area, document),
};

const nlohmann::json* find_key(const nlohmann::json& request, std::string_view key) {
  if (!request.is_object()) return nullptr;
  auto it = request.find(key);
  return it == request.end() ? nullptr : &*it;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> integer(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

// Keeps the low 32 bits, two's complement.
std::int32_t narrow(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

std::int32_t read_int(const nlohmann::json& request, std::string_view key) {
  auto v = integer(request, key);
  return v ? narrow(*v) : 0;
}

std::optional<std::int32_t> read_non_negative(const nlohmann::json& request,
                                              std::string_view key) {
  auto v = integer(request, key);
  if (!v || *v < 0 || narrow(*v) < 0) return std::nullopt;
  return narrow(*v);
}

std::int32_t read_count(const nlohmann::json& request, std::string_view key) {
  return read_non_negative(request, key).value_or(1);
}

std::optional<std::string> read_string(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool read_bool(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  return v && v->is_boolean() && v->get<bool>();
}

double read_number(const nlohmann::json& request, std::string_view key, double fallback) {
  const auto* v = find_key(request, key);
  return v && v->is_number() ? v->get<double>() : fallback;
}

const std::vector<RequestName>& request_names() {
  static const std::vector<RequestName> names = [] {
    std::vector<RequestName> out;
    for (const auto& r : routes) out.push_back({r.name, r.needs});
    return out;
  }();
  return names;
}

ulvo::Result<lok::Document*> Engine::doc() {
  if (!document) return ulvo::fail("aucun document chargé");
  return &*document;
}

HandleOutcome Engine::handle(const nlohmann::json& request, const std::string& bytes) {
  const auto* cmd = find_key(request, "cmd");
  if (!cmd || !cmd->is_string()) return failure("champ cmd manquant");
  const auto& name = cmd->get_ref<const std::string&>();
  for (const auto& route : routes) {
    if (route.name != name) continue;
    if (route.needs == Needs::document && !document) return failure("aucun document chargé");
    if (route.needs == Needs::no_document && document)
      return failure("un document est déjà chargé dans ce moteur");
    return route.handler(*this, request, bytes);
  }
  return failure("commande inconnue : " + name);
}

void Engine::shutdown() {
  document.reset();
  {
    std::lock_guard<std::mutex> guard(frame_writer->lock);
    if (!frame_writer->broken) (void)frame_writer->writer.flush();
  }
  quick_exit_now(0);
}

}  // namespace ulvo::engine
