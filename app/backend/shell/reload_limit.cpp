/*
 * Counts ends in a sliding minute: ends at 0, 30 and 60 s still reload, at 0, 30 and 59 s give up.
 */
#include "app/backend/shell/reload_limit.hpp"

namespace ulvo::shell {

bool ReloadLimit::reload_after_end(Clock::time_point now) {
  if (given_up_) return false;
  ends_.push_back(now);
  while (!ends_.empty() && now - ends_.front() >= kSpan) ends_.pop_front();
  given_up_ = ends_.size() >= static_cast<std::size_t>(kEnds);
  return !given_up_;
}

}  // namespace ulvo::shell
