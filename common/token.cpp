/*
 * Draws random tokens from the kernel and compares texts without stopping at the first difference.
 */
#include "common/token.hpp"

#include <cerrno>
#include <sys/random.h>

#include "common/sys_error.hpp"

namespace ulvo {

Result<std::string> random_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues until the buffer is full.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("génération d'un jeton impossible : " + errno_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char digits[] = "0123456789abcdef";
  std::string out(64, '0');
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    // High half first: byte A7 becomes "a7".
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences accumulate over all bytes; volatile keeps the compiler from ending the loop early.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace ulvo
