#pragma once
// BlockingPool: runs blocking jobs (engine requests, files, printing) on threads that are
// started whenever no thread is idle, so a job never waits behind another one. A thread
// left idle for `idle_time` ends.
#include <chrono>
#include <functional>
#include <memory>

namespace ulvo {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds idle_time = std::chrono::seconds(10));
  ~BlockingPool();  // waits for the jobs already given to finish
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `job` on an idle thread, or a new one. An exception leaving a job is reported
  // on standard error and does not end the thread.
  void submit(std::function<void()> job);

  // Threads alive now, idle ones included (for tests and diagnostics).
  std::size_t threads() const;

  struct Shared;  // defined in the .cpp

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace ulvo
