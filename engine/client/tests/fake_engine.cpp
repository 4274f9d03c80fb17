// A stand-in for ulvo-engine that speaks the frame protocol, for the client's tests of
// faults the real engine cannot be made to show. Its start-up is scripted by variables:
//   FAKE_START    "ready" (default), "fatal", "hang", "exit", "abort", "segv"
//   FAKE_VERSION  the "libreoffice" text of "ready"; "null" sends null, "none" leaves it out
//   FAKE_ERROR    the "error" text of "fatal" ("none" leaves it out)
//   FAKE_EXIT     exit code after "fatal" or for "exit" (default 1)
//   FAKE_STDERR   number of lines "ligne {n}" written on standard error before starting
//   FAKE_IGNORE_QUIT  "1": "quit" gets no answer and the engine goes on
//   FAKE_HOLD_LOAD  "1": "load" is held like "hold" (a document that takes long to load)
//   FAKE_PAINT    "1": "paint" answers {px_w, px_h} and px_w x px_h x 4 bytes (byte i is
//                 i mod 251); otherwise "paint" is unknown like any other name
// and its requests ("cmd"):
//   echo      answers ok with the request under "echo" and the payload as binary part
//   fail      answers ok false with the request's "error" (left out when absent)
//   not_ok    answers with "ok" set to the request's "ok" value
//   hold      keeps the request unanswered; "release" answers every held one, last first
//   save_hold the same, under a name the client counts as a save
//   emit      writes the request's "messages" (an array) as frames, then answers
//   oversize  writes a header announcing a JSON part of 0x20000001 bytes
//   env       answers with the environment as "env" (an array of texts)
//   stderr    writes the request's "lines" on standard error, then answers
//   exit      ends at once with the request's "code"
//   quit      answers {"bye":true} and ends
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/protocol/protocol.hpp"

extern char** environ;

namespace {
namespace protocol = ulvo::protocol;

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

void say(protocol::Writer& out, const nlohmann::json& message, std::string_view bytes = {}) {
  if (!protocol::write_frame(out, message, bytes)) std::_Exit(3);
}

void reply(protocol::Writer& out, const nlohmann::json& request, nlohmann::json body, std::string_view bytes = {}) {
  body["id"] = request["id"];
  if (!body.contains("ok")) body["ok"] = true;
  say(out, body, bytes);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  int lines = std::atoi(env_or("FAKE_STDERR", "0").c_str());
  for (int i = 1; i <= lines; ++i) {
    std::string line = "ligne " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
  protocol::Writer out(STDOUT_FILENO);
  protocol::Reader in(STDIN_FILENO);
  std::string start = env_or("FAKE_START", "ready");
  int code = std::atoi(env_or("FAKE_EXIT", "1").c_str());
  if (start == "exit") return code;
  if (start == "abort") std::abort();
  if (start == "segv") raise(SIGSEGV);
  if (start == "hang") {
    for (;;) pause();
  }
  if (start == "fatal") {
    nlohmann::json fatal = {{"event", "fatal"}};
    std::string error = env_or("FAKE_ERROR", "bibliothèque introuvable");
    if (error != "none") fatal["error"] = error;
    say(out, fatal);
    return code;
  }
  nlohmann::json ready = {{"event", "ready"}};
  std::string version = env_or("FAKE_VERSION", "LibreOffice 7.4 (faux)");
  if (version == "null") {
    ready["libreoffice"] = nullptr;
  } else if (version != "none") {
    ready["libreoffice"] = version;
  }
  say(out, ready);
  bool ignore_quit = env_or("FAKE_IGNORE_QUIT", "") == "1";
  bool paints = env_or("FAKE_PAINT", "") == "1";
  bool hold_load = env_or("FAKE_HOLD_LOAD", "") == "1";

  std::vector<nlohmann::json> held;
  for (;;) {
    auto frame = protocol::read_frame(in);
    if (!frame || !*frame) return 0;
    nlohmann::json request = (*frame)->message;
    std::string cmd = request.value("cmd", "");
    if (cmd == "echo") {
      reply(out, request, {{"echo", request}}, (*frame)->bytes);
    } else if (cmd == "fail") {
      nlohmann::json body = {{"ok", false}};
      if (request.contains("error")) body["error"] = request["error"];
      reply(out, request, body);
    } else if (cmd == "not_ok") {
      reply(out, request, {{"ok", request["ok"]}, {"error", "refusé"}});
    } else if (cmd == "hold" || cmd == "save_hold" || (cmd == "load" && hold_load)) {
      held.push_back(request);
    } else if (cmd == "release") {
      for (auto it = held.rbegin(); it != held.rend(); ++it) reply(out, *it, {{"echo", *it}});
      held.clear();
      reply(out, request, nlohmann::json::object());
    } else if (cmd == "emit") {
      for (const auto& m : request["messages"]) say(out, m);
      reply(out, request, nlohmann::json::object());
    } else if (cmd == "oversize") {
      unsigned char header[8] = {0x01, 0x00, 0x00, 0x20, 0, 0, 0, 0};
      (void)!write(STDOUT_FILENO, header, sizeof header);
    } else if (cmd == "env") {
      std::vector<std::string> env;
      for (char** e = environ; *e; ++e) env.emplace_back(*e);
      reply(out, request, {{"env", env}});
    } else if (cmd == "stderr") {
      for (const auto& l : request["lines"]) {
        std::string line = l.get<std::string>() + "\n";
        (void)!write(STDERR_FILENO, line.data(), line.size());
      }
      reply(out, request, nlohmann::json::object());
    } else if (cmd == "exit") {
      std::_Exit(request.value("code", 0));
    } else if (cmd == "paint" && paints) {
      int w = request.value("px_w", 0), h = request.value("px_h", 0);
      std::string pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, '\0');
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i % 251);
      reply(out, request, {{"px_w", w}, {"px_h", h}}, pixels);
    } else if (cmd == "quit") {
      if (ignore_quit) continue;
      reply(out, request, {{"bye", true}});
      return 0;
    } else {
      reply(out, request, {{"ok", false}, {"error", "commande inconnue : " + cmd}});
    }
  }
}
