#pragma once
// The events of messages.def as the messages that carry them: what ulvo-engine sends on its
// own, and those the client makes: "engine_exited" when an engine's output ends,
// "engine_stalled" and "engine_resumed" about its silence. Their keys are
// the list's (the protocol test holds them to it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ulvo::protocol {

// The name of each event of the list, as its "event" key gives it.
namespace events {
#define ULVO_EVENT(name, origin) inline constexpr std::string_view name = #name;
#include "engine/protocol/messages.def"
}  // namespace events

// The first frame, once the office library has started: its version text, or null.
nlohmann::json ready_event(const std::optional<std::string>& libreoffice);
// Instead of "ready" when the office library cannot start.
nlohmann::json fatal_event(std::string_view error);
// One office-level or document callback, named from the callback name table.
nlohmann::json callback_event(std::int32_t type, std::string_view payload);
// The office library asks for a document password; `provided`: one was waiting for it.
nlohmann::json password_requested_event(bool provided);
// The engine's output has ended.
nlohmann::json engine_exited_event();
// A request has waited in the engine's silence for a while; the engine writes again.
nlohmann::json engine_stalled_event();
nlohmann::json engine_resumed_event();

// The "event" of an engine message; none for a reply or anything else.
std::optional<std::string> event_name(const nlohmann::json& message);

}  // namespace ulvo::protocol
