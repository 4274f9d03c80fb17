/*
 * Turns a JSON description into a GTK menu bar and then works on the built widgets: ticking,
 * enabling, describing and activating items. Builder walks the description recursively, collecting
 * the accelerator group, the check items by id and the first error. Application items carry their
 * id and their signal handler's id as widget data, which is how the later functions find and
 * silence them. A click, an accelerator or activate_menu_item() all arrive as the item's
 * "activate" signal, which calls the shared callback with the id or, for predefined items, acts on
 * the web view or its window.
 */
#include "app/backend/shell/menu.hpp"

#include <array>
#include <memory>
#include <vector>

#include "common/text.hpp"

namespace ulvo::shell {

namespace {

// Keys of the widget data left by Builder::item(): the first holds the "activate" handler's id,
// the second a copy of the item's id. Submenu entries and predefined items carry neither.
constexpr const char* kHandlerKey = "ulvo-activate-handler";
constexpr const char* kIdKey = "ulvo-item-id";

// Gives the keyval for the last part of an accelerator, whatever its letter case, or nothing for
// an unknown name.
std::optional<guint> key_of(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string lower = ascii_lower(name);
  // Counts characters, not bytes, so "é" is taken as one key although it is two bytes long. The
  // letter is lowered because Shift travels in the modifiers: "S" and "s" give the same keyval.
  if (g_utf8_strlen(name.data(), static_cast<gssize>(name.size())) == 1) {
    gunichar c = g_utf8_get_char(name.data());
    return gdk_unicode_to_keyval(g_unichar_tolower(c));
  }
  static constexpr std::array<std::pair<std::string_view, guint>, 22> kNamed{{
      {"plus", GDK_KEY_plus},          {"minus", GDK_KEY_minus},
      {"space", GDK_KEY_space},        {"tab", GDK_KEY_Tab},
      {"enter", GDK_KEY_Return},       {"return", GDK_KEY_Return},
      {"escape", GDK_KEY_Escape},      {"esc", GDK_KEY_Escape},
      {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete},
      {"insert", GDK_KEY_Insert},      {"home", GDK_KEY_Home},
      {"end", GDK_KEY_End},            {"pageup", GDK_KEY_Page_Up},
      {"pagedown", GDK_KEY_Page_Down}, {"up", GDK_KEY_Up},
      {"down", GDK_KEY_Down},          {"left", GDK_KEY_Left},
      {"right", GDK_KEY_Right},        {"arrowup", GDK_KEY_Up},
      {"arrowdown", GDK_KEY_Down},     {"equal", GDK_KEY_equal},
  }};
  for (const auto& [n, key] : kNamed)
    if (n == lower) return key;
  // Function keys rely on GDK numbering F1 and those after it consecutively: "f12" gives n = 12
  // and GDK_KEY_F1 + 11. "f0" and "f25" are out of range. A lone "f" was already handled as a
  // single character.
  if (lower.size() >= 2 && lower[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < lower.size(); ++i) {
      if (lower[i] < '0' || lower[i] > '9') return std::nullopt;
      n = n * 10 + (lower[i] - '0');
    }
    if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
  }
  return std::nullopt;
}

// Signal data of one application item. The callback is shared by the items of a bar and lives as
// long as the last of them; free_item_action() deletes this when the handler's closure goes away.
struct ItemAction {
  std::string id;
  std::shared_ptr<MenuActivation> activated;
};

void item_activated(GtkMenuItem* item, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  std::optional<bool> checked;
  // GTK flips a check item before running connected handlers, so this is the new state. For a
  // plain item the optional stays empty, which tells the two kinds apart for the callback.
  if (GTK_IS_CHECK_MENU_ITEM(item)) checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  (*action->activated)(action->id, checked);
}

void free_item_action(gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }

// The command name is one of WebKit's string constants, stored on the item as a plain pointer; it
// needs no freeing.
void run_editing_command(GtkMenuItem* item, gpointer view) {
  auto* cmd = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "ulvo-editing-command"));
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), cmd);
}

