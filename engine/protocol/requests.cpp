/*
 * Turns JSON request messages into typed structs and back. The readers look up one key each and
 * fold absent or mistyped values into none or a default; read_param picks the reader for an
 * argument type at compile time, and read_into adds the single failure, a required text that is
 * absent. The request list messages.def is then expanded twice with different macros, once into a
 * read_request and once into a request_message for each request, so both directions follow the
 * same fields and keys.
 */
#include "engine/protocol/requests.hpp"

#include <limits>

namespace ulvo::protocol {
namespace {

// The pointer aims into `request`, so it is valid only as long as that object is. A message that
// is not an object reads as one without the key.
const nlohmann::json* find_key(const nlohmann::json& request, std::string_view key) {
  if (!request.is_object()) return nullptr;
  auto it = request.find(key);
  return it == request.end() ? nullptr : &*it;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> integer(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v) return std::nullopt;
  // nlohmann also answers true to is_number_integer for unsigned values, and it stores parsed
  // non-negative integers as unsigned, so those are sorted out here and range-checked below.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    // 9223372036854775807 still passes; one more would turn negative in the cast, so it reads as
    // none.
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
  // The last branch serves json values. A required text does not come through here, because
  // read_into handles it itself.
  if constexpr (T == ParamType::integer) return read_int(request, key);
  else if constexpr (T == ParamType::count) return read_count(request, key);
  else if constexpr (T == ParamType::part) return read_non_negative(request, key);
  else if constexpr (T == ParamType::text) return read_string(request, key);
  else if constexpr (T == ParamType::flag) return read_bool(request, key);
  else if constexpr (T == ParamType::number) return read_number(request, key);
  else return read_value(request, key);
}

// Reads one argument into `field`; the failure text of a required text that is absent.
template <ParamType T>
std::optional<std::string> read_into(const nlohmann::json& message, std::string_view key,
                                     typename ParamValue<T>::type& field) {
  // A value that is not a JSON string counts as missing too, since read_string gives none for it;
  // an empty string is accepted.
  if constexpr (T == ParamType::required_text) {
    auto text = read_string(message, key);
    if (!text) return "champ " + std::string(key) + " manquant";
    field = std::move(*text);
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
// Overload resolution prefers this more specialised form for optional fields. An empty one leaves
// its key out of the message, which reads back as none.
template <class T>
void put(nlohmann::json& message, std::string_view key, const std::optional<T>& value) {
  if (value) message[std::string(key)] = *value;
}

}  // namespace

// Larger values wrap instead of failing: 4294967297 gives 1 and 3000000000 gives -1294967296.
std::optional<std::int32_t> read_integer(const nlohmann::json& request, std::string_view key) {
  auto v = integer(request, key);
  if (!v) return std::nullopt;
  return narrow(*v);
}

std::int32_t read_int(const nlohmann::json& request, std::string_view key) {
  return read_integer(request, key).value_or(0);
}

std::optional<std::int32_t> read_non_negative(const nlohmann::json& request, std::string_view key) {
  auto v = integer(request, key);
  // Both sign tests are needed: -4294967295 is negative but narrows to 1, while 3000000000 is
  // positive but narrows to a negative number.
  if (!v || *v < 0 || narrow(*v) < 0) return std::nullopt;
  return narrow(*v);
}

// A sent 0 stays 0; the 1 replaces only values that read_non_negative turns down.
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

std::optional<double> read_number(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v || !v->is_number()) return std::nullopt;
  // Integers beyond 2^53 may lose their lowest digits in the conversion.
  return v->get<double>();
}

std::optional<nlohmann::json> read_value(const nlohmann::json& request, std::string_view key) {
  const auto* v = find_key(request, key);
  if (!v) return std::nullopt;
  return *v;
}

// The three macros build one function together: this one opens the body, each parameter adds a
// read, and the end macro returns and closes it. The type_identity argument selects the overload,
// as functions cannot differ by return type alone. Reading stops at the first missing required
// text, in list order.
#define ULVO_REQUEST(name, needs)                                                                          \
  Result<requests::name> read_request(const nlohmann::json& message, std::type_identity<requests::name>) { \
    (void)message;                                                                                         \
    requests::name out;
#define ULVO_PARAM(field, key, param_type, presence, ts_type)                          \
  if (auto missing = read_into<ParamType::param_type>(message, key, out.field); missing) \
    return fail(std::move(*missing));
#define ULVO_REQUEST_END() \
  return out;              \
  }
#include "engine/protocol/messages.def"

// The doubled braces make an object with one key, "cmd", not an array. The parameters then add
// their keys in turn through the put overloads.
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
