/*
 * Puts one GTK window around one WebKit view and keeps the page inside its own origin. A close
 * request goes to the page first and to the application when the page cannot answer. Both answers
 * arrive later, so the closing state and the window's label carry the question across the wait.
 * When the web process ends, the same state moves a pending question to the application while the
 * page is loaded again, up to a limit. File drags are taken over from the view and reported as
 * enter, over, leave and drop events. Once the GTK window is destroyed, a flag keeps most methods
 * away from the widgets.
 */
#include "app/backend/shell/window.hpp"

#include <cstring>
#include <iostream>
#include <optional>

#include "app/backend/shell/app.hpp"
#include "app/backend/shell/compositing.hpp"
#include "common/path_text.hpp"

namespace ulvo::shell {

namespace {

// What the page's event receiver and close handler are called through; the event's name
// and payload are arguments of the function, never part of its text.
constexpr const char* kEventScript =
    "const s = window.__ulvo_shell; if (s && typeof s.event === 'function') "
    "s.event(name, JSON.parse(payload));";
// Null when the page has no close handler (not loaded yet, or gone): the window cannot
// leave the decision to it then.
constexpr const char* kCloseScript =
    "const s = window.__ulvo_shell; "
    "if (!s || typeof s.closeRequested !== 'function') return null; "
    "return (await s.closeRequested()) !== false;";

constexpr const char* kGivenUpText =
    "L'affichage s'est arrêté trois fois en une minute : il n'est plus relancé. Vos documents "
    "sont restés ouverts ; fermez la fenêtre pour les enregistrer.";

// What the page's answer to a close request needs to find its window again. It holds the label and
// no Window pointer, because the window can go while the page is still thinking. alive has to be
// locked before app is used.
struct CloseWait {
  App* app;
  std::weak_ptr<int> alive;
  std::string label;
};

bool has_uri_list(GdkDragContext* context) {
  // Atoms are interned, so one name gives one pointer and comparing pointers is enough.
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

}  // namespace

std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    g_autofree gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path) paths.push_back(path_text(path));
  }
  return paths;
}

// The view and window are built here but nothing is shown or loaded yet; load() and
// bring_forward() do that. dialog_answers_ stays null unless the window runs under automation.
Window::Window(App& app, const Context& context, WebKitWebContext* web_context, bool automation)
    : app_(app), label_(context.window.label),
      dialog_answers_(automation ? std::make_unique<DialogAnswers>() : nullptr),
      automation_(automation) {
  const WindowConfig& config = context.window;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  apply_compositing(settings, app.compositing());
  // The web context, the automation flag and the default content security policy can be given only
  // while the view is being constructed, hence g_object_new with properties in place of a plain
  // constructor call and later setters.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "settings", settings, "is-controlled-by-automation",
                                       automation ? TRUE : FALSE,
                                       "default-content-security-policy",
                                       context.csp.c_str(), nullptr));
  // The view holds its own reference to the settings by now, so the one from webkit_settings_new()
  // is given back.
  g_object_unref(settings);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed from the end and expanding, so the menu bar and the notice, packed from the start, take
  // their place above the page.
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);

  // The handlers receive this as a raw pointer, so they must be disconnected before the Window
  // goes unless the widgets went first; the destructor sees to that.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  keys_ = std::make_unique<KeyRouting>(window_, view_);
}

Window::~Window() {
  // The idle callback holds a raw pointer to this Window, so it is removed even when the widgets
  // are already gone.
  if (leave_source_) g_source_remove(leave_source_);
  if (destroyed_) return;
  // Disconnected before the widget is destroyed: otherwise on_destroy would run on a Window that
  // is being torn down and post window_gone for it.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  destroyed_ = true;
  gtk_widget_destroy(GTK_WIDGET(window_));
}

// Remembers the address for reloads after a web process end, and its origin for the navigation and
// close checks, before the load starts and on_decide_policy needs them.
void Window::load(const std::string& uri) {
  page_uri_ = uri;
  // The origin the page is served from: scheme and host of its address.
  auto scheme_end = uri.find("://");
  auto host_end = scheme_end == std::string::npos ? std::string::npos : uri.find('/', scheme_end + 3);
  page_origin_ = host_end == std::string::npos ? uri : uri.substr(0, host_end);
  webkit_web_view_load_uri(view_, uri.c_str());
}

