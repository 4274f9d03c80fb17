#pragma once
// Helpers of the engine client's tests: a private folder, fake engines scripted by their
// environment, and a handler that records what it receives.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/testing/temp_dir.hpp"
#include "engine/client/engine.hpp"

namespace ulvo::client::test {

using ulvo::testing::TempDir;

// A program that starts the fake engine with the given variables set.
std::filesystem::path fake_engine(const TempDir& dir, const std::map<std::string, std::string>& vars);

EngineConfig config_for(const std::filesystem::path& program);

// Fast time limits for tests.
Timeouts quick_timeouts();

// Records every message given to the handler; waits for one with a deadline.
class Events {
 public:
  EventHandler handler();
  bool wait_for_exit(std::chrono::seconds limit = std::chrono::seconds(60));
  std::vector<nlohmann::json> all();

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<nlohmann::json> seen;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ulvo::client::test
