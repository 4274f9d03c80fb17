/*
 * Turns one page call into one handler run. dispatch looks the command name up in a table of
 * entries; run_body then wraps the call in an Args, and the entry's body decodes the arguments by
 * key, calls the matching handler from Commands and passes its result to the responder. Entries
 * marked as tasks go through this on the blocking pool, the others on the thread that called
 * dispatch. Table and handlers are shared and not changed once built, so queued tasks keep using
 * them. A failed decode or an exception from a body becomes an error answer.
 */
#include "app/backend/app/dispatcher.hpp"

#include <exception>
#include <memory>

#include "common/json.hpp"

namespace ulvo::app {

using shell::Call;
using shell::Responder;

// Gives, for doc_open without its path, "commande doc_open : argument obligatoire « path »
// absent".
std::string missing_argument(std::string_view command, std::string_view key) {
  return "commande " + std::string(command) + " : argument obligatoire « " + std::string(key) +
         " » absent";
}

// The frame is French while the reasons built in this file are English: a path of 3 gives
// "commande doc_open : argument « path » invalide : invalid type: integer `3`, expected a string".
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "commande " + std::string(command) + " : argument « " + std::string(key) +
         " » invalide : " + std::string(reason);
}

// Scalars are shown with their value, while arrays and objects are only named, so a large argument
// does not end up in the error text. Signed and unsigned integers read the same.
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

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

// Takes the arguments of one call by key. Arguments that are not an object (a raw body
// included) count as an object in which every key is absent.
class Args {
 public:
  // Holds references into the call and copies nothing, so the Call must outlive the Args. object_
  // stays null when the arguments are missing or not an object, and each lookup then finds
  // nothing.
  Args(std::string_view command, const Call& call) : command_(command), refused_(call.refused) {
    if (call.args && call.args->is_object()) object_ = &*call.args;
  }

