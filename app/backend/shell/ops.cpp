/*
 * Carries out one request from the page on its window and answers it through the responder. The
 * checks run in a fixed order: the two automation operations while their switch is on, then the
 * context's grants, a refused argument, NUL bytes, and last the chain that picks the operation by
 * name. An argument of the wrong type is treated like a missing one. The dialog branches hand the
 * responder on, so it must not be used after them; the other branches answer before they return.
 * Menu choices made later travel separately, as "shell:menu" events.
 */
#include "app/backend/shell/ops.hpp"

#include <string>

#include "app/backend/shell/app.hpp"
#include "app/backend/shell/dialogs.hpp"
#include "app/backend/shell/menu.hpp"
#include "app/backend/shell/window.hpp"

namespace ulvo::shell {

namespace {

using Json = nlohmann::json;

// The order of the tests matters: indexing a const JSON object with an absent key is undefined in
// nlohmann, and indexing a non-object throws. An empty string is a value here, so callers see it
// as present.
std::optional<std::string> string_arg(const Json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return std::nullopt;
}

// Only a JSON true or false counts: 1 or "true" gives nullopt, which callers must keep apart from
// a present false.
std::optional<bool> bool_arg(const Json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_boolean()) return args[key].get<bool>();
  return std::nullopt;
}

std::string bad_argument(std::string_view op, const char* key) {
  return "opération " + std::string(op) + " : argument « " + key + " » manquant ou invalide";
}

void install_menu(App& app, Window& window, const Json& args, const Responder& responder) {
  if (!args.is_object() || !args.contains("items")) {
    responder.error(bad_argument("menu/set_as_app_menu", "items"));
    return;
  }
  std::string label = window.label();
  // The callback runs long after this call has returned, once for each choice, so `app` has to
  // outlive the menu bar. It must capture neither `args` nor `responder`, whose references are
  // valid only during the call.
  auto built = build_menu_bar(args["items"], window.view(),
                              [&app, label](const std::string& id, std::optional<bool> checked) {
                                Json payload = {{"id", id}};
                                // "checked" is present only for check items, so the page can tell
                                // a plain item, {"id":"save"}, from a check item switched off,
                                // {"id":"marks","checked":false}.
                                if (checked) payload["checked"] = *checked;
                                app.emit("shell:menu", payload);
                              });
  // The window is touched only once the build has succeeded, so a bad tree is answered with its
  // error and the bar already installed stays in use.
  if (!built) {
    responder.error(built.error());
    return;
  }
  window.set_menu_bar(built->bar, built->accels, std::move(built->checks));
  g_object_unref(built->bar);
  responder.json(nullptr);
}

// Texts from the page never carry a NUL byte into the window system's C strings.
bool holds_nul(const Json& value) {
  // The search works because std::string keeps its length: "a\0b" is three characters here, while
  // a C function would see only "a". Numbers, booleans and null fall through to false.
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_array() || value.is_object())
    for (const auto& item : value)
      if (holds_nul(item)) return true;
  return false;
}

// {answers?: [...]}: queues the answers, then answers {asked: the dialogs answered from the
// queue since the last call, pending: answers left}.
void dialog_answers_operation(DialogAnswers& answers, const Json& args,
                              const std::optional<RefusedArgument>& refused, const Responder& responder) {
  if (refused) return responder.error(bad_argument(kDialogAnswersOp, refused->key.c_str()));
  if (args.is_object() && args.contains("answers")) {
    // Answers are added before the reply is made, so `pending` counts them. When adding fails, the
    // early return leaves the list of asked dialogs untaken for the next call.
    if (auto added = answers.add(args["answers"]); !added) return responder.error(added.error());
  }
  responder.json({{"asked", answers.take_asked()}, {"pending", answers.pending()}});
}

// {activate?: [labels from the top menu down]}: activates that item first, then answers
// {menus: the installed bar read from its widgets}.
void menu_automation_operation(Window& window, const Json& args, const std::optional<RefusedArgument>& refused,
                               const Responder& responder) {
  if (refused) return responder.error(bad_argument(kMenuAutomationOp, refused->key.c_str()));
  if (args.is_object() && args.contains("activate")) {
    // Activation comes before the reading below, so the reply shows its effects, such as a check
    // item's new state. A failed activation answers with its error and no description.
    if (auto activated = activate_menu_item(window.menu_bar(), args["activate"]); !activated)
      return responder.error(activated.error());
  }
  responder.json({{"menus", describe_menu_bar(window.menu_bar())}});
}

// {id, enabled}: makes an item of the installed bar sensitive or not, in place.
void set_enabled_operation(Window& window, const Json& args, const Responder& responder) {
  auto id = string_arg(args, "id");
  auto enabled = bool_arg(args, "enabled");
  // With both arguments missing, the error names `id`, since it is tested first.
  if (!id) return responder.error(bad_argument("menu/set_enabled", "id"));
  if (!enabled) return responder.error(bad_argument("menu/set_enabled", "enabled"));
  if (auto set = set_item_enabled(window.menu_bar(), *id, *enabled); !set) return responder.error(set.error());
  responder.json(nullptr);
}

