#include "app/backend/shell/keys.hpp"

#include <algorithm>

namespace ulvo::shell {

namespace {

constexpr const char* kWorld = "ulvo-keys";
constexpr const char* kHandler = "textFieldFocus";

// Runs in its own script world at the start of every page: the page cannot see it, and it
// sees the page's focus events. It reports each change of "a text field has the focus".
constexpr const char* kFocusScript = R"JS((() => {
  const TEXT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number"]);
  const isTextField = (el) => {
    if (!el || el.nodeType !== 1 || el.classList.contains("ime")) return false;
    if (el.localName === "textarea") return true;
    if (el.localName === "input") return TEXT_TYPES.has((el.getAttribute("type") || "text").toLowerCase());
    return el.isContentEditable === true;
  };
  let focused = false;
  const tell = (el) => {
    const now = isTextField(el);
    if (now === focused) return;
    focused = now;
    window.webkit.messageHandlers.textFieldFocus.postMessage(now);
  };
  document.addEventListener("focusin", (e) => tell(e.target), true);
  document.addEventListener("focusout", (e) => tell(e.relatedTarget), true);
})();)JS";

}  // namespace

KeyRouting::KeyRouting(GtkWindow* window, WebKitWebView* view)
    : window_(GTK_WINDOW(g_object_ref(window))),
      view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))) {
  g_signal_connect(content_, "script-message-received::textFieldFocus", G_CALLBACK(on_focus_message), this);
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

bool KeyRouting::take_returned(const Key& key) {
  auto it = std::find(waiting_.begin(), waiting_.end(), key);
  if (it == waiting_.end()) return false;
  waiting_.erase(it);
  return true;
}

bool KeyRouting::after_the_page(GdkEventKey* event) {
  return gtk_window_activate_key(window_, event) || gtk_bindings_activate_event(G_OBJECT(window_), event);
}

gboolean KeyRouting::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<KeyRouting*>(data);
  if (self->take_returned(key_of(event))) {
    // The page left the key alone. The web view expects this second pass to reach it (it
    // hands the key to its parents then); the accelerators come after it, not before.
    if (!gtk_window_propagate_key_event(self->window_, event)) self->after_the_page(event);
    return TRUE;
  }
  if (!self->text_field_ || gtk_window_get_focus(self->window_) != GTK_WIDGET(self->view_))
    return FALSE;  // GTK's own order: accelerators first
  self->waiting_.push_back(key_of(event));
  if (self->waiting_.size() > kMaxWaiting) self->waiting_.pop_front();
  if (!gtk_window_propagate_key_event(self->window_, event)) {
    // The web view passed the key straight on: it will not come back.
    self->take_returned(key_of(event));
    self->after_the_page(event);
  }
  return TRUE;
}

void KeyRouting::on_focus_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  static_cast<KeyRouting*>(data)->text_field_ = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
}

void KeyRouting::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<KeyRouting*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->text_field_ = false;
    self->waiting_.clear();
  }
}

}  // namespace ulvo::shell