  Result<std::string> text(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    return as_text(key, **v);
  }
  // Absent and null both give an empty optional, but a value of the wrong type is still an error.
  // An empty string is a present value and is passed on as such.
  Result<std::optional<std::string>> optional_text(const char* key) const {
    auto found = find(key);
    if (!found) return std::move(found).take_error();
    const nlohmann::json* v = *found;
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
  // The fallback covers an absent or null key only; the string "true" is refused, not replaced by
  // the fallback.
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
    // nlohmann's is_number_integer is also true for unsigned values, so the unsigned test comes
    // first: reading a number above the int64 range as signed would change it.
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    // Reached by numbers stored as signed; those from zero up convert without loss. -1 falls
    // through to "invalid value: integer `-1`, expected u64", and 1.5 to the "invalid type" error
    // below.
    if (j.is_number_integer() && j.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(j.get<std::int64_t>());
    if (j.is_number_integer())
      return fail(argument_error(command_, key, "invalid value: " + describe_json(j) + ", expected u64"));
    return fail(argument_error(command_, key, invalid_type(j, "u64")));
  }
  // One wrong element refuses the whole list: ["a", 3] answers "invalid type: integer `3`,
  // expected a string". An empty array is accepted and gives an empty vector.
  Result<std::vector<std::string>> texts(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    const nlohmann::json& j = **v;
    if (!j.is_array()) return fail(argument_error(command_, key, invalid_type(j, "a sequence")));
    std::vector<std::string> out;
    for (const auto& e : j) {
      if (!e.is_string()) return fail(argument_error(command_, key, invalid_type(e, "a string")));
      out.push_back(e.get<std::string>());
    }
    return out;
  }
  // Checks presence only and returns a copy. Null counts as absent here, unlike in any_value.
  Result<nlohmann::json> value(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    return **v;
  }
  // Any JSON value, null included: only an absent key is refused.
  Result<nlohmann::json> any_value(const char* key) const {
    auto found = find(key);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail(missing_argument(command_, key));
    return **found;
  }
  Result<apps::AppKind> kind(const char* key) const {
    auto v = required(key);
    if (!v) return std::move(v).take_error();
    const nlohmann::json& j = **v;
    if (auto k = apps::kind_from_json(j)) return *k;
    // A string or an object is taken as an attempt to name a variant, so the error lists the
    // accepted names; other types, such as a number, get the plain type error.
    if (j.is_string() || j.is_object())
      return fail(argument_error(command_, key,
                                 "unknown variant " + (j.is_string() ? dump_json(j) : describe_json(j)) +
                                     ", expected one of `office`, `writer`, `sheet`, `present`, "
                                     "`draw`, `pdf`"));
    return fail(argument_error(command_, key, invalid_type(j, "enum AppKind")));
  }

 private:
  // The value under `key`, null when absent; an argument error when it was refused.
  Result<const nlohmann::json*> find(const char* key) const {
    // Checked before the lookup, so the recorded reason wins over "absent". It surfaces only when
    // a body asks for this key; a command that never reads the key is not stopped by it.
    if (refused_ && refused_->key == key) return fail(argument_error(command_, key, refused_->reason));
    // Absence is a successful result holding a null pointer, so callers test two levels: the
    // result for a refusal, then the pointer for a missing key.
    if (!object_) return nullptr;
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
  }
  Result<const nlohmann::json*> required(const char* key) const {
    auto found = find(key);
    if (!found) return found;
    const nlohmann::json* v = *found;
    // An explicit null is reported exactly like a missing key.
    if (!v || v->is_null()) return fail(missing_argument(command_, key));
    return v;
  }
  Result<std::string> as_text(const char* key, const nlohmann::json& j) const {
    if (!j.is_string()) return fail(argument_error(command_, key, invalid_type(j, "a string")));
    return j.get<std::string>();
  }
  // No conversion takes place: 0, 1 and "true" are all refused.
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
  if (result)
    responder.json(result.value());
  else
    responder.error(result.error());
}
// The result is moved from so that a large raw buffer can be handed on instead of copied.
void answer(const Responder& responder, BytesResult result) {
  if (result)
    responder.bytes(std::move(result).value());
  else
    responder.error(result.error());
}

// Each argument decoder, then the body; the first failing argument answers the call.
#define ULVO_ARG(var, expr)                      \
  auto var = (expr);                             \
  if (!var) {                                    \
    responder.error(var.error());                \
    return;                                      \
  }

using Body = std::function<void(shell::App&, const Args&, const Call&, const Responder&)>;

}  // namespace

// One row of the table. The name views a string literal, so it stays valid after the entry is
// gone; task selects the pool, and otherwise the body runs inside dispatch.
struct Dispatcher::Entry {
  std::string_view name;
  bool task;
  Body body;
};

