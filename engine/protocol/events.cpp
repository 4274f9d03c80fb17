/*
 * Builds engine events as JSON objects whose "event" key holds the name from the shared list, and
 * reads that name back from a received message. The functions keep no state and send nothing
 * themselves.
 */
#include "engine/protocol/events.hpp"

#include "engine/protocol/messages.hpp"

namespace ulvo::protocol {

// An unknown version is sent as an explicit null, so the key is there either way.
nlohmann::json ready_event(const std::optional<std::string>& libreoffice) {
  return {{"event", events::ready}, {"libreoffice", libreoffice ? nlohmann::json(*libreoffice) : nlohmann::json()}};
}

nlohmann::json fatal_event(std::string_view error) { return {{"event", events::fatal}, {"error", error}}; }

nlohmann::json callback_event(std::int32_t type, std::string_view payload) {
  return {{"event", events::callback}, {"type", type}, {"name", callback_name(type)}, {"payload", payload}};
}

nlohmann::json password_requested_event(bool provided) {
  return {{"event", events::password_requested}, {"provided", provided}};
}

nlohmann::json engine_exited_event() { return {{"event", events::engine_exited}}; }
nlohmann::json engine_stalled_event() { return {{"event", events::engine_stalled}}; }
nlohmann::json engine_resumed_event() { return {{"event", events::engine_resumed}}; }

// A message that is no object, or whose "event" is missing or not a string, gives none instead of
// throwing.
std::optional<std::string> event_name(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find("event");
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace ulvo::protocol
