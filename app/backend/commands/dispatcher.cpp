/*
 * Routes a page call to its handler: dispatch finds the entry by command name, run_body wraps the
 * call's arguments, and the entry's body decodes them, runs the handler and gives its result to
 * the responder. The command list is expanded here three times, to name missing handlers, to write
 * one decoder per command and to build the entry table. Entries hold copies of the handlers, so
 * the registry must be filled before a Dispatcher is built from it. Errors at each step become an
 * answer; only an unknown command is handed back to the caller.
 */
#include "app/backend/commands/dispatcher.hpp"

#include <exception>
#include <memory>
#include <type_traits>

#include "common/json.hpp"

namespace ulvo::commands {

using shell::Call;
using shell::Responder;

std::string missing_argument(std::string_view command, std::string_view key) {
  return "commande " + std::string(command) + " : argument obligatoire « " + std::string(key) +
         " » absent";
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "commande " + std::string(command) + " : argument « " + std::string(key) +
         " » invalide : " + std::string(reason);
}

std::vector<std::string_view> Registry::missing() const {
  std::vector<std::string_view> out;
// An unassigned std::function tests false, which is how a command without a handler is recognised.
#define ULVO_COMMAND(name, runs, answer, ts_answer) \
  if (!name) out.push_back(#name);
#include "app/backend/commands/commands.def"
  return out;
}

// Signed and unsigned numbers share one wording, so the page can't tell how the reader stored
// them. Strings keep their JSON quotes and escapes, which separates the text "1" from the number
// `1`.
std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return "string " + dump_json(value);
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + dump_json(value) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + dump_json(value) + "`";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "null";
  }
}

namespace {

// The number 1 where text is expected gives: invalid type: integer `1`, expected a string.
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

// Takes the arguments of one call by key. Arguments that are not an object (a raw body
// included) count as an object in which every key is absent.
class Args {
 public:
  // Keeps a reference to the refusal and a pointer into the call's arguments instead of copies, so
  // the Call must outlive this object.
  Args(std::string_view command, const Call& call) : command_(command), refused_(call.refused) {
    if (call.args && call.args->is_object()) object_ = &*call.args;
  }