static bool same_origin(const std::string& origin, const char* uri) {
  if (!uri) return false;
  std::size_t n = origin.size();
  return std::strncmp(uri, origin.c_str(), n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

bool Window::shows_own_page() const {
  return !destroyed_ && same_origin(page_origin_, webkit_web_view_get_uri(view_));
}

void Window::set_title(const std::string& title) {
  if (!destroyed_) gtk_window_set_title(window_, title.c_str());
}

std::string Window::title() const {
  const char* t = destroyed_ ? nullptr : gtk_window_get_title(window_);
  // GTK gives null for a window without a title, and a std::string cannot be built from null.
  return t ? t : "";
}

// Decodes the whole image in memory and hands GTK scaled copies. Bad data gives a failure and
// leaves the current icons alone; after the window is destroyed a good image is decoded and
// dropped without an error.
Result<void> Window::set_icon_png(const Bytes& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return fail("image PNG illisible");
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  Result<void> result;
  if (!ok) {
    result = fail(std::string("image PNG illisible : ") + (error ? error->message : ""));
    if (!error) gdk_pixbuf_loader_close(loader, nullptr);
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader); pixbuf && !destroyed_) {
    // The window system takes icons of a few usual sizes; a 1024-pixel image alone is
    // too large a property for it.
    GList* icons = nullptr;
    for (int size : {256, 128, 64, 48, 32, 16}) {
      // Images are not enlarged: one 100 pixels wide gives 64, 48, 32 and 16. The width alone is
      // compared, and each copy is made square.
      if (gdk_pixbuf_get_width(pixbuf) < size) continue;
      icons = g_list_append(icons, gdk_pixbuf_scale_simple(pixbuf, size, size, GDK_INTERP_BILINEAR));
    }
    // An image narrower than 16 pixels is used as it is. The loader owns the pixbuf, so an extra
    // reference is taken for the g_list_free_full below to release.
    if (!icons) icons = g_list_append(icons, g_object_ref(pixbuf));
    gtk_window_set_icon_list(window_, icons);
    g_list_free_full(icons, g_object_unref);
  }
  g_clear_error(&error);
  g_object_unref(loader);
  return result;
}

void Window::set_fullscreen(bool on) {
  if (destroyed_) return;
  // Set ahead of the window manager's reply so that the menu bar changes at once; on_window_state
  // later corrects it to the state the window really has.
  fullscreen_ = on;
  show_menu_bar_unless_fullscreen();
  if (on)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
}

// GTK activates the accelerators of menu items that can be seen only, so a hidden bar also
// keeps its shortcuts from acting under a full-screen page.
void Window::show_menu_bar_unless_fullscreen() {
  if (menu_bar_) gtk_widget_set_visible(menu_bar_, !fullscreen_);
}

void Window::bring_forward() {
  if (destroyed_) return;
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

// Goes through the delete-event, so on_delete puts the question to the page or the application.
// destroy() skips that question.
void Window::request_close() {
  if (!destroyed_) gtk_window_close(window_);
}

void Window::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Replaces the menu as a whole; a null bar or null accels leaves the window without one. The
// window takes over the caller's reference to accels and gives it back at the next replacement.
void Window::set_menu_bar(GtkWidget* bar, GtkAccelGroup* accels,
                          std::map<std::string, GtkCheckMenuItem*> check_items) {
  // The old map points at items of the old bar, so it is replaced before that bar is destroyed.
  check_items_ = std::move(check_items);
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  if (accels_) {
    gtk_window_remove_accel_group(window_, accels_);
    g_object_unref(accels_);
  }
  menu_bar_ = bar;
  accels_ = accels;
  if (accels_) gtk_window_add_accel_group(window_, accels_);
  if (menu_bar_) {
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    // First place, even when the given-up notice is already in the box.
    gtk_box_reorder_child(GTK_BOX(box_), menu_bar_, 0);
    gtk_widget_show_all(menu_bar_);
    // gtk_widget_show_all has just made the bar visible, which must be undone when the window is
    // full screen.
    show_menu_bar_unless_fullscreen();
  }
}

// Sends without waiting for a result. The payload must be JSON text, since the script parses it,
// and both strings must be UTF-8 for GVariant. An event sent while there is no web process is
// dropped, not queued.
void Window::send_event(const std::string& name, const std::string& payload) {
  if (destroyed_ || web_process_gone_) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  // The arguments are a floating variant that the call takes over, so nothing is released here.
  // The null callback means a script error goes unnoticed on this side.
  webkit_web_view_call_async_javascript_function(view_, kEventScript, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

// Each path returns TRUE, which stops GTK from destroying the window itself; it goes later through
// destroy() if the answer allows it.
gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // The application is already deciding. This request is not even noted for later, unlike one made
  // while the page is being asked.
  if (self->closing_ == Closing::without_page) return TRUE;
  if (self->closing_ == Closing::page) {
    // Asked again while the page answers: ask once more if it refuses.
    self->close_again_ = true;
    return TRUE;
  }
  if (self->web_process_gone_ || !self->shows_own_page()) {
    self->close_without_page();
    return TRUE;
  }
  // Set before the call, so that a second request made during the wait takes the branch above and
  // does not start a second question.
  self->closing_ = Closing::page;
  auto* wait = new CloseWait{&self->app_, self->app_.alive(), self->label_};
  webkit_web_view_call_async_javascript_function(
      self->view_, kCloseScript, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* wait = static_cast<CloseWait*>(data);
        // The lock comes first because app may be used only while alive still holds. A window that
        // has gone is not found under its label and its answer is discarded.
        Window* window = wait->alive.lock() ? wait->app->window(wait->label) : nullptr;
        if (window)
          window->close_answered(view, result);
        else
          g_object_unref(webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, nullptr));
        delete wait;
      },
      wait);
  return TRUE;
}

// Sorts the page's reply into three cases: yes destroys the window, no keeps it, and no usable
// reply passes the question to the application.
void Window::close_answered(GObject* view, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Stays empty when the script failed or returned null. A handler that returns undefined counts
  // as yes, because the script compares with "!== false".
  std::optional<bool> close;
  if (value) {
    if (jsc_value_is_boolean(value)) close = jsc_value_to_boolean(value);
    g_object_unref(value);
  }
  g_clear_error(&error);
  // The page ended while it was asked: the decision was already taken without it.
  if (closing_ != Closing::page) return;
  // Reset before acting on the answer: the repeated request below comes back to on_delete, which
  // would otherwise find the question still open and merely note the request again.
  closing_ = Closing::none;
  // close_again_ is left as it is here, so a repeated request made during the page's turn still
  // counts if the application refuses.
  if (!close) {
    close_without_page();
  } else if (*close) {
    destroy();
  } else if (close_again_) {
    close_again_ = false;
    request_close();
  }
}

// The application decides (it knows which documents hold unsaved changes); until it has,
// further close requests are ignored. One made while the page was still asked is asked
// once more after a refusal, as the page would be.
void Window::close_without_page() {
  closing_ = Closing::without_page;
  App* app = &app_;
  std::weak_ptr<int> alive = app_.alive();
  std::string label = label_;
  // The callback captures the label and not this, so an answer that comes after the window has
  // gone finds nothing and does no harm to freed memory.
  app_.decide_pageless_close(*this, [app, alive, label](bool close) {
    Window* window = alive.lock() ? app->window(label) : nullptr;
    if (!window) return;
    window->closing_ = Closing::none;
    if (close) {
      window->destroy();
    } else if (window->close_again_) {
      window->close_again_ = false;
      window->request_close();
    }
  });
}

void Window::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // From here on the widget pointers must not be used, and this flag is what the other methods
  // test.
  self->destroyed_ = true;
  std::string label = self->label_;
  App* app = &self->app_;
  // Posted with a copy of the label, so the call needs nothing from this Window and is not made
  // directly from inside GTK's destroy signal.
  app->post([app, label] { app->window_gone(label); });
}

