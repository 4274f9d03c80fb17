/*
 * Turns a deadline and an idle limit into the timeout of each poll call, worked out afresh after
 * an interrupted wait.
 */
#include "common/deadline.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>

namespace ulvo {

int Deadline::next_wait_ms() const {
  // Rounded up, so 0.4 ms left gives 1 and not 0, which wait_ready takes as expired.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  auto wait = std::min({left, idle, std::chrono::milliseconds(INT_MAX)});
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

bool wait_ready(int fd, short events, const Deadline& deadline) {
  for (;;) {
    int timeout = deadline.next_wait_ms();
    if (timeout == 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace ulvo