// Copies the page's selection with the web view's own copy command, as the menu bar's
// clipboard item does: the page's script may not write the clipboard outside a gesture of
// the user in the page (a choice in the native menu bar is none), the web view may.
void copy_selection_operation(Window& window, const Responder& responder) {
  // The command returns no result, so the null answer means that the copy was requested, not that
  // anything was selected or copied.
  webkit_web_view_execute_editing_command(window.view(), WEBKIT_EDITING_COMMAND_COPY);
  responder.json(nullptr);
}

}  // namespace

void shell_operation(App& app, Window& window, std::string_view op, const Json& args,
                     const std::optional<RefusedArgument>& refused, Responder responder) {
  const Context& context = app.context();
  // Tests' own operation, there only with the automation switch on.
  if (op == kDialogAnswersOp && window.dialog_answers()) {
    dialog_answers_operation(*window.dialog_answers(), args, refused, responder);
    return;
  }
  if (op == kMenuAutomationOp && window.automation()) {
    menu_automation_operation(window, args, refused, responder);
    return;
  }
  // With the switch off, an automation operation reaches this test like any other name and is
  // refused unless it is granted.
  if (!context.granted.contains(op)) {
    responder.error("opération non autorisée : " + std::string(op));
    return;
  }
  if (refused) {
    responder.error(bad_argument(op, refused->key.c_str()));
    return;
  }
  // This has to stay ahead of the chain, whose branches pass page texts on to GTK, where a NUL
  // would cut them short.
  if (holds_nul(args)) {
    responder.error("opération " + std::string(op) + " : texte invalide (octet nul)");
    return;
  }
  if (op == "window/title") {
    responder.json(window.title());
  } else if (op == "window/set_title") {
    auto title = string_arg(args, "title");
    if (!title) return responder.error(bad_argument(op, "title"));
    window.set_title(*title);
    responder.json(nullptr);
  } else if (op == "window/is_fullscreen") {
    responder.json(window.fullscreen());
  } else if (op == "window/set_fullscreen") {
    auto on = bool_arg(args, "fullscreen");
    if (!on) return responder.error(bad_argument(op, "fullscreen"));
    window.set_fullscreen(*on);
    responder.json(nullptr);
  } else if (op == "window/destroy") {
    responder.json(nullptr);
    // The posted task runs later, when this window may already be gone. It therefore keeps a copy
    // of the label, not the reference, and looks the window up again; if none is found it does
    // nothing.
    std::string label = window.label();
    // After the answer has gone out.
    app.post([&app, label] {
      if (Window* w = app.window(label)) w->destroy();
    });
  } else if (op == "dialog/open") {
    // The responder is moved because a native dialog is answered only when the user closes it. The
    // last argument is null without the automation switch, otherwise the queue of prepared
    // answers.
    open_dialog(window.gtk(), args, std::move(responder), window.dialog_answers());
  } else if (op == "dialog/save") {
    save_dialog(window.gtk(), args, std::move(responder), window.dialog_answers());
  } else if (op == "dialog/message") {
    message_dialog(window.gtk(), args, std::move(responder), window.dialog_answers());
  } else if (op == "menu/set_as_app_menu") {
    install_menu(app, window, args, responder);
  } else if (op == "menu/set_checked") {
    auto id = string_arg(args, "id");
    auto checked = bool_arg(args, "checked");
    if (!id) return responder.error(bad_argument(op, "id"));
    if (!checked) return responder.error(bad_argument(op, "checked"));
    // Only check items are in this map, so the id of a plain item is reported as unknown too.
    auto it = window.check_items().find(*id);
    if (it == window.check_items().end()) return responder.error("élément de menu inconnu : " + *id);
    // Setting the state quietly keeps the page's own update from coming back to it as a
    // "shell:menu" event.
    set_check_quietly(it->second, *checked);
    responder.json(nullptr);
  } else if (op == "menu/set_enabled") {
    set_enabled_operation(window, args, responder);
  } else if (op == "menu/is_checked") {
    auto id = string_arg(args, "id");
    if (!id) return responder.error(bad_argument(op, "id"));
    auto it = window.check_items().find(*id);
    if (it == window.check_items().end()) return responder.error("élément de menu inconnu : " + *id);
    // GTK returns a gboolean, which is an int; without the cast the page would receive 1 or 0 and
    // not true or false.
    responder.json(static_cast<bool>(gtk_check_menu_item_get_active(it->second)));
  } else if (op == "webview/copy") {
    copy_selection_operation(window, responder);
  } else if (op == "app/version") {
    responder.json(context.version);
  } else if (op == "app/name") {
    responder.json(context.product_name);
  } else if (op == "app/identifier") {
    responder.json(context.identifier);
  } else {
    // Reached by a name that is granted but has no branch above, so a new operation needs both its
    // grant and its branch.
    responder.error("opération non prise en charge : " + std::string(op));
  }
}

}  // namespace ulvo::shell
