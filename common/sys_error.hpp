#pragma once
// The system's text for an errno value, and the "path : error" form of file errors.
#include <string>
#include <string_view>

namespace ulvo {

std::string errno_text(int error);
// "{path} : {system error text}"
std::string file_error(std::string_view path, int error);

}  // namespace ulvo
