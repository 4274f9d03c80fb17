/*
 * Implements the test rig: it builds an Engines from host callbacks that read the rig's switches
 * at the moment the pool calls them. A setter therefore affects later starts and leaves running
 * engines as they are. The callbacks may run on other threads, so the switches and the
 * configuration count are guarded by lock_, while events have a lock of their own in a shared
 * record.
 */
#include "app/backend/pool/tests/rig.hpp"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace ulvo::pool::test {

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is tested before the deadline, so it is tried at least once, even with a limit
    // of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::optional<std::string> engine_env(client::Engine& engine, const std::string& name) {
  auto reply = engine.request({{"cmd", "env"}}, 60s);
  // A failed request gives the same answer as a variable that is not set.
  if (!reply) return std::nullopt;
  // The "=" belongs to the prefix so that a longer name does not match: "A=" does not fit "AB=1".
  std::string prefix = name + "=";
  for (const auto& entry : reply->value["env"]) {
    const auto& text = entry.get_ref<const std::string&>();
    if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
  }
  return std::nullopt;
}

EnginePtr adopt(Engines& engines, std::uint64_t doc) {
  auto taken = engines.take_engine(doc, true);
  if (!taken) return nullptr;
  engines.set_doc_slot(doc, taken->slot);
  engines.insert_doc(doc, taken->engine);
  return taken->engine;
}

bool process_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state follows the command name in parentheses.
  auto close = text.rfind(')');
  // The command name may itself contain parentheses, hence the search for the last one. In "42 (a)
  // b) S 1" the state S stands two characters after it, past a space.
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

Rig::Rig(Kind kind, bool proofreading, client::Timeouts timeouts)
    : kind_(kind), proofreading_(proofreading) {
  Host host;
  host.engine_config = [this](std::size_t slot, bool grammar) -> Result<client::EngineConfig> {
    std::unique_lock guard(lock_);
    ++asked_;
    changed_.notify_all();
    // Waiting releases lock_, so other starts can come in and be counted. With hold_ at 0 the
    // condition holds at once. After 60 seconds the start goes on regardless, so a missing partner
    // cannot hang the test.
    changed_.wait_for(guard, 60s, [&] { return asked_ >= hold_; });
    if (config_error_) return fail(*config_error_);
    client::EngineConfig config = client::test::config_for(client::test::fake_engine(dir_, fake_));
    config.profile_root = dir_.path / "moteur";
    // One profile per slot, so that engines running side by side do not share a directory.
    config.profile = dir_.path / "moteur" / ("profil-" + std::to_string(slot));
    config.grammar_url = address(grammar);
    return config;
  };
  host.grammar_address = [this](bool grammar) {
    std::lock_guard guard(lock_);
    return address(grammar);
  };
  host.spare_grammar = [this] { return kind_ == Kind::writer; };
  // Captures the shared record and not the rig: an engine's reader thread may still emit once the
  // rig is gone.
  host.emit = [record = record_](nlohmann::json event) {
    std::lock_guard guard(record->lock);
    record->events.push_back(std::move(event));
    record->changed.notify_all();
  };
  host.spawn_blocking = [this](std::function<void()> job) { blocking_.submit(std::move(job)); };
  host.on_main_thread = [this] {
    std::lock_guard guard(lock_);
    // While no main thread has been named, main_ is empty and equals no thread id, so the answer
    // is false.
    return main_ == std::this_thread::get_id();
  };
  host.timeouts = timeouts;
  engines_ = std::make_unique<Engines>(std::move(host));
}

// The host callbacks point back into this rig, so the pool goes first, while the members they use
// still exist.
Rig::~Rig() { engines_.reset(); }

// Called with lock_ held.
std::optional<std::string> Rig::address(bool grammar) {
  if (!grammar || kind_ == Kind::sheet || !proofreading_) return std::nullopt;
  return kServiceUrl;
}

void Rig::set_proofreading(bool on) {
  std::lock_guard guard(lock_);
  proofreading_ = on;
}

void Rig::set_fake(std::map<std::string, std::string> vars) {
  std::lock_guard guard(lock_);
  fake_ = std::move(vars);
}

void Rig::fail_config(std::optional<std::string> error) {
  std::lock_guard guard(lock_);
  config_error_ = std::move(error);
}

void Rig::hold_configs(int count) {
  std::lock_guard guard(lock_);
  // Counts from the configurations already asked for: after 1, holding 2 waits until the total is
  // 3.
  hold_ = asked_ + count;
}

void Rig::make_this_the_main_thread() {
  std::lock_guard guard(lock_);
  main_ = std::this_thread::get_id();
}

int Rig::configs_asked() {
  std::lock_guard guard(lock_);
  return asked_;
}

std::vector<nlohmann::json> Rig::events() {
  std::lock_guard guard(record_->lock);
  return record_->events;
}

bool Rig::wait_event(const nlohmann::json& event, std::chrono::seconds limit) {
  std::unique_lock guard(record_->lock);
  // Searches the whole record on each wake-up, so an event that arrived before the call counts
  // too.
  return record_->changed.wait_for(guard, limit, [&] {
    for (const auto& e : record_->events)
      if (e == event) return true;
    return false;
  });
}

bool Rig::wait_spare(std::chrono::seconds limit) {
  return eventually([this] { return engines_->has_spare(); }, limit);
}

}  // namespace ulvo::pool::test
