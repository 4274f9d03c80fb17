// The shell's window, command channel and events, against a real web view under the test
// display, with fixture pages served from memory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "app/backend/shell/dialogs.hpp"
#include "app/backend/shell/menu.hpp"
#include "harness.hpp"

namespace ulvo::shell::testing {
namespace {

using nlohmann::json;

// The script makes its calls one after another and reports each result under a name; the
// expectations read those reports back once the run is over.
TEST(Channel, AnswersJsonRawBytesAndErrors) {
  const std::string script = R"JS(
    const echoed = await call("echo", { n: 5, text: "été", list: [1, 2] });
    await report("echo", echoed);
    const path = encodeURIComponent("/tmp/Mes documents/été.pdf");
    const raw = await callRaw("raw", new Uint8Array([0, 1, 2, 255]), { "x-path": path });
    await report("raw", raw);
    // A tile, nothing, and a body longer than the reads answered in one turn of the loop.
    for (const size of [262144, 0, 1000003]) {
      const bytes = await call("bytes", { size });
      let sum = 0;
      for (let i = 0; i < bytes.length; i++) sum = (sum + bytes[i] * (i % 7 + 1)) % 1000003;
      await report("bytes" + size, { length: bytes.length, sum, isBytes: bytes instanceof Uint8Array });
    }
    try { await call("fails", {}); await report("fails", "résolu"); }
    catch (e) { await report("fails", e); }
    try { await call("nope", {}); } catch (e) { await report("unknown", e); }
    await done();
  )JS";
  // The remainder by 251 gives a period that no power-of-two chunk size divides, so a chunk lost,
  // repeated or moved changes the content. The first bytes are 7, 38 and 69.
  auto pattern = [](std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * 31 + 7) % 251);
    return out;
  };
  // Must stay the same formula as the loop in the script, since the two results are compared. The
  // weight from 1 to 7 makes the order of bytes matter, which a plain sum would miss: for the
  // three bytes 7, 38 and 69 it gives 7 + 76 + 207 = 290. The remainder keeps the running sum
  // small enough to be exact as a JavaScript number.
  auto sum_of = [](const Bytes& bytes) {
    long long sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) sum = (sum + bytes[i] * static_cast<long long>(i % 7 + 1)) % 1000003;
    return sum;
  };

  // The handler's return value says whether it took the call. When it returns false, the page's
  // promise is rejected with the unknown command error expected at the end of the test.
  Harness h(fixture_context(script), [&](App&, Call&& call, Responder r) {
    if (call.command == "echo") {
      r.json(*call.args);
    } else if (call.command == "raw") {
      // The header is handed back just as it arrived, still percent-encoded; decoding it is left
      // to whoever uses the path. The body comes back as a list of numbers, so the bytes 0 and 255
      // can be compared exactly.
      r.json({{"raw", call.raw()}, {"path", call.headers["x-path"]}, {"body", call.body}});
    } else if (call.command == "bytes") {
      // The default is a size_t so that the value is read as one; a call without a size would get
      // an empty body.
      r.bytes(pattern(call.args->value("size", std::size_t{0})));
    } else if (call.command == "fails") {
      // Accents and guillemets check that error text keeps its UTF-8 on the way to the page.
      r.error("échec voulu : « fichier »");
    } else {
      return false;
    }
    return true;
  });
  // Fatal on failure, because the values below exist only if the script got as far as reporting
  // them.
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.value("echo"), json({{"n", 5}, {"text", "été"}, {"list", {1, 2}}}));
  EXPECT_EQ(h.value("raw"), json({{"raw", true},
                                  {"path", "%2Ftmp%2FMes%20documents%2F%C3%A9t%C3%A9.pdf"},
                                  {"body", {0, 1, 2, 255}}}));
  // The size 0 matters as much as the large ones: an empty answer must still arrive as a
  // Uint8Array of length 0, with a sum of 0, and not as null or an error.
  for (std::size_t size : {262144, 0, 1000003})
    EXPECT_EQ(h.value("bytes" + std::to_string(size)),
              json({{"length", size}, {"sum", sum_of(pattern(size))}, {"isBytes", true}}))
        << size;
  EXPECT_EQ(h.value("fails"), "échec voulu : « fichier »");
  EXPECT_EQ(h.value("unknown"), "commande inconnue : nope");
}

// The page's text is read strictly: a key given twice marks its argument as refused, for
// the dispatcher and the shell's operations alike; raw answers held in a string arrive whole.
TEST(Channel, RepeatedKeyRefusesItsArgumentAndStringBytesArriveWhole) {
  // The bodies are written by hand and sent with fetch, because an object turned to JSON by the
  // page could not hold the same key twice. The send helper turns a failed answer into an object
  // with its error text, so that both outcomes can be reported.
  const std::string script = R"JS(
    const send = async (cmd, body) => {
      const r = await fetch("ipc://localhost/" + cmd, {
        method: "POST", headers: { "Content-Type": "application/json" }, body });
      return r.ok ? r.json() : { error: await r.text() };
    };
    await report("repeat", await send("args", '{"options":{"enabled":false,"enabled":true},"n":1}'));
    await report("plain", await send("args", '{"options":{"enabled":false},"n":1}'));
    await report("title", await send("shell/window/set_title", '{"title":"un","title":"deux"}'));
    await report("kept", await call("shell/window/title"));
    const bytes = await call("string_bytes", {});
    await report("string_bytes", Array.from(bytes));
    await done();
  )JS";
  Harness h(fixture_context(script), [&](App&, Call&& call, Responder r) {
    if (call.command == "args") {
      // A default json is null, which is why the plain call expects a null refusal.
      json refused = call.refused ? json({{"key", call.refused->key}, {"reason", call.refused->reason}}) : json();
      r.json({{"args", *call.args}, {"refused", refused}});
    } else if (call.command == "string_bytes") {
      // The length is given because the text starts with a zero byte: built from the literal
      // alone, the string would be empty.
      r.bytes(std::string("\x00\x01\xff", 3));
    } else {
      return false;
    }
    return true;
  });
  ASSERT_TRUE(h.run());
  // The refusal names the top-level argument, options, although the repeated key, enabled, lies
  // inside it.
  EXPECT_EQ(h.value("repeat")["refused"], json({{"key", "options"}, {"reason", "clé en double : « enabled »"}}));
  // The other arguments of the same call are still readable: only the one holding the repeated key
  // is refused.
  EXPECT_EQ(h.value("repeat")["args"]["n"], 1);
  EXPECT_EQ(h.value("plain"), json({{"args", {{"options", {{"enabled", false}}}, {"n", 1}}}, {"refused", nullptr}}));
  EXPECT_EQ(h.value("title"),
            json({{"error", "opération window/set_title : argument « title » manquant ou invalide"}}));
  // Neither "un" nor "deux" became the title: the refused operation had no effect on the window.
  EXPECT_EQ(h.value("kept"), "Essai");
  EXPECT_EQ(h.value("string_bytes"), json({0, 1, 255}));
}

