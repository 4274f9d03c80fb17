#pragma once
// The shell's own commands, apart from the dispatcher: the front end's log, links,
// routing of files to the kinds that open them and new untitled documents.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo::shellcmds {

// ---- ui_log

// The message cut to its first `max_chars` characters (Unicode scalar values).
std::string_view cut_characters(std::string_view text, std::size_t max_chars);

// "[{seconds}] {product} : {message cut to 2000 characters}\n"
std::string log_line(std::int64_t seconds, std::string_view product, std::string_view message);

// Writes "interface : " and the line to `err_fd`, and appends the line to
// "interface.log" in the data folder (created when missing). Never fails.
void ui_log(const std::filesystem::path& data_dir, apps::AppKind kind, std::string_view message,
            int err_fd = 2);

// ---- open_url

// Links of the schemes http, https and mailto (any letter case) without a control
// character; otherwise "lien non pris en charge : {url}".
Result<void> check_url(std::string_view url);

// The link checked, then opened with the desktop's default program (xdg-open found
// through the PATH of `env`), waiting for it to end.
Result<void> open_url(std::string_view url, const Environment& env);

// ---- route_files

struct Routing {
  std::vector<std::string> retained;
  // One group per other kind, in the order the kinds first occur.
  std::vector<std::pair<apps::AppKind, std::vector<std::string>>> groups;
};

// Which paths a window of kind `here` keeps, and which go to which kind.
Routing route(apps::AppKind here, const std::vector<std::string>& files);

// Paths from the page must not hold a NUL byte (a program would see them cut short):
// "chemin invalide : octet nul".
Result<void> check_paths(const std::vector<std::string>& files);

using Launcher = std::function<Result<void>(apps::AppKind, const apps::Launch&)>;

// Hands each group to its kind through `launcher` in order, stopping at the first
// failure (its text is the answer); answers the retained paths. Paths are checked first.
Result<std::vector<std::string>> route_files(apps::AppKind here, const std::vector<std::string>& files,
                                             const Launcher& launcher);

// ---- new_document

// "text" docx, "spreadsheet" xlsx, "presentation" pptx, "drawing" odg; else
// "type inconnu : {kind}".
Result<std::string> template_extension(std::string_view kind);

// Copies "vierge.{ext}" of `templates_dir` to "Sans titre {ms}.{ext}" in `folder`,
// created exclusively: when the name is taken the next number is used. Answers the new
// file's path. The caller makes sure `folder` exists and is private.
Result<std::string> copy_template(const std::filesystem::path& templates_dir, std::string_view extension,
                                  const std::filesystem::path& folder, std::int64_t milliseconds);

// The whole command: the templates folder from the installation lookup, the private
// temporary folder, the current time.
Result<std::string> new_document(std::string_view kind);

}  // namespace ulvo::shellcmds
