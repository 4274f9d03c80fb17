#pragma once
// Reading a whole file into memory, and opening a regular file for reading, without
// exceptions.
#include <sys/stat.h>

#include <string>

#include "common/fd.hpp"
#include "common/result.hpp"

namespace ulvo {

// The file's bytes; "{path} : {system error text}" when it cannot be opened or read
// (a folder included).
Result<std::string> read_file(const std::string& path);

// Opens `path` for reading when it names a regular file, and fills `st` with what was
// opened. Nothing else is opened: a pipe or device of that name never blocks the call.
// Fails with "{path} : {system error text}" when the file does not exist or cannot be
// read, with that form and the system's text for EISDIR for a folder, and with
// "{path} n'est pas un fichier" for anything else; the failure's system_error() is the
// errno value behind it (EISDIR for a folder, 0 for anything else).
Result<UniqueFd> open_regular_file(const std::string& path, struct stat& st);

}  // namespace ulvo