  Result<std::string> text(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    // The first star opens the Result, the second follows the pointer, which required has shown
    // not to be null.
    return as_text(key, **v);
  }
  Result<std::optional<std::string>> optional_text(const char* key) const {
    auto found = find(key);
    if (!found) return std::move(found).take_error();
    const nlohmann::json* v = *found;
    // Absent and null both mean no text; a value of another type is still an error.
    if (!v || v->is_null()) return std::optional<std::string>();
    auto t = as_text(key, *v);
    if (!t) return std::move(t).take_error();
    return std::optional<std::string>(std::move(t.value()));
  }
  Result<bool> boolean(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    return as_bool(key, **v);
  }
  // The fallback replaces only an absent or null value. The string "true" is not converted: it
  // gives an argument error.
  Result<bool> optional_boolean(const char* key, bool fallback) const {
    auto found = find(key);
    if (!found) return std::move(found).take_error();
    const nlohmann::json* v = *found;
    if (!v || v->is_null()) return fallback;
    return as_bool(key, *v);
  }
  Result<std::uint64_t> doc_id(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    const nlohmann::json& j = **v;
    // Tested first because is_number_integer also holds for unsigned values, and one above the
    // signed 64-bit maximum would not survive being read as int64.
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    // A non-negative number can also be stored as signed, for instance when the JSON was built
    // from a C++ int.
    if (j.is_number_integer() && j.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(j.get<std::int64_t>());
    // A negative number has the right type but the wrong range, so -1 is reported as an invalid
    // value, while 1.5 or "1" falls through to the invalid type below.
    if (j.is_number_integer())
      return fail(argument_error(command_, key, "invalid value: " + describe_json(j) + ", expected u64"));
    return fail(argument_error(command_, key, invalid_type(j, "u64")));
  }
  Result<std::vector<std::string>> texts(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    const nlohmann::json& j = **v;
    if (!j.is_array()) return fail(argument_error(command_, key, invalid_type(j, "a sequence")));
    std::vector<std::string> out;
    // The first element that is not a string decides the error, which describes that element and
    // not the array. An empty array is valid and gives an empty list.
    for (const auto& e : j) {
      if (!e.is_string()) return fail(argument_error(command_, key, invalid_type(e, "a string")));
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  Result<nlohmann::json> value(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    return **v;
  }
  // Any JSON value, null included: only an absent key is refused.
  Result<nlohmann::json> any_value(const char* key) const {
    auto found = find(key);
    if (!found) return std::move(found).take_error();
    // Tests the pointer and not the JSON value: a null pointer is an absent key, while a pointer
    // to JSON null passes.
    if (!*found) return fail(missing_argument(command_, key));
    return **found;
  }
  Result<apps::AppKind> kind(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    const nlohmann::json& j = **v;
    if (auto k = apps::kind_from_json(j)) return *k;
    // Strings and objects are the forms a kind may take, so a bad one is an unknown variant:
    // "Writer" is quoted as it came, an object appears as "map". Other types, such as 3 or an
    // array, are an invalid type.
    if (j.is_string() || j.is_object())
      return fail(argument_error(command_, key,
                                 "unknown variant " + (j.is_string() ? dump_json(j) : describe_json(j)) +
                                     ", expected one of `office`, `writer`, `sheet`, `present`, "
                                     "`draw`, `pdf`"));
    return fail(argument_error(command_, key, invalid_type(j, "enum AppKind")));
  }

  // The argument of type T under `key`.
  template <ArgType T>
  Result<typename ArgValue<T>::type> read(const char* key) const {
    // The branches return different types, so the choice must be made at compile time. The last
    // one takes the option types, which must be present and not null but are otherwise passed on
    // undecoded.
    if constexpr (T == ArgType::text) return text(key);
    else if constexpr (T == ArgType::optional_text) return optional_text(key);
    else if constexpr (T == ArgType::boolean) return boolean(key);
    else if constexpr (T == ArgType::flag) return optional_boolean(key, false);
    else if constexpr (T == ArgType::doc_id) return doc_id(key);
    else if constexpr (T == ArgType::texts) return texts(key);
    else if constexpr (T == ArgType::kind) return kind(key);
    else if constexpr (T == ArgType::engine_request || T == ArgType::paint_request) return any_value(key);
    else return value(key);
  }

 private:
  // The value under `key`, null when absent; an argument error when it was refused.
  Result<const nlohmann::json*> find(const char* key) const {
    // Checked before the lookup, so a refused argument reports its own reason even when the object
    // lacks the key and it would otherwise count as absent.
    if (refused_ && refused_->key == key) return fail(argument_error(command_, key, refused_->reason));
    if (!object_) return nullptr;
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
  }
  Result<const nlohmann::json*> required(const char* key) const {
    auto found = find(key);
    if (!found) return found;
    const nlohmann::json* v = *found;
    // Null is treated like an absent key, so both give the missing argument text.
    if (!v || v->is_null()) return fail(missing_argument(command_, key));
    return v;
  }
  Result<std::string> as_text(const char* key, const nlohmann::json& j) const {
    if (!j.is_string()) return fail(argument_error(command_, key, invalid_type(j, "a string")));
    return j.get<std::string>();
  }
  Result<bool> as_bool(const char* key, const nlohmann::json& j) const {
    if (!j.is_boolean()) return fail(argument_error(command_, key, invalid_type(j, "a boolean")));
    return j.get<bool>();
  }

  std::string_view command_;
  const std::optional<shell::RefusedArgument>& refused_;
  const nlohmann::json* object_ = nullptr;
};

// Gives the handler's result to the responder.
void answer(const Responder& responder, JsonResult result) {
  // The overload follows from the command's Result type, so body_of can call answer without
  // knowing whether the command returns JSON or bytes.
  if (result)
    responder.json(result.value());
  else
    responder.error(result.error());
}
void answer(const Responder& responder, BytesResult result) {
  if (result)
    responder.bytes(std::move(result).value());
  else
    responder.error(result.error());
}

// Each command's arguments, taken in the list's order; the first that fails is the answer.
template <class C>
Result<C> decode(const Args& in, const Call& call);

// Opens one decode specialisation per command; the argument macros add a step each and the end
// macro closes the function. The casts to void quiet warnings for commands that use neither
// parameter.
#define ULVO_COMMAND(name, runs, answer, ts_answer)                \
  template <>                                                      \
  Result<name> decode<name>(const Args& in, const Call& call) { \
    (void)in;                                                      \
    (void)call;                                                    \
    name out;
// Declaring v inside the if limits it to this one statement, so the expansion can repeat for every
// argument of a command. A failure returns at once and later arguments are not looked at.
#define ULVO_ARG(field, key, type)                        \
  if (auto v = in.read<ArgType::type>(key); !v)           \
    return std::move(v).take_error();                     \
  else                                                    \
    out.field = std::move(v).value();
// JSON arguments are no body: the command refuses them itself.
#define ULVO_RAW_BODY()                                                                       \
  if (call.raw())                                                                             \
    out.body = std::string_view(reinterpret_cast<const char*>(call.body.data()), call.body.size()); \
  out.headers = call.headers;
#define ULVO_COMMAND_END() \
  return out;              \
  }
#include "app/backend/commands/commands.def"

using Body = std::function<void(shell::App&, const Args&, const Call&, const Responder&)>;

// Wraps a typed handler in one common signature, so commands with different argument structs fit
// in the same table.
template <class C>
Body body_of(Handler<C> handler) {
  return [handler = std::move(handler)](shell::App& app, const Args& in, const Call& call, const Responder& responder) {
    auto args = decode<C>(in, call);
    // Decoding comes before the handler test, so a bad argument is reported even for a command
    // that has no handler yet.
    if (!args) {
      responder.error(args.error());
      return;
    }
    if (!handler) {
      responder.error(kNotYetAvailable);
      return;
    }
    // Only blocking commands hand over to the pool here. Their decoded arguments are moved into
    // the job because the call may be gone once dispatch returns; the app is held by reference and
    // must outlive the job. Main and task commands run the handler on the current thread, which
    // for a task is already a pool thread.
    if constexpr (C::kRuns == Runs::blocking) {
      // Taken here; the handler goes on the pool, never on the main loop.
      app.spawn_blocking([handler, &app, a = std::move(args).value(), responder] { answer(responder, handler(app, a)); });
    } else {
      answer(responder, handler(app, args.value()));
    }
  };
}

}  // namespace

// The name views a string literal from the command list and so stays valid. The flag is true for
// task commands alone; blocking ones start on the dispatching thread like main ones.
struct Dispatcher::Entry {
  std::string_view name;
  bool task;
  Body body;
};

namespace {

using Entry = Dispatcher::Entry;

std::vector<Entry> make_entries(const Registry& registry) {
  return {
#define ULVO_COMMAND(name, runs, answer, ts_answer) \
  {#name, Runs::runs == Runs::task, body_of<commands::name>(registry.name)},
#include "app/backend/commands/commands.def"
  };
}

// Runs the body; a handler that throws still answers its call.
void run_body(const Entry& entry, shell::App& app, const Call& call, const Responder& responder) {
  // The try covers decoding as well, so an exception thrown while reading arguments is also
  // answered.
  try {
    Args args(entry.name, call);
    entry.body(app, args, call, responder);
  } catch (const std::exception& e) {
    responder.error(std::string("erreur interne de la commande ") + std::string(entry.name) + " : " + e.what());
  } catch (...) {
    // A thrown object that is no std::exception carries no text to add, so the answer holds the
    // command name alone.
    responder.error(std::string("erreur interne de la commande ") + std::string(entry.name));
  }
}

}  // namespace

Dispatcher::Dispatcher(const Registry& registry)
    : entries_(std::make_shared<const std::vector<Entry>>(make_entries(registry))) {}

Dispatcher::~Dispatcher() = default;

// Returns false for an unknown name, with the call not moved from and the responder unused, so
// answering is left to the caller. True means the call was taken, not that its answer has been
// given.
bool Dispatcher::dispatch(shell::App& app, Call&& call, Responder responder) const {
  std::shared_ptr<const std::vector<Entry>> entries = entries_;
  const Entry* entry = nullptr;
  // Struct names in the command list must differ for the code to compile, so at most one entry
  // matches and the search need not stop early.
  for (const auto& e : *entries)
    if (e.name == call.command) entry = &e;
  if (!entry) return false;
  if (!entry->task) {
    run_body(*entry, app, call, responder);
    return true;
  }
  // The job outlives this function, so the call moves to shared storage. Decoded arguments may
  // point into it, as a raw body does, and it lasts as long as the job holds it.
  auto shared_call = std::make_shared<Call>(std::move(call));
  // The captured entries pointer is not read in the job; it keeps the table alive, and with it the
  // entry pointer, even if the Dispatcher is destroyed first.
  app.spawn_blocking([entries, entry, &app, shared_call, responder] {
    run_body(*entry, app, *shared_call, responder);
  });
  return true;
}

}  // namespace ulvo::commands
