#include "app/backend/shell/app.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "app/backend/shell/body_stream.hpp"
#include "app/backend/shell/ops.hpp"
#include "app/backend/shell/window.hpp"
#include "common/json.hpp"
#include "common/pool.hpp"

namespace ulvo::shell {

namespace {

constexpr const char* kRefused = "appel refusé : seule la page de la fenêtre principale peut appeler";

// Closure handed to the main loop.
gboolean run_posted(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  try {
    (*job)();
  } catch (const std::exception& e) {
    std::cerr << "UlvoOffice : erreur dans la boucle principale : " << e.what() << "\n";
  } catch (...) {
    std::cerr << "UlvoOffice : erreur dans la boucle principale\n";
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void free_raw_bytes(gpointer data) { delete static_cast<RawBytes*>(data); }

// Finishes a scheme request with `body`, a status and headers (main thread).
void finish(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* content_type,
            SoupMessageHeaders* headers) {
  GInputStream* stream = body_stream(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  // The headers replace everything, the content type included: it travels with them.
  if (!headers) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (content_type) soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

GBytes* text_bytes(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

Bytes read_all(GInputStream* stream) {
  Bytes out;
  if (!stream) return out;
  guint8 buffer[65536];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        g_ascii_isxdigit(text[i + 1]) && g_ascii_isxdigit(text[i + 2])) {
      out.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                                      g_ascii_xdigit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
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
  GBytes* bytes = path && context.assets ? context.assets->find(*path) : nullptr;
  if (!bytes) {
    GBytes* body = text_bytes("introuvable");
    finish(request, body, 404, "text/plain; charset=utf-8", headers);
    g_bytes_unref(body);
    return;
  }
  std::string mime = mime_for_path(*path);
  finish(request, bytes, 200, mime.c_str(), headers);
  g_bytes_unref(bytes);
}

// The command channel: POST ipc://localhost/<command>, JSON arguments or a raw body with
// headers; the answer comes back through a responder from any thread.
static void serve_channel(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);

  Window* window = app->window(app->context().window.label);
  WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
  bool allowed = window && caller == window->view() && window->shows_own_page() && origin &&
                 window->page_origin() == origin;
  std::string allow_origin = window ? window->page_origin() : std::string(kAssetOrigin);

  auto cors = [&](SoupMessageHeaders* h) {
    soup_message_headers_append(h, "Access-Control-Allow-Origin", allow_origin.c_str());
    soup_message_headers_append(h, "Access-Control-Allow-Methods", "POST");
    soup_message_headers_append(h, "Access-Control-Allow-Headers", "content-type, x-path, x-temp");
    soup_message_headers_append(h, "Access-Control-Max-Age", "86400");
  };

  if (method && g_ascii_strcasecmp(method, "OPTIONS") == 0) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    cors(headers);
    GBytes* body = g_bytes_new(nullptr, 0);
    finish(request, body, 204, nullptr, headers);
    g_bytes_unref(body);
    return;
  }
  if (!allowed || !method || g_ascii_strcasecmp(method, "POST") != 0) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    cors(headers);
    GBytes* body = text_bytes(kRefused);
    finish(request, body, 403, "text/plain; charset=utf-8", headers);
    g_bytes_unref(body);
    return;
  }

  Call call;
  std::string path = webkit_uri_scheme_request_get_path(request);
  call.command = percent_decode(path.empty() ? path : std::string_view(path).substr(1));
  const char* content_type = soup_message_headers_get_content_type(in, nullptr);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  Bytes bytes = read_all(body);
  if (body) g_object_unref(body);
  if (content_type && g_str_has_prefix(content_type, "application/json")) {
    read_json_arguments(call, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    call.body = std::move(bytes);
  }
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, in);
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    g_autofree gchar* lower = g_ascii_strdown(name, -1);
    call.headers[lower] = value;
  }

  g_object_ref(request);
  Responder responder([app, request, allow_origin](Answer answer) {
    app->post([request, allow_origin, answer = std::move(answer)]() mutable {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
      GBytes* out;
      guint status = 200;
      const char* type;
      if (answer.kind == Answer::Kind::bytes) {
        // The buffer itself goes to the web view; it is freed with the GBytes.
        auto* owned = new RawBytes(std::move(answer.bytes));
        out = g_bytes_new_with_free_func(owned->data(), owned->size(), free_raw_bytes, owned);
        type = "application/octet-stream";
      } else {
        out = text_bytes(answer.text);
        if (answer.kind == Answer::Kind::json) {
          type = "application/json";
        } else {
          status = 400;
          type = "text/plain; charset=utf-8";
        }
      }
      finish(request, out, status, type, headers);
      g_bytes_unref(out);
      g_object_unref(request);
    });
  });

  if (call.command.starts_with(kShellPrefix)) {
    std::string op = call.command.substr(kShellPrefix.size());
    shell_operation(*app, *window, op, call.args ? *call.args : nlohmann::json(), call.refused, responder);
    return;
  }
  std::string command = call.command;
  if (!app->handle_command(std::move(call), responder))
    responder.error("commande inconnue : " + command);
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
  web_->context = webkit_web_context_new_ephemeral();
  WebKitWebContext* ctx = web_->context;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  for (const char* scheme : {kAssetScheme, kChannelScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(ctx, kAssetScheme, serve_asset, this, nullptr);
  webkit_web_context_register_uri_scheme(ctx, kChannelScheme, serve_channel, this, nullptr);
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
  post([this, label = std::move(label)] {
    if (Window* w = window(label)) w->bring_forward();
  });
}

static gboolean on_signal(gpointer data) {
  static_cast<App*>(data)->exit();
  return G_SOURCE_CONTINUE;
}

void App::run(RunEventHandler on_run) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal_sources_.push_back(g_unix_signal_add(sig, on_signal, this));
  create_windows();
  if (setup_) {
    post([this] {
      if (setup_) setup_(*this);
    });
  }
  running_ = true;
  if (!quitting_) gtk_main();
  running_ = false;
  for (guint source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  if (on_run) on_run(*this, RunEvent::exit);
  windows_.clear();
}

void App::exit() {
  if (quitting_) return;
  quitting_ = true;
  if (running_) gtk_main_quit();
}

void App::emit(std::string name, nlohmann::json payload) {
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
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(guarded)), free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void App::spawn_blocking(std::function<void()> job) { pool_->submit(std::move(job)); }

bool App::handle_command(Call&& call, Responder responder) {
  if (!command_handler_) return false;
  return command_handler_(*this, std::move(call), std::move(responder));
}

}  // namespace ulvo::shell
