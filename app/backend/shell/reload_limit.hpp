#pragma once
// When a window loads its page again after its web process ended unexpectedly: after each
// end, unless it is the third within a minute. A page that keeps crashing its process would
// otherwise keep the machine busy reloading it; the window then stays as it is and says so.
#include <chrono>
#include <deque>

namespace ulvo::shell {

class ReloadLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kEnds = 3;
  static constexpr std::chrono::seconds kSpan{60};

  // Records an end of the web process at `now`; true when the page is to be loaded again.
  // Once it has answered false it stays false: the window has given up on its page.
  bool reload_after_end(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
  bool given_up_ = false;
};

}  // namespace ulvo::shell
