#include "app/backend/shell/keys.hpp"

#include <algorithm>

namespace ulvo::shell {

namespace {

constexpr const char* kWorld = "ulvo-keys";
constexpr const char* kHandler = "keyRoute";

// Runs in its own script world at the start of every page: the page cannot see it, and it
// sees the page's focus events. It reports each change of how keys go for the focused
// element: "dialog" inside an element that has the keyboard, "field" in a text field, "menu"
// anywhere else (the document's key area included). The web view raises no focus event when
// the focused element leaves the page, so removals are watched too: the focus is then the
// body's.
constexpr const char* kFocusScript = R"JS((() => {
  const TEXT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number"]);
  const isTextField = (el) => {
    if (el.localName === "textarea") return true;
    if (el.localName === "input") return TEXT_TYPES.has((el.getAttribute("type") || "text").toLowerCase());
    return el.isContentEditable === true;
  };
  const routeOf = (el) => {
    if (!el || el.nodeType !== 1) return "menu";
    if (el.closest('[data-keyboard="dialog"]')) return "dialog";
    if (el.classList.contains("ime")) return "menu";
    return isTextField(el) ? "field" : "menu";
  };
  let focused = null;
  let route = "menu";
  const tell = (el) => {
    focused = el;
    const now = routeOf(el);
    if (now === route) return;
    route = now;
    window.webkit.messageHandlers.keyRoute.postMessage(now);
  };
  document.addEventListener("focusin", (e) => tell(e.target), true);
  document.addEventListener("focusout", (e) => tell(e.relatedTarget), true);
  new MutationObserver(() => {
    if (focused && !focused.isConnected) tell(document.activeElement);
  }).observe(document, { childList: true, subtree: true });
})();)JS";

}  // namespace

KeyRouting::KeyRouting(GtkWindow* window, WebKitWebView* view)
    : window_(GTK_WINDOW(g_object_ref(window))),
      view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))) {
  g_signal_connect(content_, "script-message-received::keyRoute", G_CALLBACK(on_focus_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_, kHandler, kWorld);
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kFocusScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
}

KeyRouting::~KeyRouting() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
  g_object_unref(view_);
  g_object_unref(window_);
}

KeyRouting::Key KeyRouting::key_of(const GdkEventKey* event) {
  return {event->type, event->time, event->keyval, event->state, event->hardware_keycode};
}

std::optional<KeyRouting::Route> KeyRouting::take_returned(const Key& key) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& w) { return w.first == key; });
  if (it == waiting_.end()) return std::nullopt;
  Route route = it->second;
  waiting_.erase(it);
  return route;
}

bool KeyRouting::after_the_page(GdkEventKey* event) {
  return gtk_window_activate_key(window_, event) || gtk_bindings_activate_event(G_OBJECT(window_), event);
}

gboolean KeyRouting::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<KeyRouting*>(data);
  if (auto sent_on = self->take_returned(key_of(event))) {
    // The page left the key alone. The web view expects this second pass to reach it (it
    // hands the key to its parents then); the accelerators come after it, not before, and
    // not at all for a key of a dialog that has the keyboard.
    if (!gtk_window_propagate_key_event(self->window_, event) && *sent_on == Route::page_first)
      self->after_the_page(event);
    return TRUE;
  }
  Route route = self->route_;
  if (route == Route::accelerators_first || gtk_window_get_focus(self->window_) != GTK_WIDGET(self->view_))
    return FALSE;  // GTK's own order: accelerators first
  self->waiting_.emplace_back(key_of(event), route);
  if (self->waiting_.size() > kMaxWaiting) self->waiting_.pop_front();
  if (!gtk_window_propagate_key_event(self->window_, event)) {
    // The web view passed the key straight on: it will not come back.
    self->take_returned(key_of(event));
    if (route == Route::page_first) self->after_the_page(event);
  }
  return TRUE;
}

void KeyRouting::on_focus_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  Route route = Route::accelerators_first;
  if (jsc_value_is_string(value)) {
    g_autofree gchar* text = jsc_value_to_string(value);
    if (g_strcmp0(text, "field") == 0) route = Route::page_first;
    if (g_strcmp0(text, "dialog") == 0) route = Route::page_only;
  }
  static_cast<KeyRouting*>(data)->route_ = route;
}

void KeyRouting::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<KeyRouting*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->route_ = Route::accelerators_first;
    self->waiting_.clear();
  }
}

}  // namespace ulvo::shell