// Both calls are in flight together, and Promise.all settles only when each has an answer, so a
// dropped call left hanging would keep the script from reaching done.
TEST(Channel, AnswersFromAnyThreadAndNeverLeavesACallWithoutAnswer) {
  const std::string script = R"JS(
    const results = await Promise.all([call("late", {}), call("dropped", {}).catch((e) => "erreur: " + e)]);
    await report("results", results);
    await done();
  )JS";
  Harness h(fixture_context(script), [&](App& app, Call&& call, Responder r) {
    if (call.command == "late") {
      // The handler returns at once with its call still open; the copy of the responder held by
      // the task answers later from a pool thread.
      app.spawn_blocking([r] { r.json("depuis le pool"); });
    } else if (call.command == "dropped") {
      // The thread's copy and the handler's own can disappear in either order. Whichever goes last
      // must produce the kNoAnswer error, from whatever thread that happens on.
      std::thread([r] { (void)r; }).detach();  // every copy goes away unanswered
    } else {
      return false;
    }
    return true;
  });
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.value("results"), json({"depuis le pool", std::string("erreur: ") + kNoAnswer}));
}

// The script registers its listener before it calls start, so the event cannot be emitted before
// the page is ready to hear it. The run ends from inside the listener.
TEST(Events, EmittedFromAWorkerThreadArriveAsData) {
  const std::string script = R"JS(
    listen("tick", async (payload) => { await report("tick", payload); await done(); });
    await call("start", {});
  )JS";
  // The text holds a closing script tag, both kinds of quotes and a comment mark. Were the payload
  // pasted into script source without escaping, one of them would end the string or the script
  // early; equality at the end shows it travelled as data.
  const json payload = {{"n", 7}, {"text", "</script>\"'); alert(1); //"}, {"nested", {{"ok", true}}}};
  Harness h(fixture_context(script), [&](App& app, Call&& call, Responder r) {
    // Any command but start is declined, so a mistyped call in the script fails instead of
    // waiting.
    if (call.command != "start") return false;
    // The call is answered before the event is sent; its promise does not depend on the worker
    // thread.
    r.json(nullptr);
    std::thread([&app, payload] { app.emit("tick", payload); }).detach();
    return true;
  });
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.value("tick"), payload);
}

// A loopback listener that counts the connections that reach it.
struct Listener {
  int fd = -1;
  int port = 0;
  // The address is zeroed, so the port asked for is 0 and the kernel picks a free one. It is known
  // only after bind, hence getsockname, and comes in network byte order, hence ntohs.
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 16);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() { close(fd); }
  // A listening socket becomes readable when a connection waits to be accepted. Nothing here
  // accepts, so a connection made at any moment of the run stays queued and is still seen at the
  // end. The zero timeout makes this a look and not a wait.
  bool reached() const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
};

// The listener is open for the whole run, so a request let through would really connect. Without
// it, a refused load and a failed connection would look the same.
TEST(Navigation, OffOriginLoadsAndSecondWindowsAreRefused) {
  Listener server;
  const std::string target = "http://127.0.0.1:" + std::to_string(server.port) + "/";
  // The raw string is closed and reopened around the target, whose port is known only at run time.
  // The image and the frame report nothing: only the listener can tell whether they were loaded.
  // The last navigation waits for a timer, since a second assignment in the same turn would
  // replace the first before it was tried.
  const std::string script = R"JS(
    const target = ")JS" + target + R"JS(";
    const opened = window.open("/index.html");
    await report("window.open", opened === null);
    try { await fetch(target); await report("fetch", "chargé"); }
    catch (e) { await report("fetch", "refusé"); }
    const img = new Image(); img.src = target + "image.png";
    const frame = document.createElement("iframe"); frame.src = target; document.body.appendChild(frame);
    // A refused navigation leaves this page in place; the next one, to our own origin, goes.
    location.href = target;
    setTimeout(() => { location.href = "/after.html"; }, 0);
  )JS";
  // Only this second page calls done, so the run can end well only if the navigation within the
  // origin went through after the refused one.
  std::map<std::string, std::string> extra = {
      {"/after.html",
       "<!doctype html><script src=\"/helpers.js\"></script>"
       "<script type=\"module\" src=\"/after.js\"></script>"},
      {"/after.js", "await report('after', location.href); await done();"}};
  Harness h(fixture_context(script, extra));
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.value("window.open"), true);
  EXPECT_EQ(h.value("fetch"), "refusé");
  EXPECT_EQ(h.value("after"), "ulvo://localhost/after.html");
  // Covers all the attempts at once: fetch, image, frame and navigation.
  EXPECT_FALSE(server.reached());
}

// A signal handler gets a single user pointer, so the place to store the title and the application
// to stop travel together. Both pointers are borrowed from the test, which keeps their targets
// alive through the run.
struct TitleWait {
  std::string* title;
  App* app;
};

// Runs at each change of the title property and ends the run at the first one with text.
void title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* wait = static_cast<TitleWait*>(data);
  const char* t = webkit_web_view_get_title(view);
  // The property can also change to nothing, for instance while a page is loading; stopping there
  // would record an empty result.
  if (!t || !*t) return;
  *wait->title = t;
  wait->app->exit();
}

// Waits for the window's size to change from `from_width` × `from_height`: a configure
// event still on its way at the old size is passed over.
struct SizeWait {
  int* width;
  int* height;
  int from_width;
  int from_height;
  App* app;
};

