#include "common/pool.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace ulvo {

struct BlockingPool::Shared {
  std::mutex lock;
  std::condition_variable work;   // a job was queued, or the pool stops
  std::condition_variable gone;   // a thread ended
  std::deque<std::function<void()>> jobs;
  std::size_t idle = 0;
  std::size_t alive = 0;
  bool stopping = false;
  std::chrono::milliseconds idle_time;
};

namespace {

void run_worker(std::shared_ptr<BlockingPool::Shared> s) {
  std::unique_lock guard(s->lock);
  for (;;) {
    while (!s->jobs.empty()) {
      auto job = std::move(s->jobs.front());
      s->jobs.pop_front();
      guard.unlock();
      try {
        job();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "UlvoOffice : tâche en échec : %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "UlvoOffice : tâche en échec\n");
      }
      job = nullptr;  // release what the job held before going idle
      guard.lock();
    }
    if (s->stopping) break;
    ++s->idle;
    bool woke = s->work.wait_for(guard, s->idle_time, [&] { return !s->jobs.empty() || s->stopping; });
    --s->idle;
    if (!woke) break;
  }
  --s->alive;
  s->gone.notify_all();
}

}  // namespace

BlockingPool::BlockingPool(std::chrono::milliseconds idle_time) : shared_(std::make_shared<Shared>()) {
  shared_->idle_time = idle_time;
}

BlockingPool::~BlockingPool() {
  std::unique_lock guard(shared_->lock);
  shared_->stopping = true;
  shared_->work.notify_all();
  shared_->gone.wait(guard, [&] { return shared_->alive == 0; });
}

void BlockingPool::submit(std::function<void()> job) {
  std::unique_lock guard(shared_->lock);
  shared_->jobs.push_back(std::move(job));
  // Each queued job beyond the idle threads gets a new thread.
  if (shared_->idle >= shared_->jobs.size()) {
    shared_->work.notify_one();
    return;
  }
  ++shared_->alive;
  try {
    std::thread(run_worker, shared_).detach();
  } catch (...) {
    --shared_->alive;
    if (shared_->alive == 0) {
      // No thread at all to run it: run it here rather than lose it.
      auto last = std::move(shared_->jobs.back());
      shared_->jobs.pop_back();
      guard.unlock();
      last();
    }
  }
}

std::size_t BlockingPool::threads() const {
  std::lock_guard guard(shared_->lock);
  return shared_->alive;
}

}  // namespace ulvo
