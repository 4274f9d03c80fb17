/*
 * Includes commands.def twice, each time under other macros, to build two tables on first use;
 * each macro that opens an entry must come before those that add to it through out.back().
 */
#include "app/backend/commands/list.hpp"

namespace ulvo::commands {

bool is_optional(ArgType type) { return type == ArgType::optional_text || type == ArgType::flag; }

const std::vector<CommandSpec>& command_specs() {
  static const std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out;
#define ULVO_COMMAND(name, runs, answer, ts_answer) \
  out.push_back({#name, Runs::runs, AnswerKind::answer, ts_answer, {}, false, {}});
#define ULVO_ARG(field, key, type) out.back().args.push_back({#field, key, ArgType::type});
#define ULVO_RAW_BODY() out.back().raw_body = true;
#define ULVO_HEADER(name) out.back().headers.push_back(name);
#include "app/backend/commands/commands.def"
    return out;
  }();
  return specs;
}

const std::vector<RecordSpec>& command_records() {
  static const std::vector<RecordSpec> records = [] {
    std::vector<RecordSpec> out;
    // Gives the bare words passed as presence their bool value, true for a key that may be absent;
    // the void casts keep an unused one from warning.
    constexpr bool required = false, optional = true;
#define ULVO_RECORD(name) out.push_back({#name, {}});
#define ULVO_FIELD(key, ts_type, presence) out.back().fields.push_back({key, ts_type, presence});
#include "app/backend/commands/commands.def"
    (void)required;
    (void)optional;
    return out;
  }();
  return records;
}

}  // namespace ulvo::commands
