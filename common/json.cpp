/*
 * Reads and writes JSON through nlohmann::json. The strict readers run its SAX parser into
 * StrictBuilder, which grows the value in place and stops at the first repeated key; returning
 * false from an event ends the parse. The error text and the outermost member then pass from the
 * builder to the caller. The lenient reader and the dumps call the library directly.
 */
#include "common/json.hpp"

#include <vector>

namespace ulvo {
namespace {

// Builds the value on an explicit stack, checking each key against the object being
// filled.
template <class Json>
class StrictBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  Json root;
  std::string error;
  // The key of the outermost object's member being read (where a failure lies).
  std::string member;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    Json& obj = *stack_.back();
    // Only depth 1 sets it: for {"a":{"b":1,"b":2}} the failure is at the inner "b" but member
    // stays "a". It is set before the duplicate check, so a repeated outer key names itself.
    if (stack_.size() == 1) member = k;
    if (obj.contains(k)) {
      error = "clé en double : « " + std::string(k) + " »";
      return false;
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = std::string("JSON invalide : ") + e.what();
    return false;
  }

 private:
  Json* place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // key_ is used up here, before a nested object can overwrite it with its own keys.
    auto& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json value) {
    // The pointer stays valid while the container is open: its parent gets no new element until
    // close pops it, so the parent's storage doesn't move.
    stack_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  std::vector<Json*> stack_;
  string_t key_;
};

template <class Json>
Result<Json> parse_strict(std::string_view text, std::string* member = nullptr) {
  StrictBuilder<Json> builder;
  bool ok;
  try {
    // The last argument is the strict flag: anything but white space after the value is an error.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(std::string("JSON invalide : ") + e.what());
  }
  if (!ok) {
    if (member) *member = std::move(builder.member);
    return fail(builder.error.empty() ? std::string("JSON invalide") : builder.error);
  }
  return std::move(builder.root);
}

}  // namespace

std::string dump_json(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dump_json(const nlohmann::ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<nlohmann::json> parse_json_strict(std::string_view text) { return parse_strict<nlohmann::json>(text); }

Result<nlohmann::json> parse_json_strict(std::string_view text, std::string& member) {
  // parse_strict writes member only when the parse fails, so a name from an earlier call is
  // cleared first.
  member.clear();
  return parse_strict<nlohmann::json>(text, &member);
}

Result<nlohmann::ordered_json> parse_ordered_json_strict(std::string_view text) {
  return parse_strict<nlohmann::ordered_json>(text);
}

Result<nlohmann::json> parse_json(std::string_view text) {
  // With exceptions off, a syntax error yields a discarded value instead of a throw.
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return fail("JSON invalide");
  return value;
}

}  // namespace ulvo
