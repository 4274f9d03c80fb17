#include "engine/protocol/messages.hpp"

#include <array>
#include <cctype>
#include <stdexcept>
#include <string>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

namespace ulvo::protocol {
namespace {
constexpr bool required = false, optional = true;
}  // namespace

const std::vector<RequestSpec>& request_specs() {
  static const std::vector<RequestSpec> specs = [] {
    std::vector<RequestSpec> out;
#define ULVO_REQUEST(name, needs) out.push_back({#name, Needs::needs, {}, {}, {}});
#define ULVO_PARAM(field, key, type, presence, ts_type) \
  out.back().params.push_back({#field, key, ParamType::type, presence, ts_type});
#define ULVO_REPLY_RECORD(name) out.back().reply_record = #name;
#define ULVO_REPLY(key, ts_type, presence) out.back().reply.push_back({key, ts_type, presence});
#define ULVO_REPLY_BYTES() out.back().reply_bytes = true;
#define ULVO_REPLY_DEFERRED() out.back().deferred = true;
#include "engine/protocol/messages.def"
    return out;
  }();
  return specs;
}

const std::vector<EventSpec>& event_specs() {
  static const std::vector<EventSpec> specs = [] {
    std::vector<EventSpec> out;
    constexpr bool engine = false, client = true;
#define ULVO_EVENT(name, origin) out.push_back({#name, origin, {}});
#define ULVO_EVENT_FIELD(key, ts_type, presence) out.back().fields.push_back({key, ts_type, presence});
#include "engine/protocol/messages.def"
    (void)engine;
    (void)client;
    return out;
  }();
  return specs;
}

const std::vector<CallbackSpec>& callback_specs() {
  static const std::vector<CallbackSpec> specs = {
#define ULVO_CALLBACK(name) {LOK_CALLBACK_##name, #name},
#define ULVO_CALLBACK_NUMBERED(name, number) {number, #name},
#include "engine/protocol/messages.def"
  };
  return specs;
}

std::string_view callback_name(std::int32_t number) {
  static const std::array<std::string, callback_slots> names = [] {
    std::array<std::string, callback_slots> out;
    out.fill("other");
    for (const auto& c : callback_specs()) {
      std::string name(c.upper_name);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (c.number >= 0 && c.number < callback_slots) out[static_cast<std::size_t>(c.number)] = std::move(name);
    }
    return out;
  }();
  auto index = static_cast<std::uint32_t>(number);
  return index < names.size() ? std::string_view(names[index]) : std::string_view("other");
}

const std::vector<RecordSpec>& message_records() {
  static const std::vector<RecordSpec> records = [] {
    std::vector<RecordSpec> out;
#define ULVO_RECORD(name) out.push_back({#name, {}});
#define ULVO_FIELD(key, ts_type, presence) out.back().fields.push_back({key, ts_type, presence});
#include "engine/protocol/messages.def"
    return out;
  }();
  return records;
}

const std::vector<AliasSpec>& message_aliases() {
  static const std::vector<AliasSpec> aliases = {
#define ULVO_ALIAS(name, ts_type) {#name, ts_type},
#include "engine/protocol/messages.def"
  };
  return aliases;
}

RecordSpec reply_record(std::string_view request) {
  for (const auto& r : request_specs()) {
    if (r.name != request) continue;
    RecordSpec out{r.name, {}};
    for (const auto& record : message_records())
      if (record.name == r.reply_record) out.fields = record.fields;
    out.fields.insert(out.fields.end(), r.reply.begin(), r.reply.end());
    out.fields.push_back({"id", "number", required});
    out.fields.push_back({"ok", "true", required});
    return out;
  }
  throw std::out_of_range("no request " + std::string(request));
}

}  // namespace ulvo::protocol
