/*
 * Builds the application context out of the header's constants and the resources linked into the
 * program, and hands out window icons from the same store. The context is only filled in once the
 * front end's page has been found, so a program built without its interface fails at start-up with
 * a message instead of opening an empty window. The granted operations are plain "group/operation"
 * strings, built once and copied into the context beside the content security policy.
 */
#include "app/backend/app/manifest.hpp"

#include <gio/gio.h>

namespace ulvo::app {

namespace {
constexpr const char* kUiPrefix = "/fr/pelmora/office/ui";
// Ends with a slash because kind_icon() appends the file name directly; the interface prefix has
// none, as the page is looked up as "/index.html".
constexpr const char* kIconPrefix = "/fr/pelmora/office/icons/";
}  // namespace

// The set is built on the first call, which C++ makes thread-safe, and lives until the program
// ends, so the returned reference stays valid. std::less<> lets a string_view be looked up without
// building a string.
const std::set<std::string, std::less<>>& granted_operations() {
  static const std::set<std::string, std::less<>> granted = [] {
    std::set<std::string, std::less<>> out;
    // Joins group and operation: "window" with "title" becomes "window/title". The same operation
    // name in two groups, such as "set_title" under window and tray, therefore stays two separate
    // grants.
    auto add = [&](std::string_view group, std::initializer_list<std::string_view> ops) {
      for (auto op : ops) out.insert(std::string(group) + "/" + std::string(op));
    };
    add("window", {"title", "theme", "inner_position", "outer_position", "inner_size", "outer_size",
                   "scale_factor", "is_focused", "is_fullscreen", "is_maximized", "is_minimized",
                   "is_visible", "is_resizable", "is_decorated", "is_closable", "is_enabled",
                   "is_maximizable", "is_minimizable", "is_always_on_top", "available_monitors",
                   "current_monitor", "primary_monitor", "monitor_from_point", "cursor_position",
                   "all_windows", "activity_name", "scene_identifier", "set_title", "set_fullscreen",
                   "destroy", "toggle_maximize"});
    add("webview", {"all_webviews", "webview_position", "webview_size", "toggle_devtools", "copy"});
    add("dialog", {"message", "open", "save"});
    add("event", {"emit", "emit_to", "listen", "unlisten"});
    add("menu", {"new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "get",
                 "items", "popup", "text", "set_text", "is_enabled", "set_enabled", "is_checked",
                 "set_checked", "set_icon", "set_accelerator", "set_as_app_menu", "set_as_window_menu",
                 "set_as_windows_menu_for_mac", "set_as_help_menu_for_mac"});
    add("path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                 "is_absolute"});
    add("app", {"name", "version", "identifier", "bundle_type", "shell_version",
                "supports_multiple_windows", "register_listener", "remove_listener"});
    add("image", {"new", "from_bytes", "from_path", "rgba", "size"});
    add("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
                 "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                 "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
    add("resources", {"close"});
    return out;
  }();
  return granted;
}

Result<shell::Context> generated_context() {
  auto assets = std::make_shared<shell::ResourceAssets>(kUiPrefix);
  if (GBytes* page = assets->find("/index.html"))
    g_bytes_unref(page);
  else
    return fail("le programme ne contient pas l'interface (index.html)");
  shell::Context c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  // start-up also uses this value as the name of the data folder, so changing it makes the program
  // look for its data elsewhere.
  c.identifier = std::string(kIdentifier);
  c.package_name = "ulvooffice";
  c.package_description = "UlvoOffice — suite bureautique de l'écosystème Pelmora";
  // setup_window() finds the window by this same constant; with another label it would set neither
  // title nor icon.
  c.window.label = std::string(kMainWindow);
  c.window.page = "index.html";
  c.window.title = std::string(kProductName);
  c.window.width = 1280;
  c.window.height = 820;
  c.window.min_width = 800;
  c.window.min_height = 520;
  c.csp = std::string(kContentSecurityPolicy);
  c.assets = std::move(assets);
  c.granted = granted_operations();
#ifdef ULVO_DEV_SERVER_URL
  c.dev_url = ULVO_DEV_SERVER_URL;
#endif
  return c;
}

Result<shell::Bytes> kind_icon(apps::AppKind kind) {
  std::string path = std::string(kIconPrefix) + std::string(apps::kind_name(kind)) + ".png";
  // No GError is requested: a null result is the sole sign of failure, and the message carries the
  // path instead.
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return fail("icône introuvable : " + path);
  gsize size = 0;
  auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  // The pointer belongs to `bytes`, so the content is copied before the reference is dropped.
  shell::Bytes out(data, data + size);
  g_bytes_unref(bytes);
  return out;
}

}  // namespace ulvo::app