// Ends the run at the first event whose size differs. Both dimensions must match the old size for
// an event to be passed over, so a change of height alone counts.
gboolean configured(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* wait = static_cast<SizeWait*>(data);
  if (e->width == wait->from_width && e->height == wait->from_height) return FALSE;
  *wait->width = e->width;
  *wait->height = e->height;
  wait->app->exit();
  // FALSE lets the event go on to the other handlers, GTK's own included, which still have to
  // follow the new size.
  return FALSE;
}

TEST(Channel, RefusesASecondWebView) {
  // There is no done here: the run goes on after this report until the second view's title
  // changes.
  const std::string script = R"JS(await report("ready");)JS";
  // The second page writes its result in its title, as the channel it would report through is the
  // very thing refused to it.
  std::map<std::string, std::string> extra = {
      {"/second.html", "<!doctype html><script src=\"/helpers.js\"></script><script type=\"module\" src=\"/second.js\"></script>"},
      {"/second.js", "try { await call('echo', {}); document.title = 'accepté'; } catch (e) { document.title = 'refusé:' + e; }"}};
  std::string title;
  GtkWidget* offscreen = nullptr;
  // The handler would answer echo for whoever reaches it, so the title "accepté" would mean that
  // the call from the second view got through.
  Harness h(fixture_context(script, extra), [&](App&, Call&& call, Responder r) {
    if (call.command != "echo") return false;
    r.json("accepté");
    return true;
  });
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    if (name != "ready") return;
    // The second view shares the window's web context because URI schemes are registered on a
    // context; in another one, the ulvo address would not load at all and the test would prove
    // nothing.
    WebKitWebContext* context = webkit_web_view_get_context(harness.window()->view());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // An offscreen window gives the view a top-level parent, so it is realized and can draw
    // without a second window on the display.
    offscreen = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(offscreen), view);
    gtk_widget_show_all(offscreen);
    auto* wait = new TitleWait{&title, &harness.app};
    // Connected before the load starts, so the title change cannot be missed.
    g_signal_connect(view, "notify::title", G_CALLBACK(title_changed), wait);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ulvo://localhost/second.html");
  }));
  // Destroying the container destroys the view inside it. The pointer is still null if the page
  // never reported that it was ready.
  if (offscreen) gtk_widget_destroy(offscreen);
  // The full text is compared so that the refusal is known to come from the check on the calling
  // page and not from some other failure.
  EXPECT_EQ(title, "refusé:appel refusé : seule la page de la fenêtre principale peut appeler");
}

// The policy has to be strict and usable at once: the first three reports check what it forbids,
// the last two what the page still needs.
TEST(ContentSecurity, BlocksInlineScriptAndEvalButRunsWasmAndModuleWorkers) {
  // Each forbidden construct has its own try, so one refusal does not hide the next. A worker that
  // fails rejects the promise, which stops the script before done instead of leaving it waiting in
  // silence.
  const std::string script = R"JS(
    await report("inline", window.inlineRan === true);
    try { eval("1 + 1"); await report("eval", "exécuté"); } catch (e) { await report("eval", e.name); }
    try { new Function("return 1")(); await report("function", "exécuté"); } catch (e) { await report("function", e.name); }
    const module = await WebAssembly.compile(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    await report("wasm", module instanceof WebAssembly.Module);
    const worker = new Worker("/worker.js", { type: "module" });
    const answer = await new Promise((resolve, reject) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => reject(String(e.message));
    });
    await report("worker", answer);
    await done();
  )JS";
  // The index page carries an inline script ahead of the ordinary ones. The worker imports a
  // second module with the .mjs extension, which the web view accepts only when it is served with
  // a JavaScript type.
  std::map<std::string, std::string> extra = {
      {"/index.html",
       "<!doctype html><html><head><meta charset=\"utf-8\">"
       "<script>window.inlineRan = true;</script>"
       "<script src=\"/helpers.js\"></script><script type=\"module\" src=\"/test.js\"></script>"
       "</head><body></body></html>"},
      {"/worker.js", "import { word } from '/dep.mjs'; self.postMessage(word);"},
      {"/dep.mjs", "export const word = 'module chargé';"}};
  Harness h(fixture_context(script, extra));
  ASSERT_TRUE(h.run());
  // The script reports a strict comparison with true, so a variable that was never set gives false
  // and not a missing value.
  EXPECT_EQ(h.value("inline"), false);
  // EvalError is what the web view throws when the policy forbids making code from text; another
  // name would mean that the code ran and failed by itself.
  EXPECT_EQ(h.value("eval"), "EvalError");
  EXPECT_EQ(h.value("function"), "EvalError");
  EXPECT_EQ(h.value("wasm"), true);
  EXPECT_EQ(h.value("worker"), "module chargé");
}

// The operations run first, through the channel. The size part starts with the "sized" report and
// ends the run itself, from the configure handler, which is why the script has no done.
TEST(WindowOps, SizeMinimumTitleAndGrants) {
  const std::string script = R"JS(
    await call("shell/window/set_title", { title: "Titre « été »" });
    await report("title", await call("shell/window/title"));
    await report("version", await call("shell/app/version"));
    try { await call("shell/window/set_title", { title: "a\u0000b" }); await report("nul", "accepté"); }
    catch (e) { await report("nul", e); }
    for (const op of ["window/set_size", "tray/new"]) {
      try { await call("shell/" + op, { width: 10, height: 10 }); await report(op, "accepté"); }
      catch (e) { await report(op, e); }
    }
    await report("sized");
  )JS";
  int width = 0, height = 0, min_width = 0, min_height = 0;
  std::string gtk_title;
  Harness h(fixture_context(script));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    if (name != "sized") return;
    GtkWindow* w = harness.window()->gtk();
    // Read before the resize: these values are both the default size checked below and the old
    // size that the handler passes over.
    gtk_window_get_size(w, &width, &height);
    gtk_title = gtk_window_get_title(w);
    // Connected before the resize, so that the event it causes is caught.
    auto* wait = new SizeWait{&min_width, &min_height, width, height, &harness.app};
    g_signal_connect(w, "configure-event", G_CALLBACK(configured), wait);
    // The request is below the minimum in both directions, so the window must stop at 800 × 520
    // and not at 300 × 200.
    gtk_window_resize(w, 300, 200);
  }));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 820);
  EXPECT_EQ(min_width, 800);
  EXPECT_EQ(min_height, 520);
  // The title is checked twice, here in GTK and below through the channel, so an operation that
  // merely remembered the text would fail.
  EXPECT_EQ(gtk_title, "Titre « été »");
  EXPECT_EQ(h.value("title"), "Titre « été »");
  EXPECT_EQ(h.value("version"), "1.2.3-beta.4");
  // Two different refusals: window/set_size is known to the shell but not granted to the page,
  // while tray/new is not an operation it has.
  EXPECT_EQ(h.value("window/set_size"), "opération non autorisée : window/set_size");
  // GTK takes titles as C strings, which end at the first zero byte; the text is refused whole
  // where it would otherwise be cut to "a".
  EXPECT_EQ(h.value("nul"), "opération window/set_title : texte invalide (octet nul)");
  EXPECT_EQ(h.value("tray/new"), "opération non prise en charge : tray/new");
}