// The window is looked up when the item is used, so the view need not be in a window while the
// menu is built. For a view without a parent, GTK returns the view itself, hence the type check.
GtkWindow* window_of(gpointer view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The application items of a macOS-style menu: hide is the window's minimising, quit its
// close request (which the page may refuse); hiding the other programs is the window
// manager's business here, so that item is shown disabled.
void hide_window(GtkMenuItem*, gpointer view) {
  if (GtkWindow* w = window_of(view)) gtk_window_iconify(w);
}

void close_window(GtkMenuItem*, gpointer view) {
  if (GtkWindow* w = window_of(view)) gtk_window_close(w);
}

// State of one build. The view is held as a plain pointer, here and in the signals of predefined
// items, so it must outlive the menu. The pointers in checks are borrowed from the bar's widgets
// and are valid as long as those are.
struct Builder {
  WebKitWebView* view;
  std::shared_ptr<MenuActivation> activated;
  GtkAccelGroup* accels;
  std::map<std::string, GtkCheckMenuItem*> checks;
  std::string error;

  // Builds one node and, for a submenu, everything below it. Null means failure, with the reason
  // already in error, so callers pass the null up without adding a text of their own.
  GtkWidget* item(const nlohmann::json& node) {
    if (!node.is_object()) return fail_with("élément de menu invalide");
    std::string type = node.value("type", "");
    std::string text = node.contains("text") && node["text"].is_string() ? node["text"].get<std::string>() : "";
    if (type == "submenu") {
      GtkWidget* menu = gtk_menu_new();
      // A submenu with no "items" key is built empty; one whose "items" is not a list is an error.
      const auto& items = node.contains("items") ? node["items"] : nlohmann::json::array();
      if (!items.is_array()) return fail_with("sous-menu sans liste d'éléments");
      for (const auto& child : items) {
        GtkWidget* w = item(child);
        if (!w) {
          g_object_ref_sink(menu);
          g_object_unref(menu);
          return nullptr;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
      }
      GtkWidget* entry = gtk_menu_item_new_with_label(text.c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), menu);
      return entry;
    }
    if (type == "predefined") return predefined(node.value("item", ""), text);
    if (type == "item" || type == "check") {
      if (!node.contains("id") || !node["id"].is_string()) return fail_with("élément de menu sans identifiant");
      std::string id = node["id"].get<std::string>();
      bool check = type == "check";
      GtkWidget* entry = check ? gtk_check_menu_item_new_with_label(text.c_str())
                               : gtk_menu_item_new_with_label(text.c_str());
      if (check) {
        bool on = node.contains("checked") && node["checked"].is_boolean() && node["checked"].get<bool>();
        // Set before the "activate" handler is connected: changing the state of a check item emits
        // that signal, and the callback would otherwise run during the build.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), on);
        checks[id] = GTK_CHECK_MENU_ITEM(entry);
      }
      if (node.contains("enabled") && node["enabled"].is_boolean())
        gtk_widget_set_sensitive(entry, node["enabled"].get<bool>());
      if (node.contains("accelerator") && node["accelerator"].is_string()) {
        // An accelerator that cannot be parsed is not an error: the item is built without a key.
        auto accel = parse_accelerator(node["accelerator"].get<std::string>());
        if (accel)
          gtk_widget_add_accelerator(entry, "activate", accels, accel->key, accel->mods, GTK_ACCEL_VISIBLE);
      }
      g_object_set_data_full(G_OBJECT(entry), kIdKey, g_strdup(id.c_str()), g_free);
      auto* closure = new ItemAction{id, activated};
      gulong handler = g_signal_connect_data(entry, "activate", G_CALLBACK(item_activated), closure,
                                             free_item_action, G_CONNECT_DEFAULT);
      // Kept so that set_check_quietly() can block this very handler.
      g_object_set_data(G_OBJECT(entry), kHandlerKey, GSIZE_TO_POINTER(handler));
      return entry;
    }
    return fail_with("type d'élément de menu inconnu : " + type);
  }

  // Items whose action is built in and which do not reach the activation callback. An empty text
  // gets a French default label. Having no id, they cannot be found by set_item_enabled().
  GtkWidget* predefined(const std::string& which, const std::string& text) {
    if (which == "separator") return gtk_separator_menu_item_new();
    if (which == "hide") return window_item(text.empty() ? "Masquer" : text, G_CALLBACK(hide_window));
    if (which == "quit") return window_item(text.empty() ? "Quitter" : text, G_CALLBACK(close_window));
    if (which == "hideOthers") {
      GtkWidget* entry = gtk_menu_item_new_with_label(text.empty() ? "Masquer les autres" : text.c_str());
      gtk_widget_set_sensitive(entry, FALSE);
      return entry;
    }
    const char* command = nullptr;
    const char* fallback = nullptr;
    if (which == "cut") command = WEBKIT_EDITING_COMMAND_CUT, fallback = "Couper";
    if (which == "copy") command = WEBKIT_EDITING_COMMAND_COPY, fallback = "Copier";
    if (which == "paste") command = WEBKIT_EDITING_COMMAND_PASTE, fallback = "Coller";
    if (!command) return fail_with("élément prédéfini non pris en charge : " + which);
    GtkWidget* entry = gtk_menu_item_new_with_label(text.empty() ? fallback : text.c_str());
    g_object_set_data(G_OBJECT(entry), "ulvo-editing-command", const_cast<char*>(command));
    g_signal_connect(entry, "activate", G_CALLBACK(run_editing_command), view);
    return entry;
  }

  // The action gets the view, not the window, as its signal data and finds the window through
  // window_of().
  GtkWidget* window_item(const std::string& text, GCallback action) {
    GtkWidget* entry = gtk_menu_item_new_with_label(text.c_str());
    g_signal_connect(entry, "activate", action, view);
    return entry;
  }

  // Keeps the first error, and returns null so that a builder method can record and fail in one
  // statement.
  GtkWidget* fail_with(std::string text) {
    if (error.empty()) error = std::move(text);
    return nullptr;
  }
};

}  // namespace

