// When a window loads its page again after its web process ended.
#include <gtest/gtest.h>

#include "app/backend/shell/reload_limit.hpp"

namespace ulvo::shell {
namespace {

using namespace std::chrono_literals;

TEST(ReloadLimit, ReloadsUntilTheThirdEndWithinAMinuteThenNeverAgain) {
  struct Case {
    const char* what;
    std::vector<std::chrono::milliseconds> ends;  // since the start
    std::vector<bool> reloads;
  };
  // The minute excludes its own end: ends at 0, 10 and 59 s stop the reloads, while 0, 30 and 60 s
  // do not. Only the latest three ends count: at 95 s the first of them is the one at 40 s, 55 s
  // earlier, so that reload is refused.
  const Case cases[] = {
      {"one end", {0s}, {true}},
      {"three ends in a minute", {0s, 10s, 59s}, {true, true, false}},
      {"the first and third a whole minute apart", {0s, 30s, 60s}, {true, true, true}},
      {"ends spread out", {0s, 50s, 100s, 150s}, {true, true, true, true}},
      {"the third within a minute of the second, not of the first", {0s, 40s, 90s, 95s}, {true, true, true, false}},
      {"given up stays given up", {0s, 1s, 2s, 200s, 400s}, {true, true, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadLimit limit;
    auto start = ReloadLimit::Clock::now();
    std::vector<bool> got;
    // Each end's time is passed in, so 400 seconds need no waiting.
    for (auto at : c.ends) got.push_back(limit.reload_after_end(start + at));
    EXPECT_EQ(got, c.reloads);
  }
}

}  // namespace
}  // namespace ulvo::shell
