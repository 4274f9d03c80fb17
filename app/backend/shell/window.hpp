#pragma once
// One application window: a GtkWindow holding a box with the native menu bar (when the page
// installed one) above the web view that shows the embedded page.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/backend/shell/call.hpp"
#include "app/backend/shell/context.hpp"
#include "app/backend/shell/dialogs.hpp"
#include "app/backend/shell/keys.hpp"
#include "app/backend/shell/reload_limit.hpp"
#include "common/result.hpp"

namespace ulvo::shell {

class App;

class Window {
 public:
  Window(App& app, const Context& context, WebKitWebContext* web_context, bool automation);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Loads the page: the embedded one, or the development server's in builds made for it.
  void load(const std::string& uri);
  // True while the view shows a page of the origin the page is served from.
  bool shows_own_page() const;
  const std::string& page_origin() const { return page_origin_; }

  void set_title(const std::string& title);
  std::string title() const;
  // The window icon from PNG bytes.
  Result<void> set_icon_png(const Bytes& png);
  bool fullscreen() const { return fullscreen_; }
  // Full screen on or off; the menu bar is hidden while the window is full screen, and its
  // accelerators with it, and shown again after.
  void set_fullscreen(bool on);
  // Unminimises, shows and focuses the window.
  void bring_forward();
  // Asks as the window manager's close button does: the page may refuse. A page that
  // cannot answer (its web process ended, or it has no close handler) leaves the decision
  // to the application (App::on_pageless_close).
  void request_close();
  void destroy();

  // Replaces the menu bar (nullptr removes it); the old bar and its accelerators are freed.
  void set_menu_bar(GtkWidget* bar, GtkAccelGroup* accels,
                    std::map<std::string, GtkCheckMenuItem*> check_items);
  // Check items of the installed bar, by the page's item id.
  std::map<std::string, GtkCheckMenuItem*>& check_items() { return check_items_; }
  GtkWidget* menu_bar() const { return menu_bar_; }

  // The test answers of the native dialogs: only with the automation switch on, else none.
  DialogAnswers* dialog_answers() const { return dialog_answers_.get(); }
  // The automation switch (ULVO_AUTOMATION) was on when the window was made.
  bool automation() const { return automation_; }

  // Hands `name` and the JSON text `payload` to the page's event receiver.
  void send_event(const std::string& name, const std::string& payload);

  // True once after the page was loaded again because its web process had ended
  // unexpectedly: the page then tells the user. (After the third end within a minute the
  // page is not loaded again; the window says so itself.)
  bool take_restart_notice() { return std::exchange(restart_notice_, false); }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer self);
  static gboolean on_leave_idle(gpointer self);
  void close_answered(GObject* view, GAsyncResult* result);
  void close_without_page();
  void after_web_process_end(WebKitWebProcessTerminationReason reason);
  void show_given_up_notice();
  void show_menu_bar_unless_fullscreen();
  void send_drag(const char* type, const std::vector<std::string>& paths, int x, int y);

  friend class App;
  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accels_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string page_uri_;
  std::string page_origin_;
  std::map<std::string, GtkCheckMenuItem*> check_items_;
  bool fullscreen_ = false;
  bool web_process_gone_ = false;
  // Who is deciding a close request: the page, or the application without it.
  enum class Closing { none, page, without_page };
  Closing closing_ = Closing::none;
  bool close_again_ = false;
  ReloadLimit reloads_;
  bool restart_notice_ = false;
  GtkWidget* given_up_ = nullptr;
  bool destroyed_ = false;
  // Drag and drop of files.
  bool drag_inside_ = false;
  bool drag_dropping_ = false;
  guint leave_source_ = 0;
  std::vector<std::string> drag_paths_;
  std::unique_ptr<DialogAnswers> dialog_answers_;
  bool automation_ = false;
  std::unique_ptr<KeyRouting> keys_;
};

// Paths of the file URIs of a uri-list, as the texts that carry them (path_text; other
// URIs are left out).
std::vector<std::string> paths_from_uris(const std::vector<std::string>& uris);

}  // namespace ulvo::shell
