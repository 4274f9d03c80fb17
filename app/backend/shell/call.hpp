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
#include <vector>

#include <nlohmann/json.hpp>

namespace ulvo::shell {

using Bytes = std::vector<std::uint8_t>;

struct Call {
  std::string command;
  // The JSON arguments; none when the call carries a raw body instead.
  std::optional<nlohmann::json> args;
  // The raw body (raw calls only) and the request's headers, names in lower case.
  Bytes body;
  std::map<std::string, std::string> headers;

  bool raw() const { return !args.has_value(); }
};

// What the page receives: a JSON value (already written as text), raw bytes, or an error text.
struct Answer {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::error;
  std::string text;  // JSON text or error text
  Bytes bytes;

  static Answer json(const nlohmann::json& value);
  static Answer raw(Bytes bytes);
  static Answer error(std::string text);
};

// Text of the answer given when a call was dropped without an answer.
inline constexpr const char* kNoAnswer = "la commande s'est terminée sans réponse";

class Responder {
 public:
  // `deliver` receives the one answer, on whatever thread gave it.
  explicit Responder(std::function<void(Answer)> deliver);

  void json(const nlohmann::json& value) const { answer(Answer::json(value)); }
  void bytes(Bytes data) const { answer(Answer::raw(std::move(data))); }
  void error(std::string text) const { answer(Answer::error(std::move(text))); }
  // True when this answer was the first one.
  bool answer(Answer answer) const;
  bool answered() const;

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace ulvo::shell
