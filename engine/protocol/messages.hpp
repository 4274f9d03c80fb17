#pragma once
// The engine's messages as data, read from messages.def: every request with how the engine
// reads its arguments and what it replies, every event, the callbacks that events name and
// the records they carry. The engine's routes, the client and the page's TypeScript types
// all come from this one list.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/records.hpp"

namespace ulvo::protocol {

// What a request needs of the engine's document.
enum class Needs { nothing, document, no_document };
enum class ParamType { integer, count, part, text, required_text, flag, number, json, window_id, dialog_event };

struct ParamSpec {
  std::string_view field;  // the C++ name
  std::string_view key;    // the key in the request
  ParamType type;
  bool optional;           // for the page: may be left out
  std::string_view ts_type;
};

struct RequestSpec {
  std::string_view name;
  Needs needs;
  std::vector<ParamSpec> params;
  std::string_view reply_record;  // empty when the reply holds no record
  std::vector<FieldSpec> reply;
  bool reply_bytes = false;
  bool deferred = false;
};

struct EventSpec {
  std::string_view name;
  bool from_client;  // made by the engine client, never sent by the engine
  std::vector<FieldSpec> fields;
};

struct CallbackSpec {
  std::int32_t number;
  std::string_view upper_name;  // as in LibreOfficeKitEnums.h, without LOK_CALLBACK_
};

// A named TypeScript type that fields refer to.
struct AliasSpec {
  std::string_view name;
  std::string_view ts_type;
};

const std::vector<RequestSpec>& request_specs();
const std::vector<EventSpec>& event_specs();
// The callbacks that "callback" events name, in list order.
const std::vector<CallbackSpec>& callback_specs();
const std::vector<RecordSpec>& message_records();
const std::vector<AliasSpec>& message_aliases();

// The whole reply of a successful request as a record: its record's keys, its own, and
// "id" and "ok". std::out_of_range for a name the list does not have.
RecordSpec reply_record(std::string_view request);

// Number of slots of the callback name table; numbers outside it are "other".
inline constexpr std::int32_t callback_slots = 72;

// Name of a LibreOfficeKit callback number: the list's name in lower case, "other" for
// numbers without one (negative numbers included).
std::string_view callback_name(std::int32_t number);

}  // namespace ulvo::protocol
