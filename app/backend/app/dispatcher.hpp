#pragma once
// The command dispatcher: recognises the 24 command names (exactly, letter case included),
// decodes each argument by its key in the table's order, and runs the handler on the main
// thread or as a task on the blocking pool. Every call it takes is answered exactly once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/app/commands.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/call.hpp"

namespace ulvo::app {

// The handlers the dispatcher calls; default_commands() gives those of commands.hpp,
// tests give their own.
struct Commands {
  using S = std::string;
  using OptS = std::optional<std::string>;
  using Id = std::uint64_t;
  using App = shell::App;
  std::function<JsonResult(App&, const S&, bool, const OptS&)> doc_open;
  std::function<JsonResult(App&, Id)> doc_close;
  std::function<JsonResult(App&)> warm_engine;
  std::function<JsonResult(App&, Id, const Json&)> doc_call;
  std::function<BytesResult(App&, Id, const Json&)> doc_paint;
  std::function<JsonResult(App&, const S&)> pdf_open;
  std::function<BytesResult(App&, const S&)> pdf_read;
  std::function<JsonResult(App&)> printers;
  std::function<JsonResult(App&, Id, const S&, const S&, const Json&)> print_document;
  std::function<JsonResult(App&, Id, const S&, const S&)> print_with_system;
  std::function<JsonResult(App&, const S&, const S&, const Json&)> print_file;
  std::function<JsonResult(App&, const OptS&)> recent_files;
  std::function<JsonResult(App&, std::optional<std::string_view>, const Headers&)> pdf_write;
  std::function<JsonResult(App&, const S&)> ui_log;
  std::function<JsonResult(App&, const S&)> open_url;
  std::function<JsonResult(App&)> take_launches;
  std::function<JsonResult(App&, apps::AppKind, const std::vector<S>&, bool)> launch_app;
  std::function<JsonResult(App&, const std::vector<S>&)> route_files;
  std::function<JsonResult(App&, const S&)> new_document;
  std::function<JsonResult(App&)> app_info;
  std::function<JsonResult(App&)> ulvocorrect_status;
  std::function<JsonResult(App&, const Json&)> ulvocorrect_set_options;
  std::function<JsonResult(App&)> ulvocorrect_open_app;
  std::function<JsonResult(App&, const S&, const S&)> ulvocorrect_lookup;
};

Commands default_commands();

// The 24 names, and whether each runs as a task.
struct CommandInfo {
  std::string_view name;
  bool task;
};
const std::vector<CommandInfo>& command_table();

class Dispatcher {
 public:
  explicit Dispatcher(const Commands& commands);
  ~Dispatcher();
  // Handles one call: false (the call untouched) when the name is not one of the 24.
  bool dispatch(shell::App& app, shell::Call&& call, shell::Responder responder) const;

  struct Entry;

 private:
  std::shared_ptr<const std::vector<Entry>> entries_;
};

// How the JSON reader names a value in its explanations: `string "1"`, `integer `-1``,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe_json(const nlohmann::json& value);

}  // namespace ulvo::app