TEST(MenuBar, ActivationReachesThePageAndSetCheckedFiresNothing) {
  // The bar is installed twice to check that the second replaces the first. The listener is in
  // place before "menu-ready" lets the test activate anything, and done waits for the deepest
  // item, the last one activated.
  const std::string script = R"JS(
    const bar = (title) => [{ type: "submenu", text: title, items: [
      { type: "item", id: "open", text: "Ouvrir…", accelerator: "CmdOrCtrl+O" },
      { type: "predefined", item: "separator" },
      { type: "check", id: "marks", text: "Marques", checked: false },
      { type: "submenu", text: "Plus", items: [{ type: "item", id: "deep", text: "Profond" }] },
      { type: "predefined", item: "copy" } ] }];
    await call("shell/menu/set_as_app_menu", { items: bar("Premier") });
    await call("shell/menu/set_as_app_menu", { items: bar("Fichier") });
    listen("shell:menu", async (p) => {
      await report("menu", p);
      if (p.id === "deep") {
        await call("shell/menu/set_checked", { id: "marks", checked: true });
        await report("checked-set");
        await done();
      }
    });
    try { await call("shell/menu/set_as_app_menu", { items: [{ type: "bouton" }] }); }
    catch (e) { await report("bad", e); }
    await report("menu-ready");
  )JS";
  int bars = 0;
  std::string top;
  bool active_after = false;
  Harness h(fixture_context(script));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    Window* w = harness.window();
    if (name == "menu-ready") {
      // The window's only child is a container holding the bar above the view. Counting the bars
      // there finds an old one left behind by the second install, which a look at menu_bar alone
      // would not.
      GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(w->gtk()))));
      for (GList* c = children; c; c = c->next) bars += GTK_IS_MENU_BAR(c->data) ? 1 : 0;
      // The list belongs to the caller but the widgets in it do not, so only the list is freed.
      g_list_free(children);
      GList* tops = gtk_container_get_children(GTK_CONTAINER(w->menu_bar()));
      // The first top-level entry. The malformed menu was tried before this point, so "Fichier"
      // also shows that its failure left the installed bar in place.
      top = gtk_menu_item_get_label(GTK_MENU_ITEM(tops->data));
      g_list_free(tops);
      gtk_menu_item_activate(find_menu_item(w->menu_bar(), "Ouvrir…"));
      // Activated last, since its event makes the page set the check mark and end the run.
      gtk_menu_item_activate(find_menu_item(w->menu_bar(), "Profond"));
    } else if (name == "checked-set") {
      // Read when the page says that set_checked has been answered, so the widget must already
      // show the new state.
      active_after = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(find_menu_item(w->menu_bar(), "Marques")));
    }
  }));
  EXPECT_EQ(bars, 1);
  EXPECT_EQ(top, "Fichier");
  EXPECT_TRUE(active_after);
  // All the reports with this name are collected, as looking up one value would hide an extra
  // event.
  std::vector<json> menus;
  for (const auto& [name, value] : h.reports)
    if (name == "menu") menus.push_back(value);
  // Exactly the two activated items, in order. If setting the mark from the page counted as a
  // choice, an entry with the id "marks" would follow.
  EXPECT_EQ(menus, (std::vector<json>{{{"id", "open"}}, {{"id", "deep"}}}));
  EXPECT_EQ(h.value("bad"), "type d'élément de menu inconnu : bouton");
}

TEST(MenuBar, HiddenWithItsAcceleratorsWhileTheWindowIsFullScreen) {
  // Each report marks a state for the test to look at while the script waits. There is no done
  // after the last one: F5, pressed by the test in the windowed state, sends the menu event that
  // ends the run.
  const std::string script = R"JS(
    const bar = [{ type: "submenu", text: "Diaporama", items: [
      { type: "item", id: "show", text: "Lancer le diaporama", accelerator: "F5" } ] }];
    listen("shell:menu", async (p) => { await report("menu", p); await done(); });
    await call("shell/menu/set_as_app_menu", { items: bar });
    await call("shell/window/set_fullscreen", { fullscreen: true });
    await report("full", await call("shell/window/is_fullscreen"));
    // A bar installed while the window is full screen stays hidden too.
    await call("shell/menu/set_as_app_menu", { items: bar });
    await report("rebuilt");
    await call("shell/window/set_fullscreen", { fullscreen: false });
    await report("windowed", await call("shell/window/is_fullscreen"));
  )JS";
  // What is observed at each report: whether the bar shows, and whether its key is taken.
  struct Seen {
    bool visible;
    bool accelerator;
  };
  std::map<std::string, Seen> seen;
  Harness h(fixture_context(script));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    // The event caused by the key is not a state to look at; recording it would make a fourth
    // entry and break the count below.
    if (name == "menu") return;
    Window* w = harness.window();
    // The pointer is checked first, so a window without a bar counts as not visible.
    bool visible = w->menu_bar() && gtk_widget_get_visible(w->menu_bar());
    // The key as the window takes it before the page: through its accelerator groups.
    bool accelerator = gtk_accel_groups_activate(G_OBJECT(w->gtk()), GDK_KEY_F5, GdkModifierType(0));
    seen[name] = {visible, accelerator};
  }));
  // The states full, rebuilt and windowed. Checked first because looking up a missing name in the
  // map would add an entry of false values, and the negative expectations would then pass for
  // nothing.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(h.value("full"), true);
  EXPECT_FALSE(seen["full"].visible);
  EXPECT_FALSE(seen["full"].accelerator);
  EXPECT_FALSE(seen["rebuilt"].visible);
  EXPECT_FALSE(seen["rebuilt"].accelerator);
  EXPECT_EQ(h.value("windowed"), false);
  EXPECT_TRUE(seen["windowed"].visible);
  EXPECT_TRUE(seen["windowed"].accelerator);
  // The one event comes from the windowed state; the key presses made in full screen produced
  // none.
  EXPECT_EQ(h.value("menu"), (json{{"id", "show"}}));
}

