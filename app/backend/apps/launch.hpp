#pragma once
// Launch requests (files to open, and whether to open a new document) and the command
// line that gives the process its kind and its first request.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/apps/kind.hpp"

namespace ulvo::apps {

struct Launch {
  std::vector<std::string> files;
  bool new_doc = false;
  bool operator==(const Launch&) const = default;
};

// {"files":[...],"new_doc":false}, without white space.
std::string launch_to_json(const Launch& launch);
// A JSON array of launches.
std::string launches_to_json(const std::vector<Launch>& launches);
nlohmann::json launch_value(const Launch& launch);

// An object with "files" (array of strings, required) and "new_doc" (boolean, optional);
// other keys ignored; a repeated key, or any other breach, rejects the whole text.
std::optional<Launch> launch_from_json(std::string_view text);

struct Startup {
  AppKind kind = AppKind::office;
  Launch launch;
};

// Reads the arguments after the program name: "--app KIND", "--app=KIND", "--new",
// other options ignored, everything else a file kept when it is a regular file (as the
// text of its canonical path, path_text). The kind comes from the last --app naming one,
// else `ulvo_app`, else the file stem of `program_path`, else office. Never fails.
Startup parse_args(const std::vector<std::string>& args, std::string_view program_path,
                   const std::optional<std::string>& ulvo_app);

// The start-up call: arguments after argv[0]; argv[0] as program path when its stem
// names a kind, else the running executable; ULVO_APP when set and valid UTF-8.
Startup parse_command_line(int argc, char** argv);

}  // namespace ulvo::apps
