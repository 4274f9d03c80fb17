#pragma once
// One call of the page on the command channel, and the one-shot responder that answers it.
// A responder may be copied and used from any thread; the first answer wins, later ones are
// dropped, and a call whose every responder copy goes away unanswered is answered with an
// error, so the page never waits for nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ulvo::shell {

using Bytes = std::vector<std::uint8_t>;

// An argument that cannot be used although the arguments were read: its key and why.
struct RefusedArgument {
  std::string key;
  std::string reason;
};

struct Call {
  std::string command;
  // The JSON arguments; none when the call carries a raw body instead.
  std::optional<nlohmann::json> args;
  // Set when the arguments give a key twice: the argument holding the repeat (every other
  // argument stays usable).
  std::optional<RefusedArgument> refused;
  // The raw body (raw calls only) and the request's headers, names in lower case.
  Bytes body;
  std::map<std::string, std::string> headers;

  bool raw() const { return !args.has_value(); }
};

// Reads the JSON text of a call's arguments into `call`. A key given twice in one object is
// refused, never settled by keeping one of the values: the outermost member holding the
// repeat becomes `refused`. A text that is not JSON gives null (every argument absent).
void read_json_arguments(Call& call, std::string_view text);

// The bytes of a raw answer. It takes over the buffer it is given, a byte vector or a
// string (the engine client's replies carry their binary part as a string), so that bytes
// reach the page without being copied on the way.
class RawBytes {
 public:
  RawBytes() = default;
  RawBytes(Bytes bytes) : buffer_(std::move(bytes)) {}
  RawBytes(std::string bytes) : buffer_(std::move(bytes)) {}

  const std::uint8_t* data() const;
  std::size_t size() const;
  std::string_view view() const { return {reinterpret_cast<const char*>(data()), size()}; }

  friend bool operator==(const RawBytes& a, const RawBytes& b) { return a.view() == b.view(); }

 private:
  std::variant<Bytes, std::string> buffer_;
};

// What the page receives: a JSON value (already written as text), raw bytes, or an error text.
struct Answer {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::error;
  std::string text;  // JSON text or error text
  RawBytes bytes;

  static Answer json(const nlohmann::json& value);
  static Answer raw(RawBytes bytes);
  static Answer error(std::string text);
};

// Text of the answer given when a call was dropped without an answer.
inline constexpr const char* kNoAnswer = "la commande s'est terminée sans réponse";

class Responder {
 public:
  // `deliver` receives the one answer, on whatever thread gave it.
  explicit Responder(std::function<void(Answer)> deliver);

  void json(const nlohmann::json& value) const { answer(Answer::json(value)); }
  void bytes(RawBytes data) const { answer(Answer::raw(std::move(data))); }
  void error(std::string text) const { answer(Answer::error(std::move(text))); }
  // True when this answer was the first one.
  bool answer(Answer answer) const;
  bool answered() const;

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace ulvo::shell
