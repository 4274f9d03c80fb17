#pragma once
// One-shot reply channel: a Sender hands exactly one value to its Receiver. The receiver
// waits with a deadline on steady_clock; a sender dropped without sending wakes it with
// RecvError::closed.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace ulvo {

enum class RecvError { timeout, closed };

namespace detail {
template <class T>
struct Slot {
  std::mutex lock;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_gone = false;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Delivers the value; later calls do nothing. Returns false when nothing was sent.
  bool send(T value) {
    if (!slot_) return false;
    {
      std::lock_guard guard(slot_->lock);
      slot_->value.emplace(std::move(value));
      slot_->sender_gone = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
    return true;
  }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard guard(slot_->lock);
      slot_->sender_gone = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
  }
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}

  // The value, or timeout once `deadline` passes, or closed when the sender went away
  // without sending. The value is taken: a second call answers closed.
  std::variant<T, RecvError> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!slot_) return RecvError::closed;
    std::unique_lock guard(slot_->lock);
    if (!slot_->ready.wait_until(guard, deadline, [&] { return slot_->sender_gone; }))
      return RecvError::timeout;
    if (!slot_->value) return RecvError::closed;
    T value = std::move(*slot_->value);
    slot_->value.reset();
    return value;
  }

  std::variant<T, RecvError> recv_for(std::chrono::steady_clock::duration limit) {
    return recv_until(std::chrono::steady_clock::now() + limit);
  }

 private:
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto slot = std::make_shared<detail::Slot<T>>();
  return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace ulvo
