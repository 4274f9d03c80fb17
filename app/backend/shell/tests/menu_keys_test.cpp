// The menu bar's accelerators against the page's keys, and the tests' reading of the
// installed bar, in a real window under the test display. Keys are made as the window
// system's key events and handed to GTK, as WebDriver's key actions are.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/backend/shell/menu.hpp"
#include "harness.hpp"

namespace ulvo::shell::testing {
namespace {

using nlohmann::json;

// Presses and releases one key on the window of `widget`.
void press(GtkWidget* widget, guint keyval, GdkModifierType mods = GdkModifierType(0)) {
  // The time is static so that it keeps rising across calls and tests, as real key events do. It
  // starts above zero because zero means "current time" to GDK.
  static guint32 clock = 1000;
  // The widget must be realized, since it has no GdkWindow before that.
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDisplay* display = gdk_window_get_display(window);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // The event owns its reference to the window and gdk_event_free drops it, hence the extra ref.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = ++clock;
    // The modifier is only a state bit on both events: no Ctrl key is itself pressed, so the page
    // records no separate "Control" key.
    event->key.state = mods;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // A key value alone does not say which physical key was struck. The first keymap entry
    // supplies the hardware code and group that key handling translates from; a value absent from
    // the keymap leaves both at zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // A new event has no device, so it is given the seat's keyboard, as a real key event would
    // have.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // GTK's handlers have run when this returns, but the page lives in another process and sees
    // the key later. That is why the tests wait for a typed letter.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// The signal fires whether the item was chosen by accelerator or by click. `count` must outlive
// the item, so the tests declare their counters before the harness, which is then destroyed first.
// The unary plus turns the lambda into the plain function pointer that G_CALLBACK can cast.
void count_activations(GtkMenuItem* item, int* count) {
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer n) { ++*static_cast<int*>(n); }), count);
}

// The page: a text field, the document's hidden key area and a button; each reports the
// keys that reach it. "Début" is bound to Ctrl+Home, a text field's own key.
const char* const kKeysPage = R"JS(
  document.body.innerHTML = '<input id="field" value="abcdef"><textarea class="ime" id="doc"></textarea>' +
    '<button id="button">Bouton</button>';
  const keys = [];
  for (const el of document.querySelectorAll("input, textarea, button"))
    el.addEventListener("keydown", (e) => keys.push(el.id + ":" + (e.ctrlKey ? "Ctrl+" : "") + e.key));
  await call("shell/menu/set_as_app_menu", { items: [{ type: "submenu", text: "Fichier", items: [
    { type: "item", id: "save", text: "Enregistrer", accelerator: "CmdOrCtrl+S" },
    { type: "item", id: "first", text: "Début", accelerator: "CmdOrCtrl+Home" } ] }] });
  const field = document.getElementById("field");
  const doc = document.getElementById("doc");
  const typed = (el, text) => new Promise((resolve) => {
    const look = () => { if (el.value.includes(text)) { el.removeEventListener("input", look); resolve(); } };
    el.addEventListener("input", look);
  });
  const taken = (el) => ({ keys: keys.splice(0), value: el.value, caret: el.selectionStart });

  await report("hidden from the page", typeof window.webkit?.messageHandlers?.textFieldFocus);
  field.focus();
  field.setSelectionRange(3, 3);
  let next = typed(field, "x");
  await report("field");
  await next;
  await report("field typed", taken(field));

  doc.focus();
  next = typed(doc, "y");
  await report("document");
  await next;
  await report("document typed", taken(doc));

  document.getElementById("button").focus();
  await report("button");
  field.focus();
  field.setSelectionRange(1, 1);
  next = typed(field, "z");
  await report("field again");
  await next;
  await report("field again typed", taken(field));
  await done();
)JS";