// Splits the text at "+", reads every part but the last as a modifier and the last as the key.
// "Ctrl+Shift+F5" gives the Control and Shift masks with GDK_KEY_F5. One unknown modifier refuses
// the whole text.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound is inclusive so that "Ctrl+" yields an empty last part, which key_of() refuses, and
  // does not pass for a key named "Ctrl".
  while (start <= text.size()) {
    auto plus = text.find('+', start);
    // For "Ctrl++" the first pass takes "Ctrl" and moves start to 5; the "+" found there is the
    // last character, so it becomes the key.
    if (plus == start && plus + 1 == text.size()) {  // a final "+" is the key itself
      parts.push_back(text.substr(plus));
      break;
    }
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  if (parts.empty()) return std::nullopt;
  Accelerator accel;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = ascii_lower(parts[i]);
    if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control")
      accel.mods = GdkModifierType(accel.mods | GDK_CONTROL_MASK);
    else if (m == "shift")
      accel.mods = GdkModifierType(accel.mods | GDK_SHIFT_MASK);
    else if (m == "alt" || m == "option")
      accel.mods = GdkModifierType(accel.mods | GDK_MOD1_MASK);
    else if (m == "super" || m == "cmd" || m == "command" || m == "meta")
      accel.mods = GdkModifierType(accel.mods | GDK_SUPER_MASK);
    else
      return std::nullopt;
  }
  auto key = key_of(parts.back());
  if (!key) return std::nullopt;
  accel.key = *key;
  return accel;
}

// On success the returned MenuBar carries one reference to the bar and one to the accelerator
// group. On failure both are released here and the first error is returned.
Result<MenuBar> build_menu_bar(const nlohmann::json& menus, WebKitWebView* view,
                               MenuActivation activated) {
  if (!menus.is_array()) return fail("barre de menus invalide");
  Builder b{view, std::make_shared<MenuActivation>(std::move(activated)), gtk_accel_group_new(), {}, {}};
  GtkWidget* bar = gtk_menu_bar_new();
  // A new widget is floating; sinking it gives this function a real reference, which it can drop
  // on failure or hand over on success.
  g_object_ref_sink(bar);
  for (const auto& top : menus) {
    GtkWidget* w = b.item(top);
    if (!w) {
      g_object_unref(bar);
      g_object_unref(b.accels);
      return fail(b.error);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), w);
  }
  return MenuBar{bar, b.accels, std::move(b.checks)};
}

// Setting a different state makes GTK emit "activate", which would report the change as if the
// user had made it, so the handler is blocked meanwhile. An item without a stored handler id, 0
// here, is set directly.
void set_check_quietly(GtkCheckMenuItem* item, bool checked) {
  gulong handler = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kHandlerKey));
  if (handler) g_signal_handler_block(item, handler);
  gtk_check_menu_item_set_active(item, checked);
  if (handler) g_signal_handler_unblock(item, handler);
}

namespace {

// The item built for `id` in a menu shell or its submenus, or null.
GtkWidget* item_with_id(GtkWidget* shell, std::string_view id) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* found = nullptr;
  // Searches depth first in menu order and stops at the first match.
  for (GList* c = children; c && !found; c = c->next) {
    auto* child = GTK_WIDGET(c->data);
    if (!GTK_IS_MENU_ITEM(child)) continue;
    auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(child), kIdKey));
    if (own && id == own)
      found = child;
    else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child)))
      found = item_with_id(sub, id);
  }
  // Frees the list alone; the widgets in it belong to the menu.
  g_list_free(children);
  return found;
}

}  // namespace

// A null bar is answered like an unknown id, with an error.
Result<void> set_item_enabled(GtkWidget* bar, std::string_view id, bool enabled) {
  GtkWidget* item = bar ? item_with_id(bar, id) : nullptr;
  if (!item) return fail("élément de menu inconnu : " + std::string(id));
  gtk_widget_set_sensitive(item, enabled);
  return {};
}

}  // namespace ulvo::shell

