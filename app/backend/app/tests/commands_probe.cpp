// Runs one command of the page through the program's dispatcher, on the state the program
// registers at start-up, and prints the answer: "json <text>", "bytes <size>" or
// "error <text>". For tests that need the command in a process of its own: its own
// TMPDIR and XDG_RUNTIME_DIR, or another user.
//   ulvo_app_probe <data folder> <kind> <command> <JSON arguments>
//   ulvo_app_probe <data folder> <kind> <command> --raw <body> [<header>=<value>...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "app/backend/app/dispatcher.hpp"
#include "app/backend/app/hooks.hpp"
#include "app/backend/app/state.hpp"
#include "app/backend/shell/app.hpp"

namespace {

using namespace ulvo;

int usage() {
  std::fprintf(stderr,
               "usage: ulvo_app_probe <data folder> <kind> <command> <JSON arguments>\n"
               "       ulvo_app_probe <data folder> <kind> <command> --raw <body> [<header>=<value>...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  auto kind = apps::parse_kind(argv[2]);
  if (!kind) return usage();
  shell::Call call;
  call.command = argv[3];
  if (std::string(argv[4]) == "--raw") {
    if (argc < 6) return usage();
    std::string body = argv[5];
    call.body.assign(body.begin(), body.end());
    for (int i = 6; i < argc; ++i) {
      std::string header = argv[i];
      auto equals = header.find('=');
      if (equals == std::string::npos) return usage();
      call.headers[header.substr(0, equals)] = header.substr(equals + 1);
    }
  } else {
    call.args = nlohmann::json::parse(argv[4], nullptr, false);
    if (call.args->is_discarded()) return usage();
  }

  const std::filesystem::path data_dir = argv[1];
  shell::App app{shell::Context{}};
  app::register_engines(app);
  app::register_corrector(app, data_dir, *kind);
  app.manage(std::make_shared<app::AppState>(data_dir, std::vector<apps::Launch>{}, *kind));
  app::Dispatcher dispatcher(app::default_commands());

  auto promise = std::make_shared<std::promise<shell::Answer>>();
  auto future = promise->get_future();
  if (!dispatcher.dispatch(app, std::move(call), shell::Responder([promise](shell::Answer a) {
        promise->set_value(std::move(a));
      }))) {
    std::printf("error commande inconnue\n");
    return 1;
  }
  if (future.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    std::printf("error pas de réponse\n");
    return 1;
  }
  shell::Answer answer = future.get();
  switch (answer.kind) {
    case shell::Answer::Kind::json: std::printf("json %s\n", answer.text.c_str()); break;
    case shell::Answer::Kind::bytes: std::printf("bytes %zu\n", answer.bytes.size()); break;
    case shell::Answer::Kind::error: std::printf("error %s\n", answer.text.c_str()); break;
  }
  // As the program does at its end: work a command left on the pool (a spare engine being
  // prepared, say) is not waited for.
  std::fflush(nullptr);
  std::_Exit(0);
}