// Page and test take turns: the page sets the focus, starts listening for a letter and reports a
// phase; the handler presses that phase's keys; the page reports again once the letter has
// arrived. If a key is lost the page waits on, and run() returns false at its ceiling.
TEST(KeyRouting, TextFieldsKeepTheirKeysAndAMenuKeyRunsItsItemOnce) {
  const GdkModifierType ctrl = GDK_CONTROL_MASK;
  int saves = 0, firsts = 0;
  json counts = json::object();
  Harness h(fixture_context(kKeysPage));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    Window* w = harness.window();
    GtkWidget* view = GTK_WIDGET(w->view());
    // Stores what ran since the last note and resets both counters, so each phase is counted by
    // itself.
    auto note = [&](const char* phase) {
      counts[phase] = {{"saves", saves}, {"firsts", firsts}};
      saves = firsts = 0;
    };
    if (name == "field") {
      // The handlers are connected in the first phase only: the same bar serves the whole test,
      // and connecting again would count each activation twice.
      count_activations(find_menu_item(w->menu_bar(), "Enregistrer"), &saves);
      count_activations(find_menu_item(w->menu_bar(), "Début"), &firsts);
      gtk_widget_grab_focus(view);
      // Ctrl+Home is the field's; Ctrl+S and Ctrl+Q are not, and only Ctrl+S is bound.
      press(view, GDK_KEY_Home, ctrl);
      press(view, GDK_KEY_s, ctrl);
      press(view, GDK_KEY_q, ctrl);
      // The plain letter goes last because the page waits for it, so the keys before it have had
      // their turn. The caret starts at 3 in "abcdef"; Ctrl+Home moves it to 0 and x gives
      // "xabcdef" with the caret at 1. Had the menu taken Ctrl+Home, the result would be
      // "abcxdef".
      press(view, GDK_KEY_x);
    } else if (name == "field typed") {
      note("field");
    } else if (name == "document") {
      press(view, GDK_KEY_Home, ctrl);
      press(view, GDK_KEY_s, ctrl);
      press(view, GDK_KEY_y);
    } else if (name == "document typed") {
      note("document");
    } else if (name == "button") {
      // Not a text field: the accelerator first, as in the document.
      press(view, GDK_KEY_Home, ctrl);
    } else if (name == "field again") {
      // The button phase types no letter, so its count is taken here, when the page's next report
      // arrives, and before this phase presses anything.
      note("button");
      // The key after a key that came back unhandled reaches the page again.
      press(view, GDK_KEY_q, ctrl);
      press(view, GDK_KEY_z);
    } else if (name == "field again typed") {
      note("field again");
    }
  }));
  EXPECT_EQ(h.value("hidden from the page"), "undefined");
  // In the text field: the caret went to the start, Ctrl+S reached the page and then ran the
  // menu item once, Ctrl+Q came back and ran nothing.
  EXPECT_EQ(h.value("field typed"),
            json({{"keys", {"field:Ctrl+Home", "field:Ctrl+s", "field:Ctrl+q", "field:x"}},
                  {"value", "xabcdef"},
                  {"caret", 1}}));
  // Exactly one save matters: 0 would mean the key was lost after the page left it, 2 that the
  // menu ran it both before and after the page.
  EXPECT_EQ(counts["field"], json({{"saves", 1}, {"firsts", 0}}));
  // In the document's key area the accelerators come first and the page never sees them.
  EXPECT_EQ(h.value("document typed"), json({{"keys", {"doc:y"}}, {"value", "y"}, {"caret", 1}}));
  // The same two keys as in the field now run both items, and "doc:y" alone shows that the page
  // received neither.
  EXPECT_EQ(counts["document"], json({{"saves", 1}, {"firsts", 1}}));
  // Only Ctrl+Home was pressed on the button, so `saves` stays at 0.
  EXPECT_EQ(counts["button"], json({{"saves", 0}, {"firsts", 1}}));
  // The field still holds "xabcdef" with the caret put at 1, so z gives "xzabcdef" and caret 2.
  // The key list was last emptied before the button phase, so a Ctrl+Home that had reached the
  // button would be listed here as well.
  EXPECT_EQ(h.value("field again typed"),
            json({{"keys", {"field:Ctrl+q", "field:z"}}, {"value", "xzabcdef"}, {"caret", 2}}));
  EXPECT_EQ(counts["field again"], json({{"saves", 0}, {"firsts", 0}}));
}

