#include "common/sys_error.hpp"

#include <cstring>

namespace ulvo {

std::string errno_text(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("erreur ") + std::to_string(error);
}

std::string file_error(std::string_view path, int error) {
  std::string out(path);
  out += " : ";
  out += errno_text(error);
  return out;
}

}  // namespace ulvo
