// The dispatcher's names and argument rules, with handlers that record what they were given.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "app/backend/app/dispatcher.hpp"
#include "common/home.hpp"
#include "common/read_file.hpp"
#include "common/testing/temp_dir.hpp"

namespace ulvo::app {
namespace {

using nlohmann::json;
using shell::Answer;
using shell::Call;

// Every fake handler records its command and decoded arguments, and answers "ok".
struct Recorder {
  // Guards calls: the handlers of task commands run on another thread than the test's, so a push
  // and the test's read must not overlap.
  std::mutex lock;
  std::vector<json> calls;
  // Stores the command's name with its decoded arguments and answers the JSON string "ok". The
  // handlers that answer with bytes drop this value and return their own.
  JsonResult record(const char* name, json args) {
    std::lock_guard guard(lock);
    calls.push_back({{"cmd", name}, {"args", std::move(args)}});
    return Json("ok");
  }
};

// An absent option becomes JSON null, so a test row writes nullptr for it and can tell it from an
// empty string.
json opt(const std::optional<std::string>& s) { return s ? json(*s) : json(); }

// The lambdas refer to the recorder and do not copy it, so it must outlive the returned Commands
// and any Dispatcher built from them. The keys recorded are this test's own: the page sends
// ignoreLock and newDoc, the record holds ignore_lock and new_doc. A test row therefore shows the
// page's key on one side and the decoded value on the other.
Commands fake_commands(Recorder& r) {
  Commands c;
  c.doc_open = [&](auto&, const auto& path, bool ignore, const auto& password) {
    return r.record("doc_open", {{"path", path}, {"ignore_lock", ignore}, {"password", opt(password)}});
  };
  c.doc_close = [&](auto&, auto doc) { return r.record("doc_close", {{"doc", doc}}); };
  c.warm_engine = [&](auto&) { return r.record("warm_engine", json::object()); };
  c.doc_call = [&](auto&, auto doc, const Json& req) { return r.record("doc_call", {{"doc", doc}, {"req", req}}); };
  // Records first, then answers three fixed bytes, so that a test can check both the decoded
  // arguments and the raw answer.
  c.doc_paint = [&](auto&, auto doc, const Json& req) -> BytesResult {
    (void)r.record("doc_paint", {{"doc", doc}, {"req", req}});
    return shell::RawBytes(Bytes{1, 2, 3});
  };
  c.pdf_open = [&](auto&, const auto& path) { return r.record("pdf_open", {{"path", path}}); };
  c.pdf_read = [&](auto&, const auto& path) -> BytesResult {
    (void)r.record("pdf_read", {{"path", path}});
    return shell::RawBytes(std::string("%PDF"));
  };
  c.printers = [&](auto&) { return r.record("printers", json::object()); };
  c.print_document = [&](auto&, auto doc, const auto& title, const auto& pages, const Json& options) {
    return r.record("print_document", {{"doc", doc}, {"title", title}, {"pages", pages}, {"options", options}});
  };
  c.print_with_system = [&](auto&, auto doc, const auto& title, const auto& pages) {
    return r.record("print_with_system", {{"doc", doc}, {"title", title}, {"pages", pages}});
  };
  c.print_file = [&](auto&, const auto& path, const auto& pages, const Json& options) {
    return r.record("print_file", {{"path", path}, {"pages", pages}, {"options", options}});
  };
  c.recent_files = [&](auto&, const auto& add) { return r.record("recent_files", {{"add", opt(add)}}); };
  // Gets the body and headers without argument decoding. A body is recorded as an array of
  // numbers, "%PDF" as [37, 80, 68, 70], and a missing one as null, which keeps it apart from an
  // empty body, recorded as [].
  c.pdf_write = [&](auto&, std::optional<std::string_view> body, const Headers& headers) {
    return r.record("pdf_write", {{"body", body ? json(Bytes(body->begin(), body->end())) : json()},
                                  {"headers", headers}});
  };
  c.ui_log = [&](auto&, const auto& m) { return r.record("ui_log", {{"message", m}}); };
  c.open_url = [&](auto&, const auto& u) { return r.record("open_url", {{"url", u}}); };
  c.take_launches = [&](auto&) { return r.record("take_launches", json::object()); };
  // The kind arrives as an enum value and is recorded by name, so that rows can compare it with
  // plain text such as "writer".
  c.launch_app = [&](auto&, apps::AppKind kind, const auto& files, bool new_doc) {
    return r.record("launch_app", {{"kind", apps::kind_name(kind)}, {"files", files}, {"new_doc", new_doc}});
  };
  c.route_files = [&](auto&, const auto& files) { return r.record("route_files", {{"files", files}}); };
  c.new_document = [&](auto&, const auto& kind) { return r.record("new_document", {{"kind", kind}}); };
  c.app_info = [&](auto&) { return r.record("app_info", json::object()); };
  c.ulvocorrect_status = [&](auto&) { return r.record("ulvocorrect_status", json::object()); };
  c.ulvocorrect_set_options = [&](auto&, const Json& o) { return r.record("ulvocorrect_set_options", {{"options", o}}); };
  c.ulvocorrect_open_app = [&](auto&) { return r.record("ulvocorrect_open_app", json::object()); };
  c.ulvocorrect_lookup = [&](auto&, const auto& what, const auto& word) {
    return r.record("ulvocorrect_lookup", {{"what", what}, {"word", word}});
  };
  return c;
}

// One answer, waited for with a generous ceiling, with the thread that gave it.
struct Received {
  // Covers answer and thread, which the answering thread writes while the test's thread waits.
  std::mutex lock;
  std::condition_variable ready;
  std::optional<Answer> answer;
  std::thread::id thread;
  // The callback holds a plain pointer to this object, so the Received must stay in place until
  // the answer has come.
  shell::Responder responder() {
    return shell::Responder([this](Answer a) {
      std::lock_guard guard(lock);
      answer = std::move(a);
      // Taken inside the callback, so it names the thread that gave the answer, whether or not a
      // handler ran before it.
      thread = std::this_thread::get_id();
      ready.notify_all();
    });
  }
  Answer wait() {
    std::unique_lock guard(lock);
    // The predicate is tested before any waiting, so an answer already given during dispatch is
    // found at once; a notification sent before the wait would otherwise be missed. It also
    // filters out spurious wake-ups.
    ready.wait_for(guard, std::chrono::seconds(30), [&] { return answer.has_value(); });
    // After 30 seconds without an answer the test gets this error, whose text no row expects, and
    // fails instead of hanging.
    return answer.value_or(Answer::error("aucune réponse"));
  }
};

// Sends commands through a dispatcher wired to the recording handlers, so decoding and threading
// are tested without real documents. The order of the members matters: the recorder is built
// before the dispatcher and destroyed after it, because the dispatcher's handlers refer to it.
class DispatcherTest : public ::testing::Test {
 protected:
  shell::App app{shell::Context{}};
  Recorder recorder;
  Dispatcher dispatcher{fake_commands(recorder)};