// An engine dialog over the document: its key area is marked as having the keyboard. Like
// the dialog host, it takes the keys it maps (F5, Ctrl+S) and leaves others (Ctrl+Q).
const char* const kDialogPage = R"JS(
  const make = (tag, attrs) => Object.assign(document.createElement(tag), attrs);
  const box = make("div", { id: "box" });
  box.setAttribute("role", "dialog");
  box.dataset.keyboard = "dialog";
  box.append(make("textarea", { className: "ime", id: "dialog" }), make("input", { id: "field" }));
  document.body.replaceChildren(make("textarea", { className: "ime", id: "doc" }), box);
  const keys = [];
  for (const el of document.querySelectorAll("textarea, input"))
    el.addEventListener("keydown", (e) => {
      keys.push(el.id + ":" + (e.ctrlKey ? "Ctrl+" : "") + e.key);
      if (el.id === "dialog" && (e.key === "F5" || e.key === "s")) e.preventDefault();
    });
  await call("shell/menu/set_as_app_menu", { items: [{ type: "submenu", text: "Fichier", items: [
    { type: "item", id: "save", text: "Enregistrer", accelerator: "CmdOrCtrl+S" },
    { type: "item", id: "show", text: "Diaporama", accelerator: "F5" },
    { type: "item", id: "quit", text: "Quitter", accelerator: "CmdOrCtrl+Q" } ] }] });
  const typed = (el, text) => new Promise((resolve) => {
    const look = () => { if (el.value.includes(text)) { el.removeEventListener("input", look); resolve(); } };
    el.addEventListener("input", look);
  });
  const dialog = document.getElementById("dialog");
  const field = document.getElementById("field");

  dialog.focus();
  let next = typed(dialog, "d");
  await report("dialog");
  await next;
  await report("dialog typed", keys.splice(0));

  // A text field inside the dialog: still the dialog's keyboard.
  field.focus();
  next = typed(field, "f");
  await report("dialog field");
  await next;
  await report("dialog field typed", keys.splice(0));

  // The dialog goes while its key area has the focus (the web view tells no focus change):
  // the keys are the document's again.
  dialog.focus();
  document.getElementById("box").remove();
  await new Promise((resolve) => setTimeout(resolve, 0));
  await report("dialog gone");
  document.getElementById("doc").focus();
  await report("document");
  await done();
)JS";

