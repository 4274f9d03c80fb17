#pragma once
// Who gets a key first: the window's menu accelerators or the page.
//
// GTK runs a window's accelerators before the focused widget sees a key, so a key bound in
// the menu bar runs its menu item and never reaches the page. That is right for the
// document, but not for the page's own text fields (name box, formula bar, find and page
// fields, dialogs), where Ctrl+Home, Ctrl+End, Ctrl+A, Ctrl+Z and the arrows edit the field.
// So while a text field of the page has the focus, a key goes to the web view first. The web
// view answers keys asynchronously: a key the page leaves unhandled comes back to the window
// a second time (the web view emits it again), and only then do the accelerators run. A key
// thus runs a menu item at most once, and not at all when the field took it.
//
// While the focus is inside an element of the page marked `data-keyboard="dialog"` (an
// engine dialog, whatever draws it), that dialog has the keyboard: every key goes to the
// page alone, and one it leaves unhandled runs no accelerator either. F5 or Ctrl+S then never
// act on the document under the dialog.
//
// Which element has the focus is watched by a small script in a script world of its own,
// out of the page's reach, that reports how keys go for the focused element. The document's
// hidden key area (class "ime") is the document, not a text field: its keys keep the
// accelerators first.
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ulvo::shell {

class KeyRouting {
 public:
  KeyRouting(GtkWindow* window, WebKitWebView* view);
  ~KeyRouting();
  KeyRouting(const KeyRouting&) = delete;
  KeyRouting& operator=(const KeyRouting&) = delete;

  // How a key pressed now goes, as the page last reported its focus.
  enum class Route {
    accelerators_first,  // GTK's own order: the document, a button, nothing focused
    page_first,          // a text field: the page, then the accelerators for a key it leaves
    page_only,           // a dialog that has the keyboard: the page alone
  };
  Route route() const { return route_; }

 private:
  struct Key {
    GdkEventType type;
    guint32 time;
    guint keyval;
    guint state;
    guint16 keycode;
    bool operator==(const Key&) const = default;
  };
  static Key key_of(const GdkEventKey* event);

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_focus_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // The window's own handling after the web view: accelerators, then the window's bindings.
  bool after_the_page(GdkEventKey* event);
  // Removes `key` from the keys waiting to come back and gives the route it was sent on;
  // none when it was not there.
  std::optional<Route> take_returned(const Key& key);

  GtkWindow* window_;
  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  Route route_ = Route::accelerators_first;
  // Keys handed to the web view first, with the route each was sent on, until they come back
  // unhandled. A key the page handles never comes back, so the list is kept short.
  std::deque<std::pair<Key, Route>> waiting_;
  static constexpr std::size_t kMaxWaiting = 16;
};

}  // namespace ulvo::shell
