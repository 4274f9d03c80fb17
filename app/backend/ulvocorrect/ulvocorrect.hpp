#pragma once
// State of the bridge to the UlvoCorrect proofreader: its registration (read once), the
// user's proofreading options, the checker shared with the local proofreading service,
// and the questions the rest of the program asks: the options in force, the address an
// engine is given, and the status shown to the front end.
//
// The service address in `Corrector::url` carries the service's token: it is never
// logged or shown.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/backend/apps/kind.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo::ulvocorrect {

struct Options {
  bool enabled = true;
  bool international = false;
  std::string variant = "toutes";
  bool style = false;
  bool regional = true;
  bool operator==(const Options&) const = default;
};

// The five keys in field order.
nlohmann::ordered_json options_to_json(const Options& options);
// The options file's text: one entry per line, indented by two spaces, no final newline.
std::string options_file_text(const Options& options);
// An object (known keys set fields, others ignored) or an array of up to five values in
// field order; absent fields keep their defaults. None when a value has the wrong type,
// the array is too long, or the value is neither. A repeated key is refused by the
// strict reader that produced the value (parse_options_text does both).
std::optional<Options> options_from_value(const nlohmann::json& value);
std::optional<Options> parse_options_text(std::string_view text);
// Never fails: anything unusable gives the defaults.
Options read_options(const std::filesystem::path& file);
// Creates the folder when missing and replaces the file atomically.
Result<void> write_options(const std::filesystem::path& file, const Options& options);

// UlvoCorrect's registration as read at start-up.
struct Shared {
  std::optional<std::string> version;
  std::optional<std::filesystem::path> cli;  // an existing regular file
  std::optional<std::filesystem::path> app;  // something exists there
  std::filesystem::path settings_file;
  bool enabled = false;    // enabled for UlvoOffice, and cli present
  bool installed = false;  // the file was read and holds one JSON value
};

// "pelmora/ulvocorrect.json" in the configuration folder: XDG_CONFIG_HOME when it is an
// absolute path, else ".config" in the home folder (HOME, USERPROFILE, then the
// password database; never the current folder).
std::filesystem::path registration_file(const Environment& env);
Shared read_registration(const std::filesystem::path& settings_file);

// What the local service checks with; shared by the Corrector and the service threads.
class Checker {
 public:
  Checker(std::string program, Options options) : program(std::move(program)), options_(std::move(options)) {}
  const std::string program;
  Options current_options() const;
  void set_options(Options options);

 private:
  mutable std::mutex lock_;
  Options options_;
};

struct Corrector {
  Shared shared;
  std::filesystem::path options_file;
  std::shared_ptr<Checker> checker;  // present exactly while the service runs
  std::optional<std::string> url;    // "http://127.0.0.1:{port}/{token}/v2", with checker

  // The options in force: the checker's, else read afresh from the options file.
  Options options() const;
  // The service address for engines of `kind`: office or writer, options enabled, and
  // the service running; none otherwise.
  std::optional<std::string> engine_url(apps::AppKind kind) const;
};

// The Corrector as application state, behind its one lock. The lock is taken before the
// checker's own lock, never the other way round.
struct CorrectorState {
  std::mutex lock;
  Corrector corrector;
};

// The status object answered to the front end (keys in byte order).
nlohmann::json corrector_status(const Corrector& corrector, apps::AppKind kind);

}  // namespace ulvo::ulvocorrect