  // The answer and what the handler received (null when it did not run).
  std::pair<Answer, json> call(const std::string& command, json args) {
    Call c;
    c.command = command;
    // Setting args is what makes this a JSON call, even when the value is null or an array; a raw
    // call goes through send with args left unset.
    c.args = std::move(args);
    return send(std::move(c));
  }
  std::pair<Answer, json> send(Call c) {
    Received received;
    EXPECT_TRUE(dispatcher.dispatch(app, std::move(c), received.responder()));
    Answer a = received.wait();
    // A handler records before it returns its answer, so once wait() has seen that answer the
    // record, if there is one, is in place.
    std::lock_guard guard(recorder.lock);
    // Takes the latest record, then clears the list, so that the next send cannot mistake an old
    // call for its own. Null remains the sign that no handler ran.
    json got = recorder.calls.empty() ? json() : recorder.calls.back()["args"];
    recorder.calls.clear();
    return {std::move(a), got};
  }
};

// The handler ran with `expected` when no error is expected; otherwise it did not run and
// the answer is that error.
void expect_outcome(const Answer& answer, const json& received, const json& expected, const std::string& error) {
  // Checked in both cases: rows with an error expect null, so a handler that ran in spite of the
  // error shows up here even if the answer's text is right.
  EXPECT_EQ(received, expected);
  if (error.empty()) {
    // Only tests that the answer is no error, because doc_paint answers with bytes and most others
    // with JSON.
    EXPECT_NE(answer.kind, Answer::Kind::error) << answer.text;
  } else {
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.text, error);
  }
}

// These build the expected text with missing_argument and argument_error, so the rows state which
// argument is blamed and why, and not the wording around it.
std::string missing(const char* cmd, const char* key) { return missing_argument(cmd, key); }
std::string wrong(const char* cmd, const char* key, const char* reason) { return argument_error(cmd, key, reason); }

// Each row sends one set of arguments and states either what the handler must receive or the error
// that must keep it from running. Besides plain types, the rows fix the odd shapes: the kind may
// be "writer" or {"writer": null}, unknown keys are ignored, and arguments that are an array or a
// string count as having no keys, which suits app_info but makes ui_log miss its message.
TEST_F(DispatcherTest, DecodesArgumentsByTheirRules) {
  struct Case {
    const char* command;
    // In nlohmann's brace form, a list made only of pairs that start with a string is an object,
    // and other lists are arrays: {{"doc", 3}} is an object, {1, 2} an array. The options {"lp",
    // 1, "one-sided", false} are thus a four-element array.
    json args;
    json received;       // what the handler got; null: it must not run
    std::string error;   // the argument error, when it must not run
  };
  // The largest 64-bit unsigned value, spliced into JSON text. One more, 18446744073709551616, no
  // longer fits, so the parser yields a floating point number, and its row expects a type error
  // and not a value wrapped round to 0.
  const std::string max = "18446744073709551615";
  // Arguments are checked in the command's own order and the first failure is the answer:
  // print_document with title 2 and no pages blames title, and doc_open with a bad ignoreLock and
  // no path blames path. Null counts as absent for optional arguments and for required strings. It
  // is a value like others for req in doc_call and doc_paint, yet counts as missing for the
  // options of print_document.
  const Case cases[] = {
      {"doc_open", {{"path", "/d/a.odt"}}, {{"path", "/d/a.odt"}, {"ignore_lock", false}, {"password", nullptr}}, ""},
      {"doc_open", {{"path", "/d/a.odt"}, {"ignoreLock", nullptr}, {"password", nullptr}},
       {{"path", "/d/a.odt"}, {"ignore_lock", false}, {"password", nullptr}}, ""},
      {"doc_open", {{"path", "/a"}, {"ignoreLock", true}, {"password", "s3cret"}},
       {{"path", "/a"}, {"ignore_lock", true}, {"password", "s3cret"}}, ""},
      {"doc_open", {{"path", "/a"}, {"ignoreLock", "true"}}, nullptr,
       wrong("doc_open", "ignoreLock", "invalid type: string \"true\", expected a boolean")},
      {"doc_open", {{"path", 5}}, nullptr, wrong("doc_open", "path", "invalid type: integer `5`, expected a string")},
      {"doc_open", {{"ignoreLock", "true"}}, nullptr, missing("doc_open", "path")},
      {"doc_open", {{"path", nullptr}}, nullptr, missing("doc_open", "path")},
      {"doc_close", {{"doc", 1.5}}, nullptr, wrong("doc_close", "doc", "invalid type: floating point `1.5`, expected u64")},
      {"doc_close", {{"doc", -1}}, nullptr, wrong("doc_close", "doc", "invalid value: integer `-1`, expected u64")},
      {"doc_close", {{"doc", "1"}}, nullptr, wrong("doc_close", "doc", "invalid type: string \"1\", expected u64")},
      {"doc_close", {{"doc", true}}, nullptr, wrong("doc_close", "doc", "invalid type: boolean `true`, expected u64")},
      {"doc_close", {{"doc", 0}}, {{"doc", 0}}, ""},
      {"doc_close", json::parse("{\"doc\":" + max + "}"), json::parse("{\"doc\":" + max + "}"), ""},
      {"doc_close", json::parse("{\"doc\":18446744073709551616}"), nullptr,
       wrong("doc_close", "doc", "invalid type: floating point `1.8446744073709552e+19`, expected u64")},
      {"doc_call", {{"doc", 3}, {"req", {{"cmd", "info"}}}}, {{"doc", 3}, {"req", {{"cmd", "info"}}}}, ""},
      {"doc_call", {{"doc", 3}}, nullptr, missing("doc_call", "req")},
      {"doc_paint", {{"doc", 4}, {"req", nullptr}}, {{"doc", 4}, {"req", nullptr}}, ""},
      {"doc_call", {{"doc", 4}, {"req", nullptr}}, {{"doc", 4}, {"req", nullptr}}, ""},
      {"doc_paint", {{"req", {}}}, nullptr, missing("doc_paint", "doc")},
      {"launch_app", {{"kind", "writer"}, {"files", json::array()}}, nullptr, missing("launch_app", "newDoc")},
      {"launch_app", {{"kind", "Writer"}, {"newDoc", true}}, nullptr,
       wrong("launch_app", "kind",
             "unknown variant \"Writer\", expected one of `office`, `writer`, `sheet`, `present`, `draw`, `pdf`")},
      {"launch_app", {{"kind", "text"}, {"files", json::array()}, {"newDoc", true}}, nullptr,
       wrong("launch_app", "kind",
             "unknown variant \"text\", expected one of `office`, `writer`, `sheet`, `present`, `draw`, `pdf`")},
      {"launch_app", {{"kind", {{"writer", true}}}, {"files", json::array()}, {"newDoc", true}}, nullptr,
       wrong("launch_app", "kind",
             "unknown variant map, expected one of `office`, `writer`, `sheet`, `present`, `draw`, `pdf`")},
      {"launch_app", {{"kind", 1}, {"files", json::array()}, {"newDoc", true}}, nullptr,
       wrong("launch_app", "kind", "invalid type: integer `1`, expected enum AppKind")},
      {"launch_app", {{"kind", {{"writer", nullptr}}}, {"files", {"/a.odt"}}, {"newDoc", false}},
       {{"kind", "writer"}, {"files", {"/a.odt"}}, {"new_doc", false}}, ""},
      {"launch_app", {{"kind", "sheet"}, {"files", {"/a", 3}}, {"newDoc", true}}, nullptr,
       wrong("launch_app", "files", "invalid type: integer `3`, expected a string")},
      {"launch_app", {{"kind", "sheet"}, {"files", "/a"}, {"newDoc", true}}, nullptr,
       wrong("launch_app", "files", "invalid type: string \"/a\", expected a sequence")},
      {"launch_app", {{"kind", "pdf"}, {"files", json::array()}, {"newDoc", 1}}, nullptr,
       wrong("launch_app", "newDoc", "invalid type: integer `1`, expected a boolean")},
      {"route_files", {{"files", json::array()}}, {{"files", json::array()}}, ""},
      {"recent_files", {{"add", nullptr}}, {{"add", nullptr}}, ""},
      {"recent_files", json::object(), {{"add", nullptr}}, ""},
      {"recent_files", {{"add", "/r.pdf"}}, {{"add", "/r.pdf"}}, ""},
      {"recent_files", {{"add", 7}}, nullptr, wrong("recent_files", "add", "invalid type: integer `7`, expected a string")},
      {"app_info", {{"extra", 1}, {"autre", {1, 2}}}, json::object(), ""},
      {"app_info", {1, 2}, json::object(), ""},
      {"ui_log", {1, 2}, nullptr, missing("ui_log", "message")},
      {"ui_log", "texte", nullptr, missing("ui_log", "message")},
      {"print_document", {{"doc", 1}, {"title", "t"}, {"pages", ""}}, nullptr, missing("print_document", "options")},
      {"print_document", {{"doc", 1}, {"title", "t"}, {"pages", ""}, {"options", nullptr}}, nullptr,
       missing("print_document", "options")},
      {"print_document", {{"doc", 1}, {"title", 2}, {"options", nullptr}}, nullptr,
       wrong("print_document", "title", "invalid type: integer `2`, expected a string")},
      {"print_file", {{"path", "/p.pdf"}, {"pages", "1-2"}, {"options", {"lp", 1, "one-sided", false}}},
       {{"path", "/p.pdf"}, {"pages", "1-2"}, {"options", {"lp", 1, "one-sided", false}}}, ""},
      {"print_with_system", {{"doc", 2}, {"title", "t"}, {"pages", ""}}, {{"doc", 2}, {"title", "t"}, {"pages", ""}}, ""},
      {"ulvocorrect_set_options", {{"options", {true}}}, {{"options", {true}}}, ""},
      {"ulvocorrect_set_options", json::object(), nullptr, missing("ulvocorrect_set_options", "options")},
      {"ulvocorrect_lookup", {{"what", "definir"}}, nullptr, missing("ulvocorrect_lookup", "word")},
      {"ulvocorrect_lookup", {{"what", "definir"}, {"word", "été"}}, {{"what", "definir"}, {"word", "été"}}, ""},
      {"new_document", {{"kind", "text"}}, {{"kind", "text"}}, ""},
      {"open_url", {{"url", nullptr}}, nullptr, missing("open_url", "url")},
  };
  for (const auto& c : cases) {
    auto [answer, received] = call(c.command, c.args);
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    expect_outcome(answer, received, c.received, c.error);
  }
}

// The names differ from real ones by case, by a space at either end, by a lost underscore or by an
// added digit, and one is empty. dispatch must return false for them and run no handler, so names
// are neither trimmed nor folded.
TEST_F(DispatcherTest, NamesMatchExactly) {
  for (const char* name : {"App_info", "app_info ", "appinfo", " app_info", "APP_INFO", "doc_open2", ""}) {
    Received received;
    Call c;
    c.command = name;
    c.args = json::object();
    EXPECT_FALSE(dispatcher.dispatch(app, std::move(c), received.responder())) << name;
    EXPECT_TRUE(recorder.calls.empty());
  }
  // fake_commands fills 24 handlers too; a command added to the table needs a handler there and a
  // new count here.
  EXPECT_EQ(command_table().size(), 24u);
}

// A task command must answer from another thread even when its arguments are refused before the
// handler runs; the rest must answer on the thread that called dispatch.
TEST_F(DispatcherTest, TasksRunOffTheCallingThreadArgumentErrorsIncluded) {
  std::size_t tasks = 0;
  for (const auto& info : command_table()) tasks += info.task ? 1 : 0;
  // Pins the number of task commands, so that moving one on or off the calling thread fails here
  // until the count is changed.
  EXPECT_EQ(tasks, 11u);
  // Three commands of each sort. With the empty object sent below, the three tasks and pdf_open
  // lack a required argument, while app_info and recent_files reach their handlers, so the calling
  // thread is seen giving both an error and a normal answer.
  for (const auto& [command, task] : std::vector<std::pair<std::string, bool>>{
           {"doc_close", true}, {"pdf_read", true}, {"ulvocorrect_lookup", true}, {"app_info", false},
           {"recent_files", false}, {"pdf_open", false}}) {
    Received received;
    Call c;
    c.command = command;
    c.args = json::object();  // an argument error for the commands that take any
    ASSERT_TRUE(dispatcher.dispatch(app, std::move(c), received.responder()));
    received.wait();
    // Compares two booleans, so it fails both when a task answers on this thread and when a plain
    // command leaves it. The read needs no lock once wait() has seen the answer, since the
    // callback wrote thread under the same lock.
    EXPECT_EQ(received.thread != std::this_thread::get_id(), task) << command;
  }
}

// Covers raw data both ways, bytes out of doc_paint and a body into pdf_write, then the two
// mismatches: JSON for a command that wants a body, and a body for one that wants arguments.
TEST_F(DispatcherTest, RawAnswersAndRawBodies) {
  auto [paint, req] = call("doc_paint", {{"doc", 9}, {"req", {{"x", 0}}}});
  EXPECT_EQ(paint.kind, Answer::Kind::bytes);
  EXPECT_EQ(paint.bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(req, json({{"doc", 9}, {"req", {{"x", 0}}}}));

  Call raw;
  // args is left unset, which marks the call as raw; the body alone would not, as the last test
  // shows by sending both.
  raw.command = "pdf_write";
  raw.body = {'%', 'P', 'D', 'F'};
  // The header must reach the handler still percent-encoded; decoding it is the handler's work,
  // not the dispatcher's.
  raw.headers = {{"x-path", "%2Ftmp%2Fa%20b.pdf"}};
  auto [written, got] = send(std::move(raw));
  EXPECT_EQ(written.kind, Answer::Kind::json);
  EXPECT_EQ(got, json({{"body", {'%', 'P', 'D', 'F'}}, {"headers", {{"x-path", "%2Ftmp%2Fa%20b.pdf"}}}}));

  // JSON arguments where a raw body is expected: the handler is told there is no body.
  auto [json_body, none_given] = call("pdf_write", {{"body", "%PDF-1.4"}});
  EXPECT_EQ(json_body.kind, Answer::Kind::json);
  EXPECT_EQ(none_given, json({{"body", nullptr}, {"headers", json::object()}}));

  // A raw body where arguments are expected: every key counts as absent.
  Call body;
  body.command = "pdf_read";
  body.body = {'{', '}'};
  auto [refused, none] = send(std::move(body));
  EXPECT_EQ(refused.text, missing("pdf_read", "path"));
  EXPECT_TRUE(none.is_null());
}

// The arguments as the channel reads them from the page's text: a key given twice refuses
// the argument that holds it, never one of the two values.
TEST_F(DispatcherTest, RepeatedKeyRefusesItsArgument) {
  struct Case {
    const char* command;
    // Kept as text because a json value holds one entry for each key: a repeat written as a json
    // literal would be gone before the dispatcher saw it.
    const char* text;
    json received;  // null: the handler must not run
    std::string error;
  };
  // A repeat at the top level is blamed on that key itself. A deeper one is blamed on the argument
  // around it, while the reason quotes the inner key: in the first doc_call row k repeats in an
  // object within the array x, and the error names req with « k » as the cause.
  const Case cases[] = {
      {"ulvocorrect_set_options", R"({"options":{"enabled":false,"enabled":true}})", nullptr,
       wrong("ulvocorrect_set_options", "options", "clé en double : « enabled »")},
      {"ulvocorrect_set_options", R"({"options":{"enabled":false},"options":{"enabled":true}})", nullptr,
       wrong("ulvocorrect_set_options", "options", "clé en double : « options »")},
      {"doc_open", R"({"path":"/a.odt","path":"/b.odt"})", nullptr,
       wrong("doc_open", "path", "clé en double : « path »")},
      // The first argument is fine; the error names the one that holds the repeat.
      {"doc_call", R"({"doc":1,"req":{"cmd":"info","x":[{"k":1,"k":2}]}})", nullptr,
       wrong("doc_call", "req", "clé en double : « k »")},
      {"doc_open", R"({"ignoreLock":true,"ignoreLock":false,"path":"/a.odt"})", nullptr,
       wrong("doc_open", "ignoreLock", "clé en double : « ignoreLock »")},
      // A key the command does not take is ignored, repeats included.
      {"doc_open", R"({"path":"/a.odt","autre":{"k":1,"k":2}})",
       {{"path", "/a.odt"}, {"ignore_lock", false}, {"password", nullptr}}, ""},
      {"app_info", R"({"x":1,"x":2})", json::object(), ""},
      // Arrays and repeats in different objects are no repeats.
      {"ulvocorrect_set_options", R"({"options":[true,true,"toutes"]})", {{"options", {true, true, "toutes"}}}, ""},
      {"doc_call", R"({"doc":2,"req":{"a":{"k":1},"b":{"k":2}}})",
       {{"doc", 2}, {"req", {{"a", {{"k", 1}}}, {"b", {{"k", 2}}}}}}, ""},
      // Text that is not JSON: every argument absent.
      {"ui_log", R"({"message":)", nullptr, missing("ui_log", "message")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.text);
    Call call;
    call.command = c.command;
    // Unreadable text still leaves a call that can be sent; it then fails on its first required
    // argument, as the ui_log row shows.
    shell::read_json_arguments(call, c.text);
    auto [answer, received] = send(std::move(call));
    expect_outcome(answer, received, c.received, c.error);
  }
}

// An error that a handler returns must reach the page word for word. An exception must not escape
// the dispatcher: it becomes an error answer made of the command's name and what(). The first case
// runs on the calling thread, the second in a task.
TEST_F(DispatcherTest, HandlerErrorsAndExceptionsAreAnswered) {
  // Starts from the recording handlers and replaces two of them; the dispatcher built from this
  // set is separate from the fixture's.
  Commands c = fake_commands(recorder);
  c.app_info = [](auto&) -> JsonResult { return fail("échec « voulu »"); };
  c.doc_close = [](auto&, auto) -> JsonResult { throw std::runtime_error("panne"); };
  Dispatcher d(c);
  for (const auto& [command, args, text] : std::vector<std::tuple<std::string, json, std::string>>{
           {"app_info", json::object(), "échec « voulu »"},
           {"doc_close", {{"doc", 1}}, "erreur interne de la commande doc_close : panne"}}) {
    Received received;
    Call call;
    call.command = command;
    call.args = args;
    ASSERT_TRUE(d.dispatch(app, std::move(call), received.responder()));
    Answer a = received.wait();
    EXPECT_EQ(a.kind, Answer::Kind::error);
    EXPECT_EQ(a.text, text);
  }
}

namespace fs = std::filesystem;

// The print folders of the private temporary folder (TMPDIR is this test's own).
std::set<fs::path> print_folders() {
  std::set<fs::path> found;
  // With an error code, a folder that does not exist yet gives an empty range, and so an empty
  // set, where the other constructor would throw.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(system_temp_dir() / "UlvoOffice", ec)) found.insert(entry.path());
  return found;
}

// pdf_write with the program's own handler: JSON arguments are no PDF body, whatever the
// headers say, and nothing is made on disk.
TEST(DispatcherWithTheProgramsCommands, PdfWriteRefusesJsonArgumentsAndMakesNothing) {
  shell::App app{shell::Context{}};
  // The program's own handlers, not the recording ones, so the accepted calls below really write
  // files.
  Dispatcher dispatcher{default_commands()};
  testing::TempDir dir;
  const fs::path target = dir.path / "Plan.pdf";
  auto send = [&](Call c) {
    Received received;
    EXPECT_TRUE(dispatcher.dispatch(app, std::move(c), received.responder()));
    return received.wait();
  };
  // args decides the sort of call: nullopt makes it raw, and any json value, null included, makes
  // it a JSON call. Taking args and body apart lets the test send both at once.
  auto pdf_write = [](std::optional<json> args, Bytes body, std::map<std::string, std::string> headers) {
    Call c;
    c.command = "pdf_write";
    c.args = std::move(args);
    c.body = std::move(body);
    c.headers = std::move(headers);
    return c;
  };
  const Bytes pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
  // relative_path() drops the leading slash and "%2F" puts it back encoded: /tmp/x/Plan.pdf is
  // sent as %2Ftmp/x/Plan.pdf. The handler finds an absolute path only if it decodes the header.
  const std::string encoded = "%2F" + target.relative_path().string();
  // Taken before any call, since the folder may already hold entries; the checks below look for
  // changes, not for an empty folder.
  std::set<fs::path> before = print_folders();

  // json() is null but still fills the optional, so it counts as JSON arguments like the other
  // two. With three sets of headers each, that makes nine calls, all carrying real PDF bytes that
  // must be ignored.
  for (json args : {json::object(), json({{"body", "%PDF-1.4"}}), json()}) {
    SCOPED_TRACE(args.dump());
    for (const auto& headers : std::vector<std::map<std::string, std::string>>{
             {{"x-temp", "copie.pdf"}}, {{"x-path", encoded}}, {}}) {
      Answer a = send(pdf_write(args, pdf, headers));
      EXPECT_EQ(a.kind, Answer::Kind::error);
      EXPECT_EQ(a.text, "contenu attendu en octets");
    }
  }
  // Looks wherever a write could have landed: a print folder for x-temp, the target for x-path,
  // and anything else left beside the target.
  EXPECT_EQ(print_folders(), before);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(dir.path));

  // The same bytes as a raw body are written, to the path or as a copy in a new print folder.
  Answer written = send(pdf_write(std::nullopt, pdf, {{"x-path", encoded}}));
  ASSERT_EQ(written.kind, Answer::Kind::json) << written.text;
  // The answer is the decoded path as a JSON string, hence the comparison with dump(), which adds
  // the quotes and escapes.
  EXPECT_EQ(written.text, json(target.string()).dump());
  EXPECT_EQ(read_file(target.string()).value_or(""), "%PDF-1.4");
  Answer copied = send(pdf_write(std::nullopt, pdf, {{"x-temp", "copie.pdf"}}));
  // Stops the test on failure, because the text would then be an error message and json::parse
  // below would throw on it.
  ASSERT_EQ(copied.kind, Answer::Kind::json) << copied.text;
  // x-temp gives only a file name; the folder is chosen by the handler, so the full path has to be
  // read from the answer.
  fs::path copy = json::parse(copied.text).get<std::string>();
  EXPECT_EQ(copy.filename(), "copie.pdf");
  EXPECT_EQ(print_folders().size(), before.size() + 1);
  EXPECT_TRUE(print_folders().count(copy.parent_path()));
  // The copy lies outside dir, so its folder is removed here by hand.
  fs::remove_all(copy.parent_path());
}

}  // namespace
}  // namespace ulvo::app