// The phases differ in who has the keyboard: the dialog's key area, a text field inside the
// dialog, nobody just after the dialog is removed, and then the document. The first two must run
// no item although all three accelerators are bound.
TEST(KeyRouting, ADialogThatHasTheKeyboardTakesEveryKeyAndRunsNoMenuItem) {
  const GdkModifierType ctrl = GDK_CONTROL_MASK;
  std::map<std::string, int> runs;
  json counts = json::object();
  Harness h(fixture_context(kDialogPage));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    Window* w = harness.window();
    GtkWidget* view = GTK_WIDGET(w->view());
    auto note = [&](const char* phase) {
      counts[phase] = runs;
      // The counts are zeroed in place. Clearing the map would free the integers that the signal
      // handlers point to.
      for (auto& [item, n] : runs) n = 0;
    };
    if (name == "dialog") {
      for (const char* item : {"Enregistrer", "Diaporama", "Quitter"}) {
        // The entry is created before its address is taken, and a std::map keeps that address
        // valid while further items are inserted. It also makes an item that never ran appear in
        // the counts as 0.
        runs[item] = 0;
        count_activations(find_menu_item(w->menu_bar(), item), &runs[item]);
      }
      gtk_widget_grab_focus(view);
      // F5 and Ctrl+S are taken by the dialog; Ctrl+Q comes back unhandled and runs nothing.
      press(view, GDK_KEY_F5);
      press(view, GDK_KEY_s, ctrl);
      press(view, GDK_KEY_q, ctrl);
      // The page waits for this d before it reports, so the three keys above have been through the
      // dialog by then.
      press(view, GDK_KEY_d);
    } else if (name == "dialog typed") {
      note("dialog");
    } else if (name == "dialog field") {
      // The page's listener prevents the default only for the key area, so in this field both keys
      // come back unhandled. That they still run nothing shows that the dialog's mark decides, not
      // whether the page used the key.
      press(view, GDK_KEY_s, ctrl);
      press(view, GDK_KEY_F5);
      press(view, GDK_KEY_f);
    } else if (name == "dialog field typed") {
      note("dialog field");
    } else if (name == "dialog gone") {
      press(view, GDK_KEY_F5);
      // Noted right after the press, with no wait for the page, so the accelerator has to run
      // inside press() itself. Sending the key to the page first would leave 0 here.
      note("dialog gone");
    } else if (name == "document") {
      press(view, GDK_KEY_s, ctrl);
      press(view, GDK_KEY_F5);
      // As in the phase before, both items must have run by the time press() returns.
      note("document");
    }
  }));
  EXPECT_EQ(h.value("dialog typed"), json({"dialog:F5", "dialog:Ctrl+s", "dialog:Ctrl+q", "dialog:d"}));
  EXPECT_EQ(counts["dialog"], json({{"Diaporama", 0}, {"Enregistrer", 0}, {"Quitter", 0}}));
  EXPECT_EQ(h.value("dialog field typed"), json({"field:Ctrl+s", "field:F5", "field:f"}));
  EXPECT_EQ(counts["dialog field"], json({{"Diaporama", 0}, {"Enregistrer", 0}, {"Quitter", 0}}));
  // F5 runs its item again although focus changes told nothing of the dialog's removal; a stale
  // dialog state would give 0.
  EXPECT_EQ(counts["dialog gone"], json({{"Diaporama", 1}, {"Enregistrer", 0}, {"Quitter", 0}}));
  // Quitter stays at 0 because Ctrl+Q is not pressed in this phase.
  EXPECT_EQ(counts["document"], json({{"Diaporama", 1}, {"Enregistrer", 1}, {"Quitter", 0}}));
}