gboolean Window::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Other state changes, such as minimising, leave the flag alone. This also catches a full-screen
  // change made by the window manager and not through set_fullscreen.
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    self->show_menu_bar_unless_fullscreen();
  }
  return FALSE;
}

void Window::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer data) {
  auto* self = static_cast<Window*>(data);
  self->web_process_gone_ = true;
  // A close the page was asked about is decided without it.
  bool asked = self->closing_ == Closing::page;
  // Leaving the page state makes close_answered ignore a late reply from the ended process. The
  // question then goes to the application even if the page is being loaded again.
  if (asked) self->closing_ = Closing::none;
  self->after_web_process_end(reason);
  if (asked) self->close_without_page();
}

// An end that nobody asked for: the page is loaded again in a new web process (the engines
// still hold the documents, and the page asks for them), unless that keeps happening.
void Window::after_web_process_end(WebKitWebProcessTerminationReason reason) {
  // An end requested through the API is not followed by a reload; web_process_gone_ stays true, so
  // later close requests go to the application.
  if (destroyed_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "mémoire épuisée" : "arrêt brutal";
  // On a refusal web_process_gone_ also stays true: events are dropped and the window can still be
  // closed through the application.
  if (!reloads_.reload_after_end(ReloadLimit::Clock::now())) {
    std::cerr << "UlvoOffice : l'affichage s'est arrêté (" << why
              << ") trois fois en une minute ; la page n'est plus rechargée" << std::endl;
    show_given_up_notice();
    return;
  }
  std::cerr << "UlvoOffice : l'affichage s'est arrêté (" << why << ") ; la page est rechargée" << std::endl;
  restart_notice_ = true;
  // Events go to the view again from here. Until the new page has set its close handler, the close
  // script returns null and the application decides.
  web_process_gone_ = false;
  // Loads the address given to load(), not the one the view last showed.
  webkit_web_view_load_uri(view_, page_uri_.c_str());
}

void Window::show_given_up_notice() {
  // One notice per window, however often this is reached.
  if (given_up_) return;
  given_up_ = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(given_up_), GTK_MESSAGE_ERROR);
  GtkWidget* label = gtk_label_new(kGivenUpText);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(given_up_))), label);
  gtk_box_pack_start(GTK_BOX(box_), given_up_, FALSE, FALSE, 0);
  // Directly under the menu bar when there is one, else at the top. A bar set later takes place 0
  // and pushes the notice down to 1.
  gtk_box_reorder_child(GTK_BOX(box_), given_up_, menu_bar_ ? 1 : 0);
  gtk_widget_show_all(given_up_);
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<Window*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      // Navigation is allowed within the page's own origin alone; a link to another host, or
      // "about:blank", is ignored and the current page stays.
      if (same_origin(self->page_origin_, webkit_uri_request_get_uri(request)))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is ever downloaded: a response the view cannot show is dropped.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // FALSE leaves a response the view can show to WebKit's default handling.
      return FALSE;
    default:
      return FALSE;
  }
}

