/*
 * Takes the program from its command line to its exit. run() builds the context, finds the data
 * folder, and tries to hand the launch to a running process of the same kind; only when that does
 * not happen does it clean up leftovers, register the services and build the window. The order
 * matters: the hooks and the command dispatcher are set before the build, and the services exist
 * before the loop runs. On the exit event the endpoint is removed and the engines are stopped,
 * after which the process ends without unwinding.
 */
#include "app/backend/app/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "app/backend/app/manifest.hpp"
#include "app/backend/app/pageless_close.hpp"
#include "app/backend/apps/state.hpp"
#include "app/backend/commands/dispatcher.hpp"
#include "app/backend/documents/commands.hpp"
#include "app/backend/pdf/commands.hpp"
#include "app/backend/print/commands.hpp"
#include "app/backend/recents/commands.hpp"
#include "app/backend/shell/compositing.hpp"
#include "app/backend/shell/window.hpp"
#include "app/backend/shellcmds/commands.hpp"
#include "app/backend/shellcmds/shell_commands.hpp"
#include "app/backend/ulvocorrect_http/app_commands.hpp"
#include "common/atomic_file.hpp"
#include "common/home.hpp"
#include "common/private_temp.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::app {

namespace fs = std::filesystem;

Result<fs::path> data_folder(const Environment& env, std::string_view identifier) {
  fs::path base;
  auto xdg = env_get(env, "XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME is ignored, as the XDG rules ask. With "/data" the result
  // is "/data/fr.pelmora.office"; otherwise it lies under ~/.local/share.
  if (xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else {
    auto home = home_dir(env);
    if (!home) return std::move(home).take_error();
    base = *home / ".local" / "share";
  }
  return base / std::string(identifier);
}

static bool stale_name(std::string_view name) {
  if (name == "user" || name == "crash") return true;
  constexpr std::string_view prefix = "profil-";
  if (!name.starts_with(prefix)) return false;
  // Digits only after the prefix: "profil-12" matches, "profil-1a" does not. The bare "profil-"
  // matches as well, since there is no character to reject.
  for (char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// Deletes only entries whose names stale_name() accepts and leaves everything else. run() calls it
// before this process registers its engines.
void clean_engine_folder(const fs::path& data_dir) {
  std::error_code ec;
  fs::directory_iterator it(data_dir / "moteur", ec);
  // A missing folder, as on a first start, ends here quietly.
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& entry = it->path();
    if (!stale_name(lossy_utf8(entry.filename().native()))) continue;
    std::error_code test;
    if (!fs::is_directory(entry, test)) continue;  // follows a link for this test only
    // A failed removal is ignored and the walk goes on with the next entry: leftovers do not
    // prevent start-up.
    std::error_code removal;
    // remove_all takes a link away as a link and never descends through one.
    fs::remove_all(entry, removal);
  }
}

void clean_data_folder(const fs::path& data_dir) {
  std::error_code ec;
  // A folder that does not exist yet is not created here.
  if (!fs::is_directory(data_dir, ec)) return;
  (void)make_data_dir(data_dir);
  remove_stale_replace_temps(data_dir);
  remove_stale_replace_temps(data_dir / "instances");
}

std::vector<apps::Launch> initial_launches(const apps::Launch& launch) {
  // A launch with neither files nor a new document leaves nothing pending for the page.
  if (launch.files.empty() && !launch.new_doc) return {};
  return {launch};
}

namespace {

struct ContextJob {
  // Starts as a failure, so a job that never got to its result cannot pass for a success.
  Result<shell::Context> result = fail("contexte non construit");
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->result = generated_context();
  } catch (const std::exception& e) {
    // An exception leaving a thread's entry function would terminate the program, so it is turned
    // into an ordinary failure here.
    job->result = fail(e.what());
  }
  return nullptr;
}

}  // namespace

Result<shell::Context> context_on_own_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Asks for an 8 MiB stack explicitly, so that it does not depend on the default for new threads.
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  ContextJob job;
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error code and does not set errno, hence errno_text(rc).
  if (rc != 0) return fail("fil du contexte impossible à lancer : " + errno_text(rc));
  // `job` lives on this stack; the join guarantees the thread has finished with it before it is
  // read and goes out of scope.
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

commands::Registry program_commands() {
  commands::Registry registry;
  documents::register_commands(registry);
  pdf::register_commands(registry);
  print::register_commands(registry);
  recents::register_commands(registry);
  shellcmds::register_commands(registry);
  ulvocorrect::register_commands(registry);
  return registry;
}

void register_services(shell::App& app, const fs::path& data_dir, apps::AppKind kind,
                       std::vector<apps::Launch> launches) {
  documents::register_engines(app);
  ulvocorrect::register_corrector(app, data_dir, kind);
  // AppState takes over the pending launches; the quit question later reads the kind from it to
  // name the product.
  app.manage(std::make_shared<apps::AppState>(data_dir, std::move(launches), kind));
}

void setup_window(shell::App& app, const fs::path& data_dir, apps::AppKind kind) {
  auto listening = shellcmds::start_single_instance(app, data_dir, kind);
  // Failing to listen is only reported: the window still opens, but without the single-instance
  // service.
  if (!listening)
    std::cerr << apps::product_name(kind) << " : instance unique indisponible (" << listening.error()
              << ")" << std::endl;
  shell::Window* window = app.window(kMainWindow);
  if (!window) return;
  window->set_title(std::string(apps::product_name(kind)));
  if (auto icon = kind_icon(kind)) (void)window->set_icon_png(*icon);
}

void on_exit(shell::App& app) {
  // The endpoint goes first, so that a new launch is not sent to this process while it is busy
  // stopping engines.
  shellcmds::remove_endpoint(app);
  documents::EngineShutdown engines = documents::collect_engines(app);
  std::cerr << "UlvoOffice : fermeture, arrêt de " << engines.count << " moteur(s)" << std::endl;
  // An empty std::function would throw when called, so it is tested first.
  if (engines.shutdown) engines.shutdown();
}

int run(int argc, char** argv) {
  // Comes before everything else because the context's identifier names the data folder.
  auto context = context_on_own_thread();
  if (!context) {
    std::cerr << "UlvoOffice : création du contexte de l'application impossible : " << context.error()
              << std::endl;
    return 101;
  }
  Environment env = current_environment();
  auto data_dir = data_folder(env, context->identifier);
  if (!data_dir) {
    std::cerr << "UlvoOffice : dossier de données introuvable : " << data_dir.error() << std::endl;
    return 101;
  }
  apps::Startup start = apps::parse_command_line(argc, argv);
  // The claim precedes the clean-up: when another process takes the launch, this one leaves
  // without touching the folders that process uses.
  instance::Claim claim = shellcmds::claim_kind(*data_dir, start.kind, start.launch);
  if (claim.forwarded) {
    std::cerr << apps::product_name(start.kind)
              << " est déjà ouvert : demande transmise à sa fenêtre. Pour lancer une nouvelle "
                 "version, fermez-le d'abord."
              << std::endl;
    return 0;
  }
  // A problem with the claim is not fatal; start-up goes on after the notice.
  if (claim.problem)
    std::cerr << apps::product_name(start.kind) << " : instance unique indisponible (" << *claim.problem << ")"
              << std::endl;
  clean_engine_folder(*data_dir);
  clean_data_folder(*data_dir);
  auto launches = initial_launches(start.launch);

  shell::App app(std::move(context.value()));
  register_services(app, *data_dir, start.kind, std::move(launches));
  // The lock moves into the application, so it is no longer tied to the local `claim`.
  shellcmds::keep_claim(app, std::move(claim.lock));
  fs::path setup_dir = *data_dir;
  apps::AppKind kind = start.kind;
  app.on_setup([setup_dir, kind](shell::App& a) { setup_window(a, setup_dir, kind); });
  app.on_pageless_close(decide_close_without_page);
  // Shared because std::function needs a copyable callable; the lambda's copy of the pointer keeps
  // the dispatcher alive for later calls.
  auto dispatcher = std::make_shared<commands::Dispatcher>(program_commands());
  app.on_command([dispatcher](shell::App& a, shell::Call&& call, shell::Responder responder) {
    return dispatcher->dispatch(a, std::move(call), std::move(responder));
  });
  if (auto built = app.build(); !built) {
    std::cerr << "démarrage d'UlvoOffice: " << built.error() << std::endl;
    return 101;
  }
  // An unset ULVO_COMPOSITING is passed as an empty text. The choice is applied and logged before
  // the loop starts.
  auto compositing = shell::choose_compositing(shell::display_gl_renderer(),
                                               env_get(env, "ULVO_COMPOSITING").value_or(""));
  app.set_compositing(compositing.on);
  shellcmds::ui_log(*data_dir, kind, shell::compositing_log_text(compositing));
  app.run([](shell::App& a, shell::RunEvent event) {
    if (event == shell::RunEvent::exit) on_exit(a);
  });
  // Engines are down; threads still parked in the pool are not waited for.
  std::fflush(nullptr);
  // _Exit runs no destructors or atexit handlers and need not flush C streams, hence the fflush
  // just before. Any clean-up that must happen belongs in on_exit().
  std::_Exit(0);
}

}  // namespace ulvo::app
