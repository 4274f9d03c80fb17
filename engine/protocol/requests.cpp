/*
 * Turns request messages into typed structs and back. Each argument is looked up with find_key, so
 * a message that is not an object reads as one without keys. The tolerant readers give a default
 * or nothing; read_into adds the stricter kinds, whose failure text makes read_request fail.
 * messages.def is expanded twice at the end, once for reading and once for writing, so both
 * directions share the same keys. Nothing is kept between calls.
 */
#include "engine/protocol/requests.hpp"

#include <limits>

#include "common/json.hpp"

namespace ulvo::protocol {
namespace {

// The pointer aims into `request` and lasts only as long as that object stays unchanged. A key
// holding null gives a non-null pointer, which lets read_value tell null from absent.
const nlohmann::json* find_key(const nlohmann::json& request, std::string_view key) {
  if (!request.is_object()) return nullptr;
  auto it = request.find(key);
  return it == request.end() ? nullptr : &*it;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> integer(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v) return std::nullopt;
  // is_number_integer is true for unsigned numbers as well, so they are kept out here and get the
  // range check below.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // 9223372036854775807 passes; 9223372036854775808 would turn negative in the cast, so it
    // counts as absent.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

// Keeps the low 32 bits, two's complement.
std::int32_t narrow(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The value read as each argument type.
template <ParamType T>
typename ParamValue<T>::type read_param(const nlohmann::json& request, std::string_view key) {
  // Chosen at compile time because the readers return different types. The last branch serves the
  // json type; read_into handles the three stricter types itself.
  if constexpr (T == ParamType::integer) return read_int(request, key);
  else if constexpr (T == ParamType::count) return read_count(request, key);
  else if constexpr (T == ParamType::part) return read_non_negative(request, key);
  else if constexpr (T == ParamType::text) return read_string(request, key);
  else if constexpr (T == ParamType::flag) return read_bool(request, key);
  else if constexpr (T == ParamType::number) return read_number(request, key);
  else return read_value(request, key);
}

std::string missing(std::string_view key) { return "champ " + std::string(key) + " manquant"; }
std::string invalid(std::string_view key, std::string_view why) {
  return "champ " + std::string(key) + " invalide : " + std::string(why);
}

// A window id: a JSON integer from 0 to the largest unsigned 64-bit number.
std::optional<std::string> read_window_id(const nlohmann::json& message, std::string_view key,
                                          std::uint64_t& field) {
  const auto* v = find_key(message, key);
  if (!v) return missing(key);
  // The parser stores non-negative integers as unsigned, but a message built in C++ from an int
  // holds a signed one, so both forms are accepted. 3.0 is a floating-point number and is refused,
  // as is -1.
  if (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
    field = v->get<std::uint64_t>();
    return std::nullopt;
  }
  return invalid(key, "un numéro de fenêtre entier et positif est attendu");
}

// A dialog event: a flat object of texts naming at least the widget ("id") and the action
// ("cmd"), no longer than max_dialog_event_bytes once written.
std::optional<std::string> read_dialog_event(const nlohmann::json& message, std::string_view key,
                                             nlohmann::json& field) {
  const auto* v = find_key(message, key);
  if (!v) return missing(key);
  if (!v->is_object()) return invalid(key, "un objet est attendu");
  // Extra names are allowed, but their values must be texts too. After this loop, the next one
  // only has to check presence.
  for (const auto& [name, value] : v->items()) {
    if (!value.is_string()) return invalid(key, "« " + name + " » n'est pas un texte");
  }
  for (const char* name : {"id", "cmd"}) {
    if (!v->contains(name)) return invalid(key, std::string("« ") + name + " » manque");
  }
  // Names, quotes and escapes count towards the size, not just the texts. Exactly 262144 bytes
  // still passes.
  auto size = ulvo::dump_json(*v).size();
  if (size > max_dialog_event_bytes) {
    return "champ " + std::string(key) + " trop long : " + std::to_string(size) + " octets, au plus " +
           std::to_string(max_dialog_event_bytes);
  }
  // Assigned only once each check has passed, so a refused event leaves `field` as it was.
  field = *v;
  return std::nullopt;
}

// Reads one argument into `field`; the failure text of an argument that must be there or
// be of its kind.
template <ParamType T>
std::optional<std::string> read_into(const nlohmann::json& message, std::string_view key,
                                     typename ParamValue<T>::type& field) {
  // An empty result means success here; a text is the reason for failing. The tolerant types in
  // the last branch cannot fail.
  if constexpr (T == ParamType::required_text) {
    auto text = read_string(message, key);
    // read_string gives none for a value of another kind too, so a number under the key is also
    // reported as missing.
    if (!text) return missing(key);
    field = std::move(*text);
  } else if constexpr (T == ParamType::window_id) {
    return read_window_id(message, key, field);
  } else if constexpr (T == ParamType::dialog_event) {
    return read_dialog_event(message, key, field);
  } else {
    field = read_param<T>(message, key);
  }
  return std::nullopt;
}

// Sets the key of a message to the value, when it has one.
template <class T>
void put(nlohmann::json& message, std::string_view key, const T& value) {
  message[std::string(key)] = value;
}
// Overload resolution prefers this form for optionals: an empty one leaves its key out instead of
// writing null. An optional that holds JSON null does write the key.
template <class T>
void put(nlohmann::json& message, std::string_view key, const std::optional<T>& value) {
  if (value) message[std::string(key)] = *value;
}

}  // namespace

std::optional<std::int32_t> read_integer(const nlohmann::json& request, std::string_view key) {
  auto v = integer(request, key);
  if (!v) return std::nullopt;
  // 4294967297 becomes 1, and 2147483648 becomes -2147483648.
  return narrow(*v);
}

std::int32_t read_int(const nlohmann::json& request, std::string_view key) {
  return read_integer(request, key).value_or(0);
}

std::optional<std::int32_t> read_non_negative(const nlohmann::json& request, std::string_view key) {
  auto v = integer(request, key);
  // Both tests are needed: -4294967295 would narrow to 1, and 2147483648 is positive until it is
  // narrowed.
  if (!v || *v < 0 || narrow(*v) < 0) return std::nullopt;
  return narrow(*v);
}

std::int32_t read_count(const nlohmann::json& request, std::string_view key) {
  // A count of 0 that was sent stays 0.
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

std::optional<double> read_number(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<nlohmann::json> read_value(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v) return std::nullopt;
  return *v;
}

// The type_identity argument picks the overload, since functions cannot differ by return type
// alone. The void cast covers requests without arguments, which never use `message`.
#define ULVO_REQUEST(name, needs)                                                                          \
  Result<requests::name> read_request(const nlohmann::json& message, std::type_identity<requests::name>) { \
    (void)message;                                                                                         \
    requests::name out;
// Arguments are read in list order and the first failure ends the reading, so one bad argument is
// reported at a time.
#define ULVO_PARAM(field, key, param_type, presence, ts_type)                          \
  if (auto missing = read_into<ParamType::param_type>(message, key, out.field); missing) \
    return fail(std::move(*missing));
#define ULVO_REQUEST_END() \
  return out;              \
  }
#include "engine/protocol/messages.def"

// Fields that are not optional are written even when they hold their default; empty optionals are
// left out by put.
#define ULVO_REQUEST(request_name, needs)                                  \
  nlohmann::json request_message(const requests::request_name& request) { \
    (void)request;                                                        \
    nlohmann::json message = {{"cmd", #request_name}};
#define ULVO_PARAM(field, key, param_type, presence, ts_type) put(message, key, request.field);
#define ULVO_REQUEST_END() \
  return message;          \
  }
#include "engine/protocol/messages.def"

}  // namespace ulvo::protocol
