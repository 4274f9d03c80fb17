/*
 * Builds the answers of a call, reads its JSON arguments and lets at most one answer through to
 * delivery. All copies of a Responder share one Sink, whose atomic flag admits the first answer;
 * destroying the last copy sends the fallback error if none was given.
 */
#include "app/backend/shell/call.hpp"

#include <atomic>
#include <mutex>

#include "common/json.hpp"

namespace ulvo::shell {

Answer Answer::json(const nlohmann::json& value) {
  Answer a;
  a.kind = Kind::json;
  a.text = dump_json(value);
  return a;
}

void read_json_arguments(Call& call, std::string_view text) {
  std::string member;
  auto strict = parse_json_strict(text, member);
  if (strict) {
    call.args = std::move(strict.value());
    return;
  }
  // Only a repeated key fails the strict reader on a text the usual reader takes.
  auto lenient = parse_json(text);
  if (!lenient) {
    // A null value, not an empty optional: raw() must stay false for a call that came as JSON.
    call.args = nlohmann::json();
    return;
  }
  call.args = std::move(lenient.value());
  // Arguments that are no object hold no argument to refuse: every key is absent anyway.
  if (!member.empty()) call.refused = RefusedArgument{std::move(member), strict.error()};
}

const std::uint8_t* RawBytes::data() const {
  return std::visit([](const auto& b) { return reinterpret_cast<const std::uint8_t*>(b.data()); }, buffer_);
}

std::size_t RawBytes::size() const {
  return std::visit([](const auto& b) { return b.size(); }, buffer_);
}

Answer Answer::raw(RawBytes bytes) {
  Answer a;
  a.kind = Kind::bytes;
  a.bytes = std::move(bytes);
  return a;
}

Answer Answer::error(std::string text) {
  Answer a;
  a.kind = Kind::error;
  a.text = std::move(text);
  return a;
}

struct Responder::Sink {
  std::function<void(Answer)> deliver;
  std::atomic<bool> done{false};

  bool give(Answer answer) {
    // The exchange picks one winner among threads, and only the winner goes on to touch deliver,
    // so no lock is needed. answered() can therefore be true while delivery is still running.
    if (done.exchange(true)) return false;
    auto fn = std::move(deliver);
    deliver = nullptr;
    fn(std::move(answer));
    return true;
  }
  ~Sink() {
    if (!done.load() && deliver) {
      // An exception leaving a destructor would end the program, so a failing delivery is
      // swallowed.
      try {
        give(Answer::error(kNoAnswer));
      } catch (...) {
      }
    }
  }
};

Responder::Responder(std::function<void(Answer)> deliver) : sink_(std::make_shared<Sink>()) {
  sink_->deliver = std::move(deliver);
}

bool Responder::answer(Answer answer) const { return sink_->give(std::move(answer)); }

bool Responder::answered() const { return sink_->done.load(); }

}  // namespace ulvo::shell
