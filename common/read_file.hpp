#pragma once
// Reading a whole file into memory, without exceptions.
#include <string>

#include "common/result.hpp"

namespace ulvo {

// The file's bytes; "{path} : {system error text}" when it cannot be opened or read
// (a folder included).
Result<std::string> read_file(const std::string& path);

}  // namespace ulvo
