/*
 * Serves a small page from memory, opens it in a real window and runs the main loop until the page
 * has finished or a time limit passes. The fixture functions prepare the assets, the policy and
 * the granted operations; the Harness answers "report" and "done" itself and offers other commands
 * to the test's handler. Each report is stored and then given to the callback of run, so a test
 * can act on the window while the page goes on. Stored values are usually read once run has
 * returned.
 */
#include "harness.hpp"

#include <cstdio>
#include <gtk/gtk.h>

namespace ulvo::shell::testing {

// call throws the text of a failed answer, so a test's catch receives the shell's message as a
// plain string. A JSON answer is parsed, and any other content type comes back as a Uint8Array.
// Without a handler closeRequested answers true, which lets the window close.
const char* const kPageHelpers = R"JS(
window.call = async (cmd, args = {}) => {
  const r = await fetch("ipc://localhost/" + encodeURIComponent(cmd), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
  if (!r.ok) throw await r.text();
  const type = r.headers.get("content-type") || "";
  return type.startsWith("application/json") ? r.json() : new Uint8Array(await r.arrayBuffer());
};
window.callRaw = async (cmd, bytes, headers) => {
  const r = await fetch("ipc://localhost/" + encodeURIComponent(cmd), {
    method: "POST", headers: { "Content-Type": "application/octet-stream", ...headers }, body: bytes });
  if (!r.ok) throw await r.text();
  return r.json();
};
window.report = (name, value = null) => call("report", { name, value });
window.done = () => call("done");
const listeners = {};
let closeHandler = null;
window.listen = (name, fn) => { (listeners[name] = listeners[name] || []).push(fn); };
window.onClose = (fn) => { closeHandler = fn; };
window.__ulvo_shell = {
  event(name, payload) { for (const fn of listeners[name] || []) fn(payload); },
  async closeRequested() { return closeHandler ? await closeHandler() : true; },
};
)JS";

MemoryAssets fixture(const std::string& script, std::map<std::string, std::string> extra) {
  MemoryAssets assets;
  assets.add("/index.html",
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>fixture</title>"
             "<script src=\"/helpers.js\"></script>"
             "<script type=\"module\" src=\"/test.js\"></script></head><body></body></html>");
  assets.add("/helpers.js", kPageHelpers);
  assets.add("/test.js", script);
  // Added last because a test may pass its own "/index.html", which has to win over the one above.
  for (auto& [path, content] : extra) assets.add(path, content);
  return assets;
}

Context fixture_context(const std::string& script, std::map<std::string, std::string> extra) {
  Context c;
  c.product_name = "Essai";
  c.version = "1.2.3-beta.4";
  c.identifier = "fr.essai.fenetre";
  c.window.label = "main";
  c.window.title = "Essai";
  c.csp =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
      "img-src 'self' data: blob:; font-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' ipc: http://ipc.localhost";
  c.assets = std::make_shared<MemoryAssets>(fixture(script, std::move(extra)));
  // "tray/new" is granted although shell_operation has no branch for it, which lets a test reach
  // the unsupported answer; "window/set_size" is left out and shows the refusal.
  c.granted = {"window/set_title", "window/title", "window/is_fullscreen", "window/set_fullscreen",
               "window/destroy", "menu/set_as_app_menu", "menu/set_checked", "app/version",
               "dialog/message", "dialog/open", "dialog/save", "tray/new"};
  return c;
}

GtkMenuItem* find_menu_item(GtkWidget* shell, const std::string& label) {
  GtkMenuItem* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c && !found; c = c->next) {
    GtkMenuItem* item = GTK_MENU_ITEM(c->data);
    const char* text = gtk_menu_item_get_label(item);
    if (text && label == text) found = item;
    else if (GtkWidget* sub = gtk_menu_item_get_submenu(item)) found = find_menu_item(sub, label);
  }
  // The list belongs to the caller but the widgets in it do not, so only the list is freed.
  g_list_free(children);
  return found;
}

Harness::Harness(Context context, Handler commands) : app(std::move(context)) {
  // The lambda stored in app points back to this object, so a Harness must not be copied or moved
  // once built.
  app.on_command([this, commands](App& a, Call&& call, Responder responder) {
    if (call.command == "report") {
      nlohmann::json args = call.args ? *call.args : nlohmann::json::object();
      std::string name = args.value("name", "");
      nlohmann::json value = args.contains("value") ? args["value"] : nlohmann::json();
      // Stored before the callback runs, so the callback already finds this report in the list.
      // The page is answered first too.
      reports.emplace_back(name, value);
      responder.json(nullptr);
      if (on_report_) on_report_(*this, name, value);
      return true;
    }
    if (call.command == "done") {
      finished = true;
      responder.json(nullptr);
      a.exit();
      return true;
    }
    // Returning false marks the command as unknown, and the channel then answers the page with an
    // error.
    return commands ? commands(a, std::move(call), std::move(responder)) : false;
  });
}

bool Harness::run(OnReport on_report, int ceiling_seconds) {
  on_report_ = std::move(on_report);
  if (auto built = app.build(); !built) {
    std::fprintf(stderr, "window not built: %s\n", built.error().c_str());
    return false;
  }
  bool timed_out = false;
  // Lives in this stack frame, so the timeout that points to it must be gone before run returns.
  struct Ceiling {
    App* app;
    bool* timed_out;
  } ceiling{&app, &timed_out};
  guint source = g_timeout_add_seconds(
      static_cast<guint>(ceiling_seconds),
      +[](gpointer data) -> gboolean {
        auto* c = static_cast<Ceiling*>(data);
        *c->timed_out = true;
        c->app->exit();
        return G_SOURCE_REMOVE;
      },
      &ceiling);
  app.run({});
  // A timeout that fired has already removed itself through G_SOURCE_REMOVE, and GLib complains
  // when an unknown source is removed; only a pending one is taken out here.
  if (!timed_out) g_source_remove(source);
  return !timed_out;
}

// Null stands both for a missing report and for a reported null; has() tells them apart.
nlohmann::json Harness::value(const std::string& name) const {
  for (const auto& [n, v] : reports)
    if (n == name) return v;
  return nullptr;
}

bool Harness::has(const std::string& name) const {
  for (const auto& [n, v] : reports)
    if (n == name) return true;
  return false;
}

}  // namespace ulvo::shell::testing
