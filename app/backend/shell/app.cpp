#include "app/backend/shell/app.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app/backend/shell/command_channel.hpp"
#include "app/backend/shell/scheme_response.hpp"
#include "app/backend/shell/window.hpp"
#include "common/json.hpp"
#include "common/pool.hpp"

namespace ulvo::shell {

namespace {

// Closure handed to the main loop.
gboolean run_posted(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  // GLib's C code calls this function, and an exception must not unwind through it, so whatever a
  // job throws ends here as a message.
  try {
    (*job)();
  } catch (const std::exception& e) {
    std::cerr << "UlvoOffice : erreur dans la boucle principale : " << e.what() << "\n";
  } catch (...) {
    std::cerr << "UlvoOffice : erreur dans la boucle principale\n";
  }
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, so the closure is freed even if it never ran.
void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The web process gives memory back (WebKit collects the page's garbage, empties its caches
// and returns freed heap to the system) whenever it holds more than a third of this, firmly
// above half, checked every 30 s; it is never killed for it. Below a third stays the home
// screen (about 100 MB); what a closed document's pages, pictures and tiles leave in the
// allocators does not, and so is given back. WebKit's own limit (the machine's memory, at
// most 3 GB) would let a closed PDF keep hundreds of MB.
constexpr unsigned kWebMemoryLimitMb = 400;

// The page's web context, its data kept in memory only.
WebKitWebContext* new_web_context() {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMb);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

}  // namespace

struct App::WebContext {
  WebKitWebContext* context = nullptr;
  bool automation = false;
  ~WebContext() {
    if (context) g_object_unref(context);
  }
};

App::App(Context context)
    : context_(std::move(context)), pool_(std::make_unique<BlockingPool>()) {}

// The order matters. Pool jobs may still post, so the pool ends first; the loop is then drained
// while `alive_` is held, so those posted jobs run and find no windows. Resetting `alive_` turns
// later ones into no-ops, and the web context goes after the windows that use it.
App::~App() {
  pool_.reset();  // waits for the blocking jobs
  windows_.clear();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  alive_.reset();
  web_.reset();
}

static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const Context& context = app->context();
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", context.csp.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  auto path = asset_path(webkit_uri_scheme_request_get_path(request));
  // A rejected path and an unknown asset both give null and end in the 404 below, so `*path` is
  // read further down only when it is set.
  GBytes* bytes = path && context.assets ? context.assets->find(*path) : nullptr;
  if (!bytes) {
    GBytes* body = text_bytes("introuvable");
    finish_request(request, body, 404, "text/plain; charset=utf-8", headers);
    g_bytes_unref(body);
    return;
  }
  std::string mime = mime_for_path(*path);
  finish_request(request, bytes, 200, mime.c_str(), headers);
  g_bytes_unref(bytes);
}

Result<void> App::build() {
  int argc = 0;
  char** argv = nullptr;
  // An X server taking many connections at once refuses one now and then (twelve clients
  // connecting in a loop on a busy machine had about 0.6 % refused), and the client library
  // does not try again: a few tries, a tenth of a second apart, before giving up.
  bool opened = gtk_init_check(&argc, &argv);
  for (int retry = 0; !opened && retry < 4; ++retry) {
    g_usleep(100 * 1000);
    opened = gtk_init_check(&argc, &argv);
  }
  if (!opened) return fail("impossible d'ouvrir l'affichage");
  web_ = std::make_unique<WebContext>();
  const char* automation = std::getenv("ULVO_AUTOMATION");
  web_->automation = automation != nullptr;
  web_->context = new_web_context();
  WebKitWebContext* ctx = web_->context;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  for (const char* scheme : {kAssetScheme, kChannelScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(ctx, kAssetScheme, serve_asset, this, nullptr);
  webkit_web_context_register_uri_scheme(
      ctx, kChannelScheme,
      +[](WebKitURISchemeRequest* request, gpointer data) { serve_command_channel(request, *static_cast<App*>(data)); },
      this, nullptr);
  g_signal_connect(ctx, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  if (web_->automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(
        ctx, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
          auto* app = static_cast<App*>(data);
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, app->context().product_name.c_str());
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                             auto* app = static_cast<App*>(data);
                             Window* w = app->window(app->context().window.label);
                             return w ? w->view() : nullptr;
                           }),
                           app);
        }),
        this);
  }
  return {};
}

void App::create_windows() {
  auto window = std::make_unique<Window>(*this, context_, web_->context, web_->automation);
  std::string uri = context_.dev_url.empty()
                        ? std::string(kAssetOrigin) + "/" + context_.window.page
                        : context_.dev_url;
  window->load(uri);
  gtk_widget_show_all(GTK_WIDGET(window->gtk()));
  windows_.emplace(context_.window.label, std::move(window));
}

void App::window_gone(const std::string& label) {
  windows_.erase(label);
  if (windows_.empty()) exit();
}

Window* App::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void App::bring_forward(std::string label) {
  // The window is looked up when the job runs, so one closed in the meantime is simply skipped.
  post([this, label = std::move(label)] {
    if (Window* w = window(label)) w->bring_forward();
  });
}

static gboolean on_signal(gpointer data) {
  static_cast<App*>(data)->exit();
  // Keeping the source leaves its id valid for the g_source_remove in run(). GLib calls this from
  // the main loop, not inside the signal handler, so exit() may use GTK.
  return G_SOURCE_CONTINUE;
}

void App::run(RunEventHandler on_run) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal_sources_.push_back(g_unix_signal_add(sig, on_signal, this));
  create_windows();
  if (setup_) {
    // Posted, so that setup starts once the loop is turning and the window exists.
    post([this] {
      if (setup_) setup_(*this);
    });
  }
  running_ = true;
  // An exit() made before this point only sets `quitting_`, as there is no loop to quit yet;
  // entering the loop then would leave nothing to end it.
  if (!quitting_) gtk_main();
  running_ = false;
  for (guint source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  // Called before the windows are cleared, so the handler can still reach those left open.
  if (on_run) on_run(*this, RunEvent::exit);
  windows_.clear();
}

void App::exit() {
  if (quitting_) return;
  quitting_ = true;
  if (running_) gtk_main_quit();
}

void App::emit(std::string name, nlohmann::json payload) {
  // Serialised once, in the caller; the job then sends the same text to each window.
  std::string text = dump_json(payload);
  post([this, name = std::move(name), text = std::move(text)] {
    for (auto& [label, window] : windows_) window->send_event(name, text);
  });
}

void App::post(std::function<void()> job) {
  // Always queued, also on the main thread, so a job never runs inside its caller.
  // A job still queued when the application has gone does nothing.
  std::weak_ptr<int> alive = alive_;
  auto guarded = [alive, job = std::move(job)] {
    if (alive.lock()) job();
  };
  GSource* source = g_idle_source_new();
  // Idle sources normally have a low priority; the default one keeps jobs from waiting behind
  // redraws.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(guarded)), free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

// The job runs off the main thread and should come back through post() to touch windows.
void App::spawn_blocking(std::function<void()> job) { pool_->submit(std::move(job)); }

void App::decide_pageless_close(Window& window, std::function<void(bool close)> done) {
  if (pageless_close_)
    pageless_close_(*this, window, std::move(done));
  else
    done(true);
}

bool App::handle_command(Call&& call, Responder responder) {
  if (!command_handler_) return false;
  return command_handler_(*this, std::move(call), std::move(responder));
}

}  // namespace ulvo::shell