// The reading, the refused activations and the one that succeeds happen in a single report, and
// their results are kept for comparison after the run. The page listens before it installs the
// menu, and the event of "deep" is what ends the run.
TEST(MenuAutomation, ReadsTheBarFromItsWidgetsAndActivatesOneItem) {
  const std::string script = R"JS(
    listen("shell:menu", async (p) => { await report("menu", p); if (p.id === "deep") await done(); });
    await call("shell/menu/set_as_app_menu", { items: [
      { type: "submenu", text: "UlvoWriter", items: [
        { type: "predefined", item: "hide", text: "Masquer UlvoWriter" },
        { type: "predefined", item: "hideOthers", text: "Masquer les autres" },
        { type: "predefined", item: "quit", text: "Quitter UlvoWriter" } ] },
      { type: "submenu", text: "Fichier", items: [
        { type: "item", id: "saveAs", text: "Enregistrer sous…", accelerator: "CmdOrCtrl+Shift+S" },
        { type: "predefined", item: "separator" },
        { type: "check", id: "marks", text: "Marques", checked: true },
        { type: "item", id: "show", text: "Diaporama", accelerator: "Shift+F5" },
        { type: "submenu", text: "Plus", items: [{ type: "item", id: "deep", text: "Profond" }] } ] } ] });
    await report("installed");
  )JS";
  json menus;
  std::vector<std::string> failures;
  Harness h(fixture_context(script));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    // The page's "menu" report comes through this handler too; without the return it would start
    // the activations over again.
    if (name != "installed") return;
    GtkWidget* bar = harness.window()->menu_bar();
    // Read before any activation, so the expected tree is the bar as installed.
    menus = describe_menu_bar(bar);
    // One path for each refusal: an unknown label, a submenu as the target, a disabled item, an
    // empty list, a value that is no list, and a list with a number in it.
    for (const char* path : {R"(["Fichier", "Rien"])", R"(["Fichier", "Plus"])", R"(["UlvoWriter", "Masquer les autres"])",
                             R"([])", R"("Fichier")", R"(["Fichier", 3])"}) {
      auto result = activate_menu_item(bar, json::parse(path));
      // An activation that wrongly succeeds is recorded as "activé", so it shows up in the
      // comparison at its own position.
      failures.push_back(result ? "activé" : result.error());
    }
    // A failed ASSERT leaves only this lambda. The page would then get no "deep" event, and the
    // run would last until its ceiling.
    ASSERT_TRUE(activate_menu_item(bar, json::array({"Fichier", "Plus", "Profond"})));
  }));
  // `accel` is JSON so that nullptr can stand for an item without a bound key.
  auto item = [](const char* text, json accel, bool enabled = true) {
    return json({{"type", "item"}, {"text", text}, {"accelerator", accel}, {"enabled", enabled}});
  };
  // The description comes from the widgets: ids are absent, predefined items read as plain items,
  // and "CmdOrCtrl+Shift+S" appears under GTK's name with a small s. "Masquer les autres" is the
  // one disabled item, which the third path above relies on.
  EXPECT_EQ(menus, json::array({
                       {{"type", "submenu"},
                        {"text", "UlvoWriter"},
                        {"items", {item("Masquer UlvoWriter", nullptr), item("Masquer les autres", nullptr, false),
                                   item("Quitter UlvoWriter", nullptr)}}},
                       {{"type", "submenu"},
                        {"text", "Fichier"},
                        {"items",
                         {item("Enregistrer sous…", "<Primary><Shift>s"),
                          {{"type", "separator"}},
                          {{"type", "check"}, {"text", "Marques"}, {"accelerator", nullptr}, {"enabled", true}, {"checked", true}},
                          item("Diaporama", "<Shift>F5"),
                          {{"type", "submenu"}, {"text", "Plus"}, {"items", {item("Profond", nullptr)}}}}}},
                   }));
  // The texts follow the order of the paths; the last three are all malformed paths and share one
  // message.
  EXPECT_EQ(failures, (std::vector<std::string>{"élément de menu introuvable : Fichier › Rien",
                                                "« Fichier › Plus » est un sous-menu",
                                                "« UlvoWriter › Masquer les autres » est désactivé",
                                                "chemin de menu invalide", "chemin de menu invalide",
                                                "chemin de menu invalide"}));
  std::vector<json> chosen;
  for (const auto& [name, value] : h.reports)
    if (name == "menu") chosen.push_back(value);
  // A single event proves that the six refused paths activated nothing. It has no "checked"
  // because "deep" is a plain item.
  EXPECT_EQ(chosen, std::vector<json>{json({{"id", "deep"}})});
  // A window without a bar reads as an empty list, not as null or an error.
  EXPECT_EQ(describe_menu_bar(nullptr), json::array());
}

TEST(MenuAutomation, ExistsOnlyWithTheAutomationSwitch) {
  const std::string script = R"JS(
    try { await call("shell/automation/menu", {}); await report("answered"); }
    catch (e) { await report("refused", String(e)); }
    await done();
  )JS";
  Harness h(fixture_context(script));
  // No handler is needed, since the page calls done() whether its call was answered or refused.
  ASSERT_TRUE(h.run());
  // The text is that of the ordinary grants check: with the switch off, the operation is refused
  // just as an unknown name would be.
  EXPECT_EQ(h.value("refused"), "opération non autorisée : automation/menu");
  EXPECT_FALSE(h.has("answered"));
}

}  // namespace
}  // namespace ulvo::shell::testing