namespace {

using Entry = Dispatcher::Entry;

// Every body captures the same shared h, so copying an entry does not copy the handlers, and they
// live as long as any body does. The bool in each row must suit its handler: false holds up the
// calling thread for the whole run.
std::vector<Entry> make_entries(const Commands& c) {
  // Copies of the handlers live with the table.
  auto h = std::make_shared<Commands>(c);
  return {
      {"doc_open", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         // ULVO_ARG expands to several statements, declares the variable and may return from the
         // lambda, so it needs a block and a responder in scope. Order matters: with path missing
         // and ignoreLock wrong, only the path error is answered.
         ULVO_ARG(path, a.text("path"));
         ULVO_ARG(ignore, a.optional_boolean("ignoreLock", false));
         ULVO_ARG(password, a.optional_text("password"));
         answer(responder, h->doc_open(app, *path, *ignore, *password));
       }},
      {"doc_close", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(doc, a.doc_id("doc"));
         answer(responder, h->doc_close(app, *doc));
       }},
      {"warm_engine", false,
       [h](auto& app, const Args&, const Call&, const Responder& responder) {
         answer(responder, h->warm_engine(app));
       }},
      {"doc_call", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(doc, a.doc_id("doc"));
         // A null req reaches the handler, since any_value refuses only an absent key.
         ULVO_ARG(req, a.any_value("req"));
         answer(responder, h->doc_call(app, *doc, *req));
       }},
      {"doc_paint", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(doc, a.doc_id("doc"));
         ULVO_ARG(req, a.any_value("req"));
         answer(responder, h->doc_paint(app, *doc, *req));
       }},
      {"pdf_open", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(path, a.text("path"));
         answer(responder, h->pdf_open(app, *path));
       }},
      {"pdf_read", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(path, a.text("path"));
         answer(responder, h->pdf_read(app, *path));
       }},
      {"printers", true,
       [h](auto& app, const Args&, const Call&, const Responder& responder) {
         answer(responder, h->printers(app));
       }},
      {"print_document", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(doc, a.doc_id("doc"));
         ULVO_ARG(title, a.text("title"));
         ULVO_ARG(pages, a.text("pages"));
         // Any non-null value passes, even 5 or "x"; checking its shape is left to the handler.
         ULVO_ARG(options, a.value("options"));
         answer(responder, h->print_document(app, *doc, *title, *pages, *options));
       }},
      {"print_with_system", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(doc, a.doc_id("doc"));
         ULVO_ARG(title, a.text("title"));
         ULVO_ARG(pages, a.text("pages"));
         answer(responder, h->print_with_system(app, *doc, *title, *pages));
       }},
      {"print_file", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(path, a.text("path"));
         ULVO_ARG(pages, a.text("pages"));
         ULVO_ARG(options, a.value("options"));
         answer(responder, h->print_file(app, *path, *pages, *options));
       }},
      {"recent_files", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(add, a.optional_text("add"));
         answer(responder, h->recent_files(app, *add));
       }},
      {"pdf_write", true,
       [h](auto& app, const Args&, const Call& call, const Responder& responder) {
         // JSON arguments are no body: the command refuses them itself.
         std::optional<std::string_view> body;
         // The view points into call.body without copying, so the handler may use it only until it
         // returns. Without a raw body it stays nullopt.
         if (call.raw()) body = std::string_view(reinterpret_cast<const char*>(call.body.data()), call.body.size());
         answer(responder, h->pdf_write(app, body, call.headers));
       }},
      {"ui_log", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(message, a.text("message"));
         answer(responder, h->ui_log(app, *message));
       }},
      {"open_url", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         // Marked false in the table, so a bad url is answered at once on the main thread. The
         // task then copies url and responder, because this body's locals are gone by the time the
         // pool runs it, while h keeps the handlers alive.
         ULVO_ARG(url, a.text("url"));
         // Decoded here; xdg-open is waited for on the pool, never on the main loop.
         app.spawn_blocking([h, &app, url = *url, responder] { answer(responder, h->open_url(app, url)); });
       }},
      {"take_launches", false,
       [h](auto& app, const Args&, const Call&, const Responder& responder) {
         answer(responder, h->take_launches(app));
       }},
      {"launch_app", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         // Decoded to an AppKind, so an unknown name never reaches the handler.
         ULVO_ARG(kind, a.kind("kind"));
         ULVO_ARG(files, a.texts("files"));
         ULVO_ARG(new_doc, a.boolean("newDoc"));
         answer(responder, h->launch_app(app, *kind, *files, *new_doc));
       }},
      {"route_files", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(files, a.texts("files"));
         answer(responder, h->route_files(app, *files));
       }},
      {"new_document", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         // Stays plain text here, unlike in launch_app, so the handler must deal with unknown
         // names itself.
         ULVO_ARG(kind, a.text("kind"));
         answer(responder, h->new_document(app, *kind));
       }},
      {"app_info", false,
       [h](auto& app, const Args&, const Call&, const Responder& responder) {
         answer(responder, h->app_info(app));
       }},
      {"ulvocorrect_status", false,
       [h](auto& app, const Args&, const Call&, const Responder& responder) {
         answer(responder, h->ulvocorrect_status(app));
       }},
      {"ulvocorrect_set_options", false,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(options, a.value("options"));
         answer(responder, h->ulvocorrect_set_options(app, *options));
       }},
      {"ulvocorrect_open_app", false,
       [h](auto& app, const Args&, const Call&, const Responder& responder) {
         answer(responder, h->ulvocorrect_open_app(app));
       }},
      {"ulvocorrect_lookup", true,
       [h](auto& app, const Args& a, const Call&, const Responder& responder) {
         ULVO_ARG(what, a.text("what"));
         ULVO_ARG(word, a.text("word"));
         answer(responder, h->ulvocorrect_lookup(app, *what, *word));
       }},
  };
}