TEST(MenuBar, ItemsTurnSensitiveOrNotInPlace) {
  // The run ends at the second menu event. The key is tried in three states but works in two, so
  // an item that wrongly kept its key while disabled would end the run before the last report.
  const std::string script = R"JS(
    const bar = [{ type: "submenu", text: "Format", items: [
      { type: "item", id: "font", text: "Caractère…", accelerator: "CmdOrCtrl+K" },
      { type: "submenu", text: "Plus", items: [{ type: "check", id: "merge", text: "Fusionner", enabled: false }] } ] }];
    let chosen = 0;
    listen("shell:menu", async (p) => { await report("menu", p); if (++chosen === 2) await done(); });
    await call("shell/menu/set_as_app_menu", { items: bar });
    await report("built");
    await call("shell/menu/set_enabled", { id: "font", enabled: false });
    await call("shell/menu/set_enabled", { id: "merge", enabled: true });
    await report("changed");
    await call("shell/menu/set_enabled", { id: "font", enabled: true });
    for (const [name, args] of [["unknown", { id: "aucun", enabled: true }], ["no-flag", { id: "font" }]]) {
      try { await call("shell/menu/set_enabled", args); await report(name, "accepté"); }
      catch (e) { await report(name, e); }
    }
    await report("restored");
  )JS";
  struct Seen {
    bool font;
    bool merge;
    bool accelerator;
  };
  std::map<std::string, Seen> seen;
  auto context = fixture_context(script);
  // Granted before the context is moved into the harness; after that, this local one is no longer
  // to be used.
  context.granted.insert("menu/set_enabled");
  Harness h(std::move(context));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    // The other reports carry errors or menu events, and trying the key for them would add choices
    // that the script does not count on.
    if (name != "built" && name != "changed" && name != "restored") return;
    Window* w = harness.window();
    bool font = gtk_widget_get_sensitive(GTK_WIDGET(find_menu_item(w->menu_bar(), "Caractère…")));
    bool merge = gtk_widget_get_sensitive(GTK_WIDGET(find_menu_item(w->menu_bar(), "Fusionner")));
    // A disabled item's key does nothing; the last one reaches the page and ends the run.
    bool accelerator = gtk_accel_groups_activate(G_OBJECT(w->gtk()), GDK_KEY_k, GDK_CONTROL_MASK);
    // Expected in turn: built gives font on, merge off, key taken; changed gives the opposite on
    // all three; restored gives font on and key taken again. The merge item stays enabled, as
    // nothing turns it off.
    seen[name] = {font, merge, accelerator};
  }));
  // One entry for each state; the lookups below then read recorded values and not ones the map has
  // just made up.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen["built"].font);
  EXPECT_FALSE(seen["built"].merge);
  EXPECT_FALSE(seen["changed"].font);
  EXPECT_TRUE(seen["changed"].merge);
  EXPECT_FALSE(seen["changed"].accelerator);
  EXPECT_TRUE(seen["restored"].font);
  EXPECT_TRUE(seen["restored"].accelerator);
  // An unknown id is an error and not silently ignored, so a page with a wrong id hears about it.
  EXPECT_EQ(h.value("unknown"), "élément de menu inconnu : aucun");
  // Leaving out the flag is refused too: it is not taken as either true or false.
  EXPECT_EQ(h.value("no-flag"), "opération menu/set_enabled : argument « enabled » manquant ou invalide");
  std::vector<json> menus;
  for (const auto& [name, value] : h.reports)
    if (name == "menu") menus.push_back(value);
  // The key pressed while the item was enabled ("built"), then again at the end.
  EXPECT_EQ(menus, (std::vector<json>{{{"id", "font"}}, {{"id", "font"}}}));
}

// The expected value is empty for a text that is not an accelerator, so refusal is checked along
// with the accepted forms.
TEST(MenuBar, AcceleratorsInTheShellSyntax) {
  struct Case {
    const char* text;
    std::optional<Accelerator> expected;
  };
  const auto ctrl = GDK_CONTROL_MASK;
  const auto shift = GDK_SHIFT_MASK;
  // The plus sign is both separator and key: "CmdOrCtrl++" means Ctrl with plus, while
  // "CmdOrCtrl+" has no key left and is refused. Letters give the lower-case key even with Shift,
  // which stays a modifier: "CmdOrCtrl+Shift+S" is s with both masks. An unknown modifier such as
  // Hyper refuses the whole text instead of being dropped, which would leave a bare O.
  const Case cases[] = {
      {"CmdOrCtrl+O", Accelerator{GDK_KEY_o, ctrl}},
      {"CmdOrCtrl+Shift+S", Accelerator{GDK_KEY_s, GdkModifierType(ctrl | shift)}},
      {"CmdOrCtrl+=", Accelerator{GDK_KEY_equal, ctrl}},
      {"CmdOrCtrl+-", Accelerator{GDK_KEY_minus, ctrl}},
      {"CmdOrCtrl++", Accelerator{GDK_KEY_plus, ctrl}},
      {"CmdOrCtrl+0", Accelerator{GDK_KEY_0, ctrl}},
      {"F3", Accelerator{GDK_KEY_F3, GdkModifierType(0)}},
      {"Shift+F3", Accelerator{GDK_KEY_F3, shift}},
      {"CmdOrCtrl+Home", Accelerator{GDK_KEY_Home, ctrl}},
      {"CmdOrCtrl+End", Accelerator{GDK_KEY_End, ctrl}},
      {"Alt+F4", Accelerator{GDK_KEY_F4, GDK_MOD1_MASK}},
      {"Hyper+O", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"F25", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.expected) << c.text;
}

TEST(Window, CloseRequestRefusedThenAllowed) {
  // The "refused" report is put off with a timer so that the handler's answer, false, is returned
  // first. Sent from inside the handler, it would let the test ask again while the first request
  // was still undecided.
  const std::string script = R"JS(
    let asked = 0;
    onClose(async () => {
      asked += 1;
      await report("asked", asked);
      if (asked === 1) { setTimeout(() => report("refused"), 0); return false; }
      return true;
    });
    await report("ready");
  )JS";
  bool alive_after_refusal = false;
  Harness h(fixture_context(script));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    if (name == "ready") {
      // Goes through the same delete event as the window's close button, so the page is asked
      // first.
      gtk_window_close(harness.window()->gtk());
    } else if (name == "refused") {
      // The harness gives a null window once it is closed, so a non-null one here shows that the
      // refusal was obeyed.
      alive_after_refusal = harness.window() != nullptr;
      gtk_window_close(harness.window()->gtk());
    }
  }));
  EXPECT_TRUE(alive_after_refusal);
  // The page reports under this name at each request, 1 then 2; the value read here is the first.
  EXPECT_EQ(h.value("asked"), 1);
  EXPECT_TRUE(h.has("refused"));
  EXPECT_EQ(h.app.window("main"), nullptr);  // closed at the second request
}

