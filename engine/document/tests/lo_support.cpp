/*
 * Runs LibreOffice through an engine process for the tests: JSON requests go out, and replies or
 * later "callback" events come back. Requests pass through call, which ask reduces to the JSON
 * value and load fills with a path. A command sent with "notify" is followed by a callback event,
 * so such a request is sent first and wait_uno_result is called after it. convert and protect use
 * an engine of their own, while the other helpers work on the engine they are given and on the
 * document loaded in it.
 */
#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {

std::unique_ptr<EngineProcess> start_engine(EngineOptions options) {
  auto started = EngineProcess::start(std::move(options));
  if (!started) {
    ADD_FAILURE() << "engine not started: " << started.error();
    return nullptr;
  }
  auto engine = std::move(started.value());
  // The failure text is read before returning, because the local unique_ptr destroys the process
  // object on the way out.
  if (!engine->wait_event("ready", 180s)) {
    ADD_FAILURE() << "engine not ready: " << engine->stderr_text();
    return nullptr;
  }
  return engine;
}

Message call(EngineProcess& engine, json request, std::string_view bytes,
             std::chrono::milliseconds limit) {
  // Copied out before request is moved from, so that the failure message can still name the
  // command.
  std::string cmd = request.value("cmd", "");
  auto reply = engine.request(std::move(request), limit, bytes);
  if (!reply) {
    ADD_FAILURE() << "no reply to " << cmd << "; stderr: " << engine.stderr_text();
    // The failure above is not fatal, so callers go on with an ordinary refusal that error_of can
    // read.
    return {{{"ok", false}, {"error", "pas de réponse"}}, {}};
  }
  return std::move(*reply);
}

json ask(EngineProcess& engine, json request, std::string_view bytes) {
  return call(engine, std::move(request), bytes).value;
}

std::string error_of(const json& reply) {
  // A reply without "ok" counts as failed, and one without "error" gives "?", so it can't be taken
  // for success.
  if (reply.value("ok", false)) return "";
  return reply.value("error", "?");
}

json load(EngineProcess& engine, const std::string& path, json extra) {
  // Set after extra is received, so "cmd" and "path" win over the same keys in it.
  extra["cmd"] = "load";
  extra["path"] = path;
  return ask(engine, std::move(extra));
}

json wait_uno_result(EngineProcess& engine, std::string_view command,
                     std::chrono::milliseconds limit) {
  std::string wanted(command);
  auto event = engine.wait_message(
      [&](const json& m) {
        if (m.value("event", "") != "callback" || m.value("type", 0) != 16) return false;
        // With exceptions off, a malformed payload gives a discarded value, which is no object:
        // the event is passed over and the wait goes on.
        auto payload = json::parse(m.value("payload", ""), nullptr, false);
        return payload.is_object() && payload.value("commandName", "") == wanted;
      },
      limit);
  if (!event) return nullptr;
  // Parses again without a check, since the predicate let through only a payload that is an
  // object.
  return json::parse(event->value["payload"].get<std::string>());
}

std::optional<json> wait_callback(EngineProcess& engine, std::string_view name,
                                  std::string_view part, std::chrono::milliseconds limit) {
  auto event = engine.wait_message(
      [&](const json& m) {
        // An empty part is found at position 0, so it accepts any payload.
        return m.value("event", "") == "callback" && m.value("name", "") == name &&
               m.value("payload", "").find(part) != std::string::npos;
      },
      limit);
  if (!event) return std::nullopt;
  return event->value;
}

void convert(const std::string& source, const std::string& target, const std::string& format) {
  auto engine = start_engine();
  // ASSERT leaves only this function: the caller goes on after a failure here and has to notice
  // the missing copy itself.
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, source)), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "save"}, {"path", target}, {"format", format}})), "");
}

void protect(const std::string& source, const std::string& target, const std::string& filter,
             const std::string& password) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, source)), "");
  json args = {{"URL", {{"type", "string"}, {"value", "file://" + target}}},
               {"FilterName", {{"type", "string"}, {"value", filter}}},
               {"Password", {{"type", "string"}, {"value", password}}}};
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "uno"}, {"command", ".uno:SaveAs"}, {"args", args},
                                   {"notify", true}})),
            "");
  // The reply does not settle whether the file was written; the "success" flag of this later
  // result does.
  json result = wait_uno_result(*engine, ".uno:SaveAs");
  ASSERT_TRUE(result.is_object());
  ASSERT_EQ(result.value("success", false), true) << result.dump();
}

std::string document_text(EngineProcess& engine) {
  // The selection is read once LibreOffice reports the command done.
  EXPECT_EQ(error_of(ask(engine, {{"cmd", "uno"}, {"command", ".uno:SelectAll"}, {"notify", true}})),
            "");
  EXPECT_TRUE(wait_uno_result(engine, ".uno:SelectAll").is_object());
  // A reply without "text" yields null here, which becomes the empty string.
  json text = ask(engine, {{"cmd", "selection"}})["text"];
  return text.is_string() ? text.get<std::string>() : "";
}

std::string double_click(EngineProcess& engine, int x, int y, std::string_view word) {
  // The office takes a click's effect (a slide's text box entered, say) on its own time; on a
  // busy machine the second click can come before it and select nothing. As a user would, the
  // double click is then made again from where it started: two Escapes leave any edit.
  std::string selected;
  // Each round waits up to 20 s, so a word that is never selected costs about a minute before the
  // last selection is returned.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      for (int escape = 0; escape < 2; ++escape)
        for (const char* kind : {"input", "up"})
          EXPECT_EQ(error_of(ask(engine, {{"cmd", "key"}, {"kind", kind}, {"char", 0}, {"code", 1281}})), "");
    }
    for (int count : {1, 2}) {
      for (const char* kind : {"down", "up"}) {
        EXPECT_EQ(error_of(ask(engine, {{"cmd", "mouse"}, {"kind", kind}, {"x", x}, {"y", y},
                                        {"count", count}, {"buttons", 1}})),
                  "");
      }
    }
    selected = wait_selection(engine, word, 20s);
    if (selected == word) break;
  }
  return selected;
}

std::string wait_selection(EngineProcess& engine, std::string_view want, std::chrono::milliseconds within) {
  auto deadline = std::chrono::steady_clock::now() + within;
  std::string selected;
  // The deadline is checked between polls only, so a call can overrun it by one request and one
  // wait; a zero limit returns "" without asking.
  while (std::chrono::steady_clock::now() < deadline) {
    json text = ask(engine, {{"cmd", "selection"}})["text"];
    selected = text.is_string() ? text.get<std::string>() : "";
    if (selected == want) break;
    // Any callback may mean a new selection, so it wakes the loop early. A time-out is no error:
    // the selection is just read again.
    engine.wait_event("callback", 500ms);
  }
  return selected;
}

}  // namespace ulvo::engine::doctest
