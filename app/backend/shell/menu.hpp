#pragma once
// The native menu bar built from the tree the page sends:
//   [{"type":"submenu","text":"Fichier","items":[...]}, ...]
// with items {"type":"item"|"check","id","text","accelerator"?,"enabled"?,"checked"?},
// {"type":"submenu","text","items"} and {"type":"predefined","item":"separator"|"cut"|
// "copy"|"paste"|"hide"|"hideOthers"|"quit","text"?}. Accelerators use the
// "CmdOrCtrl+Shift+S" syntax.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "common/result.hpp"

namespace ulvo::shell {

struct Accelerator {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  bool operator==(const Accelerator&) const = default;
};

// None when the text is not an accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

struct MenuBar {
  GtkWidget* bar = nullptr;  // floating until packed
  GtkAccelGroup* accels = nullptr;
  std::map<std::string, GtkCheckMenuItem*> checks;
};

// `activated` receives the id of a chosen item (and the new state of a check item).
using MenuActivation = std::function<void(const std::string& id, std::optional<bool> checked)>;

Result<MenuBar> build_menu_bar(const nlohmann::json& menus, WebKitWebView* view,
                               MenuActivation activated);

// Sets a check item without running its action.
void set_check_quietly(GtkCheckMenuItem* item, bool checked);

// Makes the item built for `id` sensitive or not, in place: a command the document cannot run
// now shows greyed and its accelerator does nothing. Fails with a French text when the bar
// holds no such item.
Result<void> set_item_enabled(GtkWidget* bar, std::string_view id, bool enabled);

// For tests: the installed bar as GTK holds it, read from its widgets. Each node is
// {"type":"submenu","text","items"}, {"type":"separator"} or {"type":"item"|"check","text",
// "accelerator": GTK's name of the bound key ("<Primary><Shift>s") or null, "enabled",
// "checked" (check items)}. An empty list without a bar.
nlohmann::json describe_menu_bar(GtkWidget* bar);

// For tests: activates the item reached by the labels of `path` (top menu first), as a
// click on it would. Fails with a French text when no such item exists.
Result<void> activate_menu_item(GtkWidget* bar, const nlohmann::json& path);

}  // namespace ulvo::shell