TEST(Window, ClosesWhenThePageHasNoCloseHandler) {
  // With this object gone, the page has no means to refuse, and the close request must succeed by
  // itself instead of waiting for an answer.
  Harness h(fixture_context("window.__ulvo_shell = undefined; await report('ready');"));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    if (name == "ready") gtk_window_close(harness.window()->gtk());
  }));
  EXPECT_EQ(h.app.window("main"), nullptr);
}

TEST(Window, ClosesWhenTheWebProcessIsGone) {
  // The page would refuse, but it can no longer answer.
  Harness h(fixture_context("onClose(async () => false); await report('ready');"));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    if (name != "ready") return;
    WebKitWebView* view = harness.window()->view();
    // The close is requested from the termination signal, when the process is known to be gone.
    // Asked earlier, the page might still answer with its refusal.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer window) {
                       // The unary plus on the lambda makes it a plain function pointer, which
                       // G_CALLBACK can cast. It can capture nothing, so the window comes in as
                       // the user data.
                       gtk_window_close(GTK_WINDOW(window));
                     }),
                     harness.window()->gtk());
    webkit_web_view_terminate_web_process(view);
  }));
  EXPECT_EQ(h.app.window("main"), nullptr);
}

// The web processes of this test's views: children of this process named as WebKit names them.
std::vector<pid_t> web_processes() {
  // A process that has no such child gives an empty list, as does a children file that cannot be
  // read.
  std::vector<pid_t> found;
  // Children are listed per thread. The thread whose id equals the process id is the main one, so
  // only processes started from it are found.
  std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  for (pid_t pid; children >> pid;) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // Compared by prefix because the kernel keeps 15 characters of a name: "WebKitWebProcess" has
    // 16 and reads back as "WebKitWebProces".
    if (name.starts_with("WebKitWebProc")) found.push_back(pid);
  }
  return found;
}

// The text of the window's notices (info bars) above the view.
std::vector<std::string> notices(GtkWindow* window) {
  // The texts are copied out of the labels, so they stay valid after the window and its notices
  // are gone.
  std::vector<std::string> texts;
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  // The automatic cleanup frees the list's cells alone; the widgets still belong to the window.
  g_autoptr(GList) rows = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* r = rows; r; r = r->next) {
    if (!GTK_IS_INFO_BAR(r->data)) continue;
    GtkWidget* area = gtk_info_bar_get_content_area(GTK_INFO_BAR(r->data));
    g_autoptr(GList) labels = gtk_container_get_children(GTK_CONTAINER(area));
    // Only labels placed directly in the content area are read; other widgets there are skipped.
    for (GList* l = labels; l; l = l->next)
      if (GTK_IS_LABEL(l->data)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(l->data)));
  }
  return texts;
}

TEST(Window, LoadsItsPageAgainAfterItsWebProcessIsKilledAndGivesUpAtTheThirdEndWithinAMinute) {
  // Filled from two places: the page's report counts loads and restart notices, the termination
  // handler counts ends and keeps the final notices.
  struct Seen {
    int loads = 0;
    std::vector<bool> restart_notices;
    int ends = 0;
    std::vector<std::string> notices_after;
  } seen;
  // The same script runs at every load, so each "ready" is one more load of the page.
  Harness h(fixture_context("await report('ready');"));
  ASSERT_TRUE(h.run([&](Harness& harness, const std::string& name, const json&) {
    if (name != "ready") return;
    Window* window = harness.window();
    // Connected at the first load only. The view stays the same across reloads, so connecting each
    // time would count one end several times. The handler runs after those connected normally, so
    // the third time it sees the notices the shell has already put up.
    if (++seen.loads == 1) {
      g_signal_connect_after(window->view(), "web-process-terminated",
                             G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                               auto* h = static_cast<Harness*>(data);
                               auto* seen = static_cast<Seen*>(g_object_get_data(G_OBJECT(h->window()->gtk()), "seen"));
                               // For the first two ends nothing more is done: the page is loaded
                               // again and its next report carries the test on.
                               if (++seen->ends < 3) return;
                               seen->notices_after = notices(h->window()->gtk());
                               // Nothing to ask: the window closes.
                               h->window()->request_close();
                             }),
                             &harness);
      // The handler's single pointer is the harness, so the record is reached through the window.
      // It must be attached before the kill below, which sets off the handler.
      g_object_set_data(G_OBJECT(window->gtk()), "seen", &seen);
    }
    // Taken twice in a row to show that taking the notice clears it: after a restart the first
    // call gives true and the second false.
    seen.restart_notices.push_back(window->take_restart_notice());
    seen.restart_notices.push_back(window->take_restart_notice());
    // An outside SIGKILL ends the process as a crash would, with no chance to clean up, unlike a
    // termination asked through the view.
    for (pid_t pid : web_processes()) ::kill(pid, SIGKILL);
  }, 120));
  // The order is load, end, load, end, load, end: the third end comes within the minute and brings
  // no fourth load.
  EXPECT_EQ(seen.loads, 3);  // the first page and two loads again
  EXPECT_EQ(seen.ends, 3);
  // One pair for each load. The first page was not restarted, so its pair is false twice; the two
  // later loads each give true, then false.
  EXPECT_EQ(seen.restart_notices, (std::vector<bool>{false, false, true, false, true, false}));
  // Exactly one notice: those of earlier ends, if there were any, are gone by the third.
  EXPECT_EQ(seen.notices_after,
            (std::vector<std::string>{"L'affichage s'est arrêté trois fois en une minute : il n'est plus relancé. "
                                      "Vos documents sont restés ouverts ; fermez la fenêtre pour les enregistrer."}));
  EXPECT_EQ(h.app.window("main"), nullptr);
}

