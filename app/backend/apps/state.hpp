#pragma once
// AppState: what the whole program shares about this process, registered with the shell as
// managed state at start-up and kept until the process ends.
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"

namespace ulvo::apps {

class AppState {
 public:
  AppState(std::filesystem::path data_dir, std::vector<Launch> launches, AppKind kind)
      : data_dir_(std::move(data_dir)), launches_(std::move(launches)), kind_(kind) {}

  // The application data folder; never changes.
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The kind this process serves; never changes.
  AppKind kind() const { return kind_; }

  // Appends a pending launch (the single-instance listener).
  void push_launch(Launch launch) {
    std::lock_guard guard(lock_);
    launches_.push_back(std::move(launch));
  }
  // Returns the pending launches in arrival order and empties the list.
  std::vector<Launch> take_launches() {
    std::lock_guard guard(lock_);
    return std::exchange(launches_, {});
  }

 private:
  const std::filesystem::path data_dir_;
  std::mutex lock_;
  std::vector<Launch> launches_;
  const AppKind kind_;
};

}  // namespace ulvo::apps
