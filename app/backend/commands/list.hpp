#pragma once
// The page's commands as data, read from commands.def: each command's name, where it runs,
// its arguments and its answer, and the records of the answers. The dispatcher is built
// from the same list; the page's TypeScript types are written from this description.
#include <string_view>
#include <vector>

#include "common/records.hpp"

namespace ulvo::commands {

enum class Runs { main, task, blocking };
enum class AnswerKind { json, bytes };
enum class ArgType {
  text,
  optional_text,
  boolean,
  flag,
  doc_id,
  texts,
  kind,
  engine_request,
  paint_request,
  print_options,
  proofreading_options,
};

// Absent (or null) is allowed.
bool is_optional(ArgType type);

struct ArgSpec {
  std::string_view field;  // the handler's name for it
  std::string_view key;    // the page's
  ArgType type;
};

struct CommandSpec {
  std::string_view name;
  Runs runs;
  AnswerKind answer;
  std::string_view ts_answer;
  std::vector<ArgSpec> args;
  bool raw_body = false;
  std::vector<std::string_view> headers;
};

const std::vector<CommandSpec>& command_specs();
const std::vector<RecordSpec>& command_records();

}  // namespace ulvo::commands