TEST(Assets, MimeTypesByExtension) {
  // The extension is matched whatever its case, as .MJS shows. An unknown extension or none at all
  // falls back to plain bytes and is not an error.
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"/pdfjs/worker.MJS", "text/javascript; charset=utf-8"},
      {"/pdfjs/wasm/openjpeg.wasm", "application/wasm"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/style.css", "text/css; charset=utf-8"},
      {"/icons/ulvowriter.svg", "image/svg+xml"},
      {"/pdfjs/cmaps/Adobe-Japan1-0.bcmap", "application/octet-stream"},
      {"/sans-extension", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_for_path(path), type) << path;
}

TEST(Assets, RequestPaths) {
  // Query and fragment are cut off and an empty path means the index page. Escapes are decoded
  // before the check on parent directories, so "%2e%2e" is refused just like "..". A zero byte,
  // bad hexadecimal digits and an escape cut short give no path at all.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/a.js?v=1#x", "/assets/a.js"},
      {"/icons/caf%C3%A9.svg", "/icons/café.svg"},
      {"/a/../secret", std::nullopt},
      {"/a/%2e%2e/secret", std::nullopt},
      {"/nul%00.js", std::nullopt},
      {"/bad%zz", std::nullopt},
      {"/trailing%4", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(asset_path(in), out) << in;
}

TEST(Assets, UnknownPathsAre404) {
  const std::string script = R"JS(
    const missing = await fetch("/absent.js");
    const page = await fetch("/index.html");
    await report("statuses", [missing.status, page.status, page.headers.get("content-security-policy")]);
    await report("large", await (await fetch("/large.txt")).text());
    await done();
  )JS";
  std::string large;
  // Counting numbers instead of one repeated letter make every stretch of the text different, so a
  // block lost or sent twice would show. The loop stops at the first length of 300000 or more.
  for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i) + " ";
  Context c = fixture_context(script, {{"/large.txt", large}});
  // Copied before the context is moved away, to compare with the header the page receives.
  std::string csp = c.csp;
  Harness h(std::move(c));
  ASSERT_TRUE(h.run());
  // A missing file gives a real 404 answer and does not make the fetch fail; the header must match
  // the context's policy exactly.
  EXPECT_EQ(h.value("statuses"), json({404, 200, csp}));
  EXPECT_EQ(h.value("large"), large);
}

// The dialog the page opened, among the top-level windows.

GtkWidget* find_dialog(GType type) {
  // Stays null when no visible window has the type, which callers take as not shown yet. With
  // several matches, the last in the list is kept.
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  // Only the list is owned here; the windows are not.
  g_list_free(all);
  return found;
}

TEST(Dialogs, AnswerTheChosenLabelAndTheChosenPath) {
  // Each dialog call is started without await, since its promise settles only when the dialog is
  // answered and the script must first tell the test that one is coming.
  const std::string script = R"JS(
    const chosen = call("shell/dialog/message", { title: "Quitter Essai", message: "2 document(s) ?", kind: "warning",
                                                  buttons: ["Quitter", "Annuler", "Autre", "Quatrième"] });
    await report("message-open");
    await report("message", await chosen);
    const saved = call("shell/dialog/save", { defaultPath: "/tmp/rapport.odt",
                                              filters: [{ name: "Texte OpenDocument", extensions: ["odt"] }] });
    await report("save-open");
    await report("save", await saved);
    await done();
  )JS";
  std::string title;
  int buttons = 0;
  std::string current_name;
  Harness h(fixture_context(script));
  // The page's report and its dialog request travel separately: answer the dialog once shown.
  auto when_shown = [](GType type, std::function<void(GtkWidget*)> act) {
    // Kept on the heap because the timer fires after when_shown has returned; the callback that
    // finds the dialog deletes it.
    struct Wait {
      GType type;
      std::function<void(GtkWidget*)> act;
    };
    // Looks every 10 ms and leaves the main loop running in between, which the dialog needs in
    // order to appear. Waiting here in a loop would block it for good.
    g_timeout_add(10, +[](gpointer data) -> gboolean {
      auto* wait = static_cast<Wait*>(data);
      GtkWidget* d = find_dialog(wait->type);
      if (!d) return G_SOURCE_CONTINUE;
      // The action runs before its holder is deleted, and removing the source ensures that it runs
      // once.
      wait->act(d);
      delete wait;
      return G_SOURCE_REMOVE;
    }, new Wait{type, std::move(act)});
  };
  ASSERT_TRUE(h.run([&](Harness&, const std::string& name, const json&) {
    if (name == "message-open") {
      when_shown(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* d) {
        title = gtk_window_get_title(GTK_WINDOW(d));
        GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(d))));
        buttons = static_cast<int>(g_list_length(kids));
        g_list_free(kids);
        // Responses are positions in the list of labels, counted from 0, so 1 is "Annuler".
        gtk_dialog_response(GTK_DIALOG(d), 1);
      });
    } else if (name == "save-open") {
      when_shown(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* d) {
        // The returned name is a copy to free, and it can be null, which std::string must not be
        // given.
        g_autofree gchar* n = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(d));
        current_name = n ? n : "";
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
      });
    }
  }));
  EXPECT_EQ(title, "Quitter Essai");
  // The page gives four labels but the dialog shows three buttons: the fourth is left out.
  EXPECT_EQ(buttons, 3);
  EXPECT_EQ(h.value("message"), "Annuler");
  // Only the last part of the default path is the suggested name; the directory is not in it.
  EXPECT_EQ(current_name, "rapport.odt");
  // Cancelling is an ordinary answer, null, and not an error.
  EXPECT_EQ(h.value("save"), nullptr);
}

