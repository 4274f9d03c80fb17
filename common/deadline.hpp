#pragma once
// How long a peer on a socket may take: every wait for it is bounded by an idle limit,
// and all of them together by one deadline, so a peer that sends a byte now and then
// can hold a connection no longer than the deadline allows.
#include <chrono>

namespace ulvo {

struct Deadline {
  std::chrono::steady_clock::time_point end;
  std::chrono::milliseconds idle;

  static Deadline from_now(std::chrono::milliseconds whole, std::chrono::milliseconds idle) {
    return {std::chrono::steady_clock::now() + whole, idle};
  }
  // Milliseconds the next wait may last: the idle limit, cut short by the deadline; 0
  // once the deadline has passed.
  int next_wait_ms() const;
};

// Waits until `fd` is ready for `events` (poll's flags). False when the wait runs out or
// poll fails.
bool wait_ready(int fd, short events, const Deadline& deadline);

}  // namespace ulvo