// Returning null tells WebKit that no new view is made for the page's request.
GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean Window::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  // TRUE marks the request as handled, so WebKit's default handler does not answer it too.
  return TRUE;
}

// Reached when the page calls window.close(): the page has decided, so neither its close handler
// nor the application is asked.
void Window::on_view_close(WebKitWebView*, gpointer data) { static_cast<Window*>(data)->destroy(); }

void Window::send_drag(const char* type, const std::vector<std::string>& paths, int x, int y) {
  // A motion at 10, 20 gives {"type":"over","paths":[],"position":{"x":10,"y":20}}. Paths are
  // filled for enter and drop.
  nlohmann::json payload = {{"type", type}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
  app_.emit("shell:drag-drop", payload);
}

gboolean Window::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                guint time, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // FALSE leaves drags without files, such as selected text, to the view's own handling.
  if (!has_uri_list(context)) return FALSE;
  // Motion after a leave means the drag is still over the view, so the pending leave is cancelled.
  if (self->leave_source_) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  if (!self->drag_inside_) {
    self->drag_inside_ = true;
    self->drag_dropping_ = false;
    self->drag_paths_.clear();
    // The first motion just asks for the file list; "enter" is sent by on_drag_data when the list
    // arrives. Later motions send "over" at once.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else {
    self->send_drag("over", {}, x, y);
  }
  // A handler that returns TRUE must give the drag source a status, or the source does not learn
  // that a drop is accepted here.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean Window::on_leave_idle(gpointer data) {
  auto* self = static_cast<Window*>(data);
  // Cleared first: the source ends with this call, and a kept id would later be passed to
  // g_source_remove after it had gone.
  self->leave_source_ = 0;
  // No leave is sent when a drop has begun, nor when its data has already arrived and cleared
  // drag_inside_.
  if (self->drag_inside_ && !self->drag_dropping_) {
    self->drag_inside_ = false;
    self->send_drag("leave", {}, 0, 0);
  }
  return G_SOURCE_REMOVE;
}

void Window::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (!has_uri_list(context)) return;
  // Keeps the view's own drag handler from running as well.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave just before a drop: wait for the loop to tell one from the other.
  if (!self->leave_source_) self->leave_source_ = g_idle_add(on_leave_idle, self);
}

gboolean Window::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                              gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (!has_uri_list(context)) return FALSE;
  // Set before the data is requested, because on_drag_data reads this flag to tell a drop from an
  // enter.
  self->drag_dropping_ = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void Window::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                          GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (!has_uri_list(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  // Null when the selection holds no URIs; the lists then stay empty and the event is still sent.
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  auto paths = paths_from_uris(uris);
  if (self->drag_dropping_) {
    // Both flags are cleared before the event goes out, so the next motion starts a new drag with
    // its own enter.
    self->drag_inside_ = false;
    self->drag_dropping_ = false;
    // Ends the drag for its source, which a drop must do even when it fails. Success means at
    // least one local path was found; the FALSE after it says the source must not delete its
    // files.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    self->send_drag("drop", paths, x, y);
  } else {
    self->drag_paths_ = paths;
    self->send_drag("enter", paths, x, y);
  }
}

}  // namespace ulvo::shell