// The dialogs are called directly, with neither window nor page: the prepared answers are given in
// their place, so nothing is shown and nobody has to click.
TEST(Dialogs, TestAnswersStandInForTheDialogsInOrder) {
  DialogAnswers answers;
  std::vector<std::string> got;
  auto responder = [&got] {
    // Answers are kept as JSON text, which is why strings appear below with their quotes; the
    // prefix tells errors apart from them.
    return Responder([&got](Answer a) { got.push_back((a.kind == Answer::Kind::error ? "erreur " : "") + a.text); });
  };
  ASSERT_TRUE(answers.add(json::parse(R"([
    {"dialog": "save", "answer": "/tmp/lettre"},
    {"dialog": "message", "answer": "Remplacer"},
    {"dialog": "open", "answer": ["/tmp/a\u0000.docx"]},
    {"dialog": "open", "answer": null}
  ])")));
  save_dialog(nullptr, {{"defaultPath", "Sans titre.docx"}}, responder(), &answers);
  message_dialog(nullptr, {{"message", "« lettre.docx » existe déjà. Le remplacer ?"}}, responder(), &answers);
  // An answer meant for another dialog fails the dialog and is spent.
  save_dialog(nullptr, json::object(), responder(), &answers);
  // Gets the null of the fourth entry, which shows that the mismatched answer before it was used
  // up and not kept for the next open dialog.
  open_dialog(nullptr, json::object(), responder(), &answers);
  EXPECT_EQ(got, (std::vector<std::string>{"\"/tmp/lettre\"", "\"Remplacer\"",
                                           "erreur réponse de test prévue pour « open » et non pour « save »",
                                           "null"}));
  json asked = answers.take_asked();
  // Four dialog calls leave three records.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], json({{"dialog", "save"}, {"args", {{"defaultPath", "Sans titre.docx"}}}, {"answer", "/tmp/lettre"}}));
  EXPECT_EQ(asked[1]["args"]["message"], "« lettre.docx » existe déjà. Le remplacer ?");
  // Taking the records empties them, so a second call gives an empty array.
  EXPECT_EQ(answers.take_asked(), json::array());
  EXPECT_EQ(answers.pending(), 0u);

  // A list with one bad entry adds nothing.
  for (const char* bad : {R"({"dialog": "save", "answer": 1})", R"([{"dialog": "ask", "answer": true}])",
                          R"([{"dialog": "save", "answer": "/a"}, {"answer": "/b"}])"}) {
    SCOPED_TRACE(bad);
    // The three faults are a single object where a list is expected, an unknown dialog name, and a
    // second entry that names no dialog.
    auto added = answers.add(json::parse(bad));
    // Fatal because the next line reads the error, which exists only after a failure.
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().starts_with("réponses de test invalides")) << added.error();
    // In the last case the first entry is valid by itself, and still nothing is kept.
    EXPECT_EQ(answers.pending(), 0u);
  }
}

TEST(Dialogs, TestAnswersExistOnlyWithTheAutomationSwitch) {
  // Even an empty list of answers must be refused, so the refusal concerns the operation and not
  // its content.
  const std::string script = R"JS(
    try { await call("shell/automation/dialog_answers", { answers: [] }); await report("answered"); }
    catch (e) { await report("refused", String(e)); }
    await done();
  )JS";
  Harness h(fixture_context(script));
  ASSERT_TRUE(h.run());
  EXPECT_EQ(h.value("refused"), "opération non autorisée : automation/dialog_answers");
  // Makes sure that the call did not also succeed: exactly one of the two reports may arrive.
  EXPECT_FALSE(h.has("answered"));
}

TEST(Dialogs, FiltersMatchExtensionsWhateverTheirCase) {
  struct Case {
    const char* extension;
    const char* file;
    bool matches;
  };
  // The dot is part of the pattern, so a file named just "pdf" does not match. The end is fixed
  // too, so .pdfx is refused, and "*" takes every name, even one without an extension.
  const Case cases[] = {
      {"pdf", "rapport.pdf", true},   {"pdf", "RAPPORT.PDF", true}, {"pdf", "rapport.Pdf", true},
      {"pdf", "rapport.pdfx", false}, {"pdf", "pdf", false},        {"docx", "Lettre.DocX", true},
      {"*", "sans-extension", true},  {"7z", "archive.7Z", true},
  };
  for (const auto& c : cases) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // A new filter has a floating reference; sinking it makes this code the owner, so the unref at
    // the end of the loop frees it.
    g_object_ref_sink(filter);
    gtk_file_filter_add_pattern(filter, extension_pattern(c.extension).c_str());
    GtkFileFilterInfo info{};
    // Tells GTK which fields of the structure are filled in; a pattern is matched against the
    // display name.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.file;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.matches) << c.extension << " " << c.file;
    g_object_unref(filter);
  }
}

TEST(DragAndDrop, FileUrisBecomePaths) {
  // Web addresses and plain text are dropped, while the order of the files is kept. A path whose
  // decoded bytes are not valid UTF-8 cannot be passed on as text, so it stays a URI, with its
  // escapes in upper case: "caf%e9" becomes "caf%E9".
  EXPECT_EQ(paths_from_uris({"file:///tmp/Mes%20documents/%C3%A9t%C3%A9.pdf", "https://exemple.fr/a.pdf",
                             "file:///home/u/lettre.odt", "pas une adresse", "file:///cl%E9/caf%e9%20%FF.odt"}),
            (std::vector<std::string>{"/tmp/Mes documents/été.pdf", "/home/u/lettre.odt",
                                      "file:///cl%E9/caf%E9%20%FF.odt"}));
}

}  // namespace
}  // namespace ulvo::shell::testing
