/*
 * Expands messages.def several times, each time with other macros defined, to turn one list into
 * tables of requests, events, callbacks, records and aliases. Each table is a function-local
 * static, built on the first call and shared by reference afterwards.
 */
#include "engine/protocol/messages.hpp"

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

namespace ulvo::protocol {
namespace {
// An entry's presence argument is copied into a bool that means "may be left out", hence false for
// required.
constexpr bool required = false, optional = true;
}  // namespace

const std::vector<RequestSpec>& request_specs() {
  static const std::vector<RequestSpec> specs = [] {
    std::vector<RequestSpec> out;
// A request entry opens a new spec, and the macros below fill out.back(). Parameters and replies
// must therefore follow their request in the list; before the first one, out.back() would have no
// element.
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
    // An event's origin lands in from_client, so "engine" has to be false and "client" true.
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
  // A plain entry takes its number from the LibreOfficeKit enum, so a name unknown to that header
  // does not compile; a numbered entry brings its own.
  static const std::vector<CallbackSpec> specs = {
#define ULVO_CALLBACK(name) {LOK_CALLBACK_##name, #name},
#define ULVO_CALLBACK_NUMBERED(name, number) {number, #name},
#include "engine/protocol/messages.def"
  };
  return specs;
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

}  // namespace ulvo::protocol
