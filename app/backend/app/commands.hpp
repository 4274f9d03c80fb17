#pragma once
// The 24 commands of the page, one handler function each. The dispatcher (dispatcher.hpp)
// decodes every argument by its key before calling a handler, so a handler only sees
// values of the right type; it answers a JSON value, raw bytes, or a French error text.
//
// Where a handler runs:
//   [main]  on the main thread, inside the dispatcher; the loop waits while it runs.
//   [task]  on a thread of the blocking pool (shell::App::spawn_blocking); it may block on
//           engines, files and child processes. Answers of two task calls are not ordered.
//
// Wiring a command: define the function declared here in your own module (for example
// app/backend/<module>/commands.cpp, in a library named ulvo_<module>, which
// app/backend/CMakeLists.txt links into the program). Nothing in the dispatcher changes.
//
// State a handler needs comes from the shell's managed state:
//   app.state<AppState>()   this process's data folder, kind and pending launches
//   app.emit(name, json)    an application event to the page (any thread)
//   app.window("main")      the main window (main thread only)
//   app.spawn_blocking(f)   more blocking work
// plus what each module registers itself (Engines, the Corrector behind its lock).
//
// Arguments that stay JSON: `req` of doc_call/doc_paint (passed on unchanged), and the
// `options` of print_document, print_file (PrintOptions) and ulvocorrect_set_options
// (Options): the dispatcher checks that the key is present and not null; the handler
// decodes the value before anything else and, when it cannot, answers
// argument_error(command, "options", reason) so the page gets the shell's argument error.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/apps/kind.hpp"
#include "app/backend/shell/call.hpp"
#include "common/result.hpp"

namespace ulvo::shell {
class App;
}

namespace ulvo::app {

using Json = nlohmann::json;
using Bytes = shell::Bytes;
using JsonResult = Result<Json>;
// Raw answers keep the buffer they come in (see shell::RawBytes).
using BytesResult = Result<shell::RawBytes>;
using Headers = std::map<std::string, std::string>;

// The shell's argument errors, as the page receives them.
std::string missing_argument(std::string_view command, std::string_view key);
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// Documents.
JsonResult doc_open(shell::App& app, const std::string& path, bool ignore_lock,
                    const std::optional<std::string>& password);                              // [task]
JsonResult doc_close(shell::App& app, std::uint64_t doc);                                    // [task]
JsonResult warm_engine(shell::App& app);                                                     // [main]
JsonResult doc_call(shell::App& app, std::uint64_t doc, const Json& req);                    // [task]
BytesResult doc_paint(shell::App& app, std::uint64_t doc, const Json& req);                  // [task]

// PDF files, printing and recent files.
JsonResult pdf_open(shell::App& app, const std::string& path);                               // [main]
BytesResult pdf_read(shell::App& app, const std::string& path);                              // [task]
JsonResult printers(shell::App& app);                                                        // [task]
JsonResult print_document(shell::App& app, std::uint64_t doc, const std::string& title,
                          const std::string& pages, const Json& options);                    // [task]
JsonResult print_with_system(shell::App& app, std::uint64_t doc, const std::string& title,
                             const std::string& pages);                                      // [task]
JsonResult print_file(shell::App& app, const std::string& path, const std::string& pages,
                      const Json& options);                                                  // [task]
JsonResult recent_files(shell::App& app, const std::optional<std::string>& add);             // [main]
// The raw body (none when the call carried JSON arguments instead) and the request headers
// (names in lower case: "x-path", "x-temp").
JsonResult pdf_write(shell::App& app, std::optional<std::string_view> body,
                     const Headers& headers);                                                // [task]

// Shell commands.
JsonResult ui_log(shell::App& app, const std::string& message);                              // [main]
JsonResult open_url(shell::App& app, const std::string& url);                                // [task]
JsonResult take_launches(shell::App& app);                                                   // [main]
JsonResult launch_app(shell::App& app, apps::AppKind kind, const std::vector<std::string>& files,
                      bool new_doc);                                                         // [main]
JsonResult route_files(shell::App& app, const std::vector<std::string>& files);              // [main]
JsonResult new_document(shell::App& app, const std::string& kind);                           // [main]
JsonResult app_info(shell::App& app);                                                        // [main]

// Proofreading.
JsonResult ulvocorrect_status(shell::App& app);                                              // [main]
JsonResult ulvocorrect_set_options(shell::App& app, const Json& options);                    // [main]
JsonResult ulvocorrect_open_app(shell::App& app);                                            // [main]
JsonResult ulvocorrect_lookup(shell::App& app, const std::string& what, const std::string& word);  // [task]

// Answer of a stub whose command a later module brings.
inline constexpr const char* kNotYetAvailable = "commande pas encore disponible";

}  // namespace ulvo::app
