#pragma once
// The engine's requests as values, one struct per request of messages.def (named after it,
// its fields as the list names them). A request message is read the way the engine reads
// every request: a missing or mistyped optional argument never fails, it reads its default;
// only a required text that is absent fails, with "champ <key> manquant". The two arguments
// that reach the office's dialogs unchecked otherwise are stricter: a window id must be a
// whole number and a dialog event a small object of texts, or the request fails with what is
// wrong with them. The client writes the same structs as the messages it sends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "engine/protocol/messages.hpp"

namespace ulvo::protocol {

// The argument readers: they look `key` up in the request object and never fail.

// A JSON integer within the signed 64-bit range, narrowed to its low 32 bits; none otherwise.
std::optional<std::int32_t> read_integer(const nlohmann::json& request, std::string_view key);
// read_integer, or 0.
std::int32_t read_int(const nlohmann::json& request, std::string_view key);
// What read_int gives when that is not negative (neither as sent nor once narrowed); none
// otherwise, absent, negative, fractional and non-numeric values included.
std::optional<std::int32_t> read_non_negative(const nlohmann::json& request, std::string_view key);
// A click count or button set: read_non_negative, and 1 where it gives none.
std::int32_t read_count(const nlohmann::json& request, std::string_view key);
// The text of a JSON string (empty included); none otherwise.
std::optional<std::string> read_string(const nlohmann::json& request, std::string_view key);
// True only for the JSON literal true.
bool read_bool(const nlohmann::json& request, std::string_view key);
// Any JSON number as a double; none otherwise.
std::optional<double> read_number(const nlohmann::json& request, std::string_view key);
// The value under the key, null included; none when the key is absent.
std::optional<nlohmann::json> read_value(const nlohmann::json& request, std::string_view key);

// The C++ value of each argument type, and what it holds before anything is read.
template <ParamType>
struct ParamValue;
template <> struct ParamValue<ParamType::integer> { using type = std::int32_t; static constexpr type initial = 0; };
template <> struct ParamValue<ParamType::count> { using type = std::int32_t; static constexpr type initial = 1; };
template <> struct ParamValue<ParamType::part> { using type = std::optional<std::int32_t>; static inline const type initial{}; };
template <> struct ParamValue<ParamType::text> { using type = std::optional<std::string>; static inline const type initial{}; };
template <> struct ParamValue<ParamType::required_text> { using type = std::string; static inline const type initial{}; };
template <> struct ParamValue<ParamType::flag> { using type = bool; static constexpr type initial = false; };
template <> struct ParamValue<ParamType::number> { using type = std::optional<double>; static inline const type initial{}; };
template <> struct ParamValue<ParamType::json> { using type = std::optional<nlohmann::json>; static inline const type initial{}; };
template <> struct ParamValue<ParamType::window_id> { using type = std::uint64_t; static constexpr type initial = 0; };
template <> struct ParamValue<ParamType::dialog_event> { using type = nlohmann::json; static inline const type initial = nlohmann::json::object(); };

// The most a dialog event may weigh, as compact JSON text: a typed text with room to spare.
inline constexpr std::size_t max_dialog_event_bytes = 256 * 1024;

namespace requests {

#define ULVO_REQUEST(name_, needs_)                  \
  struct name_ {                                     \
    static constexpr std::string_view name = #name_; \
    static constexpr Needs needs = Needs::needs_;
#define ULVO_PARAM(field, key, param_type, presence, ts_type) \
  ParamValue<ParamType::param_type>::type field = ParamValue<ParamType::param_type>::initial;
#define ULVO_REQUEST_END() \
  }                        \
  ;
#include "engine/protocol/messages.def"

}  // namespace requests

#define ULVO_REQUEST(name, needs)                                                                        \
  Result<requests::name> read_request(const nlohmann::json& message, std::type_identity<requests::name>); \
  nlohmann::json request_message(const requests::name& request);
#include "engine/protocol/messages.def"

// The request's arguments read from a request message (its "cmd" is not looked at).
template <class R>
Result<R> read_request(const nlohmann::json& message) {
  return read_request(message, std::type_identity<R>{});
}

}  // namespace ulvo::protocol
