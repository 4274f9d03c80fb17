#pragma once
// A real window under the test display, showing a small fixture page served from memory.
// The page talks to the test through the real command channel: it calls "report" with a
// name and a value, and "done" when it has finished; the test's own commands answer the
// rest. Every wait has a generous ceiling and ends as soon as the awaited report arrives.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/shell/app.hpp"
#include "app/backend/shell/window.hpp"

namespace ulvo::shell::testing {

// The page's helpers: call(cmd, args) and callRaw(cmd, bytes, headers) return promises,
// report(name, value) and done() tell the test, listen(name, fn) receives shell events,
// onClose(fn) answers close requests.
extern const char* const kPageHelpers;

// index.html loading /helpers.js and then /test.js (a module) with `script`.
MemoryAssets fixture(const std::string& script, std::map<std::string, std::string> extra = {});

Context fixture_context(const std::string& script, std::map<std::string, std::string> extra = {});

// The item of a menu shell with this label, submenus included; none when there is none.
GtkMenuItem* find_menu_item(GtkWidget* shell, const std::string& label);

class Harness {
 public:
  using Handler = std::function<bool(App&, Call&&, Responder)>;
  using OnReport = std::function<void(Harness&, const std::string& name, const nlohmann::json& value)>;

  explicit Harness(Context context, Handler commands = {});

  // Runs the window until the page calls done() (or the window goes away); false when
  // the ceiling passed first.
  bool run(OnReport on_report = {}, int ceiling_seconds = 60);

  // The first value reported under `name` (null when none).
  nlohmann::json value(const std::string& name) const;
  bool has(const std::string& name) const;

  App app;
  Window* window() { return app.window("main"); }
  std::vector<std::pair<std::string, nlohmann::json>> reports;
  bool finished = false;

 private:
  OnReport on_report_;
};

}  // namespace ulvo::shell::testing
