#pragma once
// Test helper: waits for a condition with a generous ceiling, checking it often.
#include <chrono>
#include <functional>
#include <thread>

namespace ulvo::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

}  // namespace ulvo::testing
