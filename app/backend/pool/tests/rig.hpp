#pragma once
// Test rig of the engine pool: an Engines whose engines are fake engines scripted by their
// environment, a proofreading state the test can switch, and a record of the "engine"
// events the page would receive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/pool/engines.hpp"
#include "common/pool.hpp"
#include "engine/client/tests/support.hpp"

namespace ulvo::pool::test {

using namespace std::chrono_literals;

inline constexpr const char* kServiceUrl = "http://127.0.0.1:4711/jeton/v2";

enum class Kind { office, writer, sheet };

// Waits for a condition that other threads make true; false when the deadline passes.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s);

// The value of `name` in the engine's environment (asked through the fake's "env").
std::optional<std::string> engine_env(client::Engine& engine, const std::string& name);

// True while a process with this id exists and has not ended (zombies count as ended).
bool process_running(pid_t pid);

// A document open in an engine of the pool under `doc`, as doc_open leaves it after a
// successful load (no load is sent); null when no engine could be had.
EnginePtr adopt(Engines& engines, std::uint64_t doc);

class Rig {
 public:
  explicit Rig(Kind kind = Kind::writer, bool proofreading = false,
               client::Timeouts timeouts = client::test::quick_timeouts());
  ~Rig();

  Engines& engines() { return *engines_; }

  // Proofreading switched on or off (the service runs throughout).
  void set_proofreading(bool on);
  // Variables of the fake engines started from now on.
  void set_fake(std::map<std::string, std::string> vars);
  // engine_config fails from now on with this text (none: it works again).
  void fail_config(std::optional<std::string> error);
  // engine_config waits until `count` configurations have been asked for (so that that
  // many starts overlap).
  void hold_configs(int count);
  // Engine releases count as happening on this thread's event loop.
  void make_this_the_main_thread();

  int configs_asked();
  std::vector<nlohmann::json> events();
  bool wait_event(const nlohmann::json& event, std::chrono::seconds limit = 60s);
  // Waits until a prepared spare is in the pool.
  bool wait_spare(std::chrono::seconds limit = 60s);

 private:
  std::optional<std::string> address(bool grammar);

  client::test::TempDir dir_;
  Kind kind_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool proofreading_;
  std::map<std::string, std::string> fake_;
  std::optional<std::string> config_error_;
  int hold_ = 0;
  int asked_ = 0;
  // Reader threads of engines may outlive the rig: the events live as long as they do.
  struct Record {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<nlohmann::json> events;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  std::optional<std::thread::id> main_;
  BlockingPool blocking_;
  std::unique_ptr<Engines> engines_;
};

}  // namespace ulvo::pool::test
