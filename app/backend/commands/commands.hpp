#pragma once
// The page's commands as their handlers see them. commands.def lists them; from it come one
// struct per command with its decoded arguments (named after the command, its fields as the
// list names them), and the Registry that each module fills with its own handlers. The
// dispatcher (dispatcher.hpp) decodes every argument by its key before calling a handler,
// so a handler only sees values of the right type; it answers a JSON value, raw bytes, or a
// French error text.
//
// Where a handler runs (the list says which):
//   main      on the main thread, inside the dispatcher; the loop waits while it runs.
//   task      on a thread of the blocking pool (shell::App::spawn_blocking), arguments
//             included; it may block on engines, files and child processes. Answers of two
//             task calls are not ordered.
//   blocking  arguments on the main thread, then the handler on the blocking pool.
//
// Adding a command: its entry in commands.def, and its handler in the owning module's
// commands.cpp, assigned to the Registry member of the same name in that module's
// register_commands. The page's types follow from the list
// (`cmake --build build --target ulvo_bridge_types`).
//
// State a handler needs comes from the shell's managed state:
//   app.state<apps::AppState>()   this process's data folder, kind and pending launches
//   app.emit(name, json)          an application event to the page (any thread)
//   app.window("main")            the main window (main thread only)
//   app.spawn_blocking(f)         more blocking work
// plus what each module registers itself (Engines, the Corrector behind its lock).
//
// Arguments that stay JSON: `req` of doc_call/doc_paint (passed on unchanged), and the
// `options` of print_document, print_file (PrintOptions) and ulvocorrect_set_options
// (Options): the dispatcher checks that the key is present and not null; the handler
// decodes the value before anything else and, when it cannot, answers
// argument_error(command, "options", reason) so the page gets the shell's argument error.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/apps/kind.hpp"
#include "app/backend/commands/list.hpp"
#include "app/backend/shell/call.hpp"
#include "common/result.hpp"

namespace ulvo::shell {
class App;
}

namespace ulvo::commands {

using Json = nlohmann::json;
using Bytes = shell::Bytes;
using JsonResult = Result<Json>;
// Raw answers keep the buffer they come in (see shell::RawBytes).
using BytesResult = Result<shell::RawBytes>;
using Headers = std::map<std::string, std::string>;

// The C++ value of each argument type of the list.
template <ArgType>
struct ArgValue;
template <> struct ArgValue<ArgType::text> { using type = std::string; };
template <> struct ArgValue<ArgType::optional_text> { using type = std::optional<std::string>; };
template <> struct ArgValue<ArgType::boolean> { using type = bool; };
template <> struct ArgValue<ArgType::flag> { using type = bool; };
template <> struct ArgValue<ArgType::doc_id> { using type = std::uint64_t; };
template <> struct ArgValue<ArgType::texts> { using type = std::vector<std::string>; };
template <> struct ArgValue<ArgType::kind> { using type = apps::AppKind; };
template <> struct ArgValue<ArgType::engine_request> { using type = Json; };
template <> struct ArgValue<ArgType::paint_request> { using type = Json; };
template <> struct ArgValue<ArgType::print_options> { using type = Json; };
template <> struct ArgValue<ArgType::proofreading_options> { using type = Json; };

template <AnswerKind>
struct AnswerOf;
template <> struct AnswerOf<AnswerKind::json> { using type = JsonResult; };
template <> struct AnswerOf<AnswerKind::bytes> { using type = BytesResult; };

// One struct per command: its name, where it runs, its answer and its decoded arguments.
// The name and place are kName and kRuns, so that no argument field (snake case) meets them.
// A command with a raw body gets the body (none when the call carried JSON arguments) and
// the request headers (names in lower case) instead.
#define ULVO_COMMAND(name_, runs_, answer_, ts_answer) \
  struct name_ {                                       \
    static constexpr std::string_view kName = #name_;  \
    static constexpr Runs kRuns = Runs::runs_;         \
    using Result = AnswerOf<AnswerKind::answer_>::type;
#define ULVO_ARG(field, key, arg_type) ArgValue<ArgType::arg_type>::type field{};
#define ULVO_RAW_BODY()                \
  std::optional<std::string_view> body; \
  Headers headers;
#define ULVO_COMMAND_END() \
  }                        \
  ;
#include "app/backend/commands/commands.def"

template <class C>
using Handler = std::function<typename C::Result(shell::App&, const C&)>;

// A handler per command; modules assign theirs (see register_commands in each module).
struct Registry {
#define ULVO_COMMAND(name, runs, answer, ts_answer) Handler<commands::name> name;
#include "app/backend/commands/commands.def"

  // Names of the commands that have no handler, in list order.
  std::vector<std::string_view> missing() const;
};

// The shell's argument errors, as the page receives them.
std::string missing_argument(std::string_view command, std::string_view key);
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// How the JSON reader names a value in its explanations: `string "1"`, `integer `-1``,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe_json(const Json& value);

// Answer of a command whose handler no module registered.
inline constexpr const char* kNotYetAvailable = "commande pas encore disponible";

}  // namespace ulvo::commands