#undef ULVO_ARG

// Runs the body; a handler that throws still answers its call.
void run_body(const Entry& entry, shell::App& app, const Call& call, const Responder& responder) {
  try {
    // Built on the thread that runs the body; it refers to call, which the caller keeps alive
    // until this function returns.
    Args args(entry.name, call);
    entry.body(app, args, call, responder);
  } catch (const std::exception& e) {
    responder.error(std::string("erreur interne de la commande ") + std::string(entry.name) + " : " + e.what());
  } catch (...) {
    // Catches what does not derive from std::exception, which carries no message to add.
    responder.error(std::string("erreur interne de la commande ") + std::string(entry.name));
  }
}

}  // namespace

// A new command needs a slot in Commands, a line here and a row in make_entries. If the line here
// is forgotten, the command is still recognised, but calling its empty std::function throws and
// the page gets the internal error from run_body.
Commands default_commands() {
  Commands c;
  c.doc_open = app::doc_open;
  c.doc_close = app::doc_close;
  c.warm_engine = app::warm_engine;
  c.doc_call = app::doc_call;
  c.doc_paint = app::doc_paint;
  c.pdf_open = app::pdf_open;
  c.pdf_read = app::pdf_read;
  c.printers = app::printers;
  c.print_document = app::print_document;
  c.print_with_system = app::print_with_system;
  c.print_file = app::print_file;
  c.recent_files = app::recent_files;
  c.pdf_write = app::pdf_write;
  c.ui_log = app::ui_log;
  c.open_url = app::open_url;
  c.take_launches = app::take_launches;
  c.launch_app = app::launch_app;
  c.route_files = app::route_files;
  c.new_document = app::new_document;
  c.app_info = app::app_info;
  c.ulvocorrect_status = app::ulvocorrect_status;
  c.ulvocorrect_set_options = app::ulvocorrect_set_options;
  c.ulvocorrect_open_app = app::ulvocorrect_open_app;
  c.ulvocorrect_lookup = app::ulvocorrect_lookup;
  return c;
}

const std::vector<CommandInfo>& command_table() {
  static const std::vector<CommandInfo> table = [] {
    std::vector<CommandInfo> out;
    // Empty handlers are enough because no body is run here. The copied names stay valid after the
    // temporary entries are destroyed, as they view literals.
    for (const auto& e : make_entries(Commands{})) out.push_back({e.name, e.task});
    return out;
  }();
  return table;
}

Dispatcher::Dispatcher(const Commands& commands)
    : entries_(std::make_shared<const std::vector<Entry>>(make_entries(commands))) {}

Dispatcher::~Dispatcher() = default;

// True means the call was taken, not that it has finished: a task may answer later. The call is
// moved only after a match, which leaves it intact for the caller when false is returned.
bool Dispatcher::dispatch(shell::App& app, Call&& call, Responder responder) const {
  // This reference is captured by the task below, so the entry pointer stays valid even if the
  // dispatcher is destroyed first.
  std::shared_ptr<const std::vector<Entry>> entries = entries_;
  const Entry* entry = nullptr;
  for (const auto& e : *entries)
    if (e.name == call.command) entry = &e;
  if (!entry) return false;
  if (!entry->task) {
    run_body(*entry, app, call, responder);
    return true;
  }
  // The responder and the moved call go with the task, since the caller's objects may be gone when
  // it runs. The app is captured by reference and must outlive the task.
  auto shared_call = std::make_shared<Call>(std::move(call));
  app.spawn_blocking([entries, entry, &app, shared_call, responder] {
    run_body(*entry, app, *shared_call, responder);
  });
  return true;
}

}  // namespace ulvo::app