namespace ulvo::shell {

namespace {

// Copies the children into a vector so that callers can leave their loops early without a GList to
// free. The pointers are borrowed from the shell.
std::vector<GtkWidget*> children_of(GtkWidget* shell) {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c; c = c->next) out.push_back(GTK_WIDGET(c->data));
  g_list_free(children);
  return out;
}

// The key bound to the item's "activate" in an accelerator group, as GTK names it.
nlohmann::json accelerator_of(GtkWidget* item) {
  // Stays null when the item has no key, and is reported that way in the description.
  nlohmann::json name;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* c = closures; c && name.is_null(); c = c->next) {
    auto* closure = static_cast<GClosure*>(c->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    if (!group) continue;
    // Compares closures by address, since the group is shared by all the bar's items and the key
    // wanted is this item's own.
    GtkAccelKey* key = gtk_accel_group_find(
        group, [](GtkAccelKey*, GClosure* found, gpointer wanted) -> gboolean { return found == wanted; },
        closure);
    if (key && key->accel_key) {
      // GTK writes modifiers in angle brackets, a form that parse_accelerator() does not read
      // back.
      g_autofree gchar* text = gtk_accelerator_name(key->accel_key, key->accel_mods);
      name = text;
    }
  }
  g_list_free(closures);
  return name;
}

// Reads the live widgets, not the JSON they were built from, so ticks and enabled states are the
// current ones. Predefined items other than separators appear as plain items.
nlohmann::json describe_shell(GtkWidget* shell) {
  nlohmann::json out = nlohmann::json::array();
  for (GtkWidget* child : children_of(shell)) {
    // Tested first because a separator is a GtkMenuItem too and would otherwise be described as an
    // item.
    if (GTK_IS_SEPARATOR_MENU_ITEM(child)) {
      out.push_back({{"type", "separator"}});
      continue;
    }
    if (!GTK_IS_MENU_ITEM(child)) continue;
    GtkMenuItem* item = GTK_MENU_ITEM(child);
    const char* label = gtk_menu_item_get_label(item);
    nlohmann::json node = {{"text", label ? label : ""}};
    if (GtkWidget* sub = gtk_menu_item_get_submenu(item)) {
      node["type"] = "submenu";
      node["items"] = describe_shell(sub);
    } else {
      bool check = GTK_IS_CHECK_MENU_ITEM(child);
      node["type"] = check ? "check" : "item";
      node["accelerator"] = accelerator_of(child);
      // The item's own flag, without regard to its parents; activate_menu_item() tests the
      // effective state.
      node["enabled"] = static_cast<bool>(gtk_widget_get_sensitive(child));
      if (check) node["checked"] = static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(child)));
    }
    out.push_back(std::move(node));
  }
  return out;
}

}  // namespace

nlohmann::json describe_menu_bar(GtkWidget* bar) {
  return bar ? describe_shell(bar) : nlohmann::json::array();
}

// Follows a path of exact labels, such as ["Fichier", "Enregistrer"], one menu level per step,
// taking the first child whose label matches. The last step must be an enabled item without a
// submenu.
Result<void> activate_menu_item(GtkWidget* bar, const nlohmann::json& path) {
  if (!path.is_array() || path.empty()) return fail("chemin de menu invalide");
  std::string shown;
  GtkWidget* shell = bar;
  GtkWidget* found = nullptr;
  for (const auto& step : path) {
    if (!step.is_string()) return fail("chemin de menu invalide");
    const auto& label = step.get_ref<const std::string&>();
    shown += (shown.empty() ? "" : " › ") + label;
    // Cleared at each step so that a label missing at this level is not mistaken for the match of
    // the level above.
    found = nullptr;
    if (shell)
      for (GtkWidget* child : children_of(shell)) {
        const char* text = GTK_IS_MENU_ITEM(child) ? gtk_menu_item_get_label(GTK_MENU_ITEM(child)) : nullptr;
        if (text && label == text) {
          found = child;
          break;
        }
      }
    if (!found) return fail("élément de menu introuvable : " + shown);
    // Null once an item without a submenu is reached. A further step then finds nothing and fails,
    // while a path that ends with a non-null shell has stopped on a submenu.
    shell = gtk_menu_item_get_submenu(GTK_MENU_ITEM(found));
  }
  if (shell) return fail("« " + shown + " » est un sous-menu");
  if (!gtk_widget_is_sensitive(found)) return fail("« " + shown + " » est désactivé");
  // Emits the same "activate" signal as a click, so a check item is toggled and its callback runs.
  gtk_menu_item_activate(GTK_MENU_ITEM(found));
  return {};
}

}  // namespace ulvo::shell
