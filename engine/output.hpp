#pragma once
// The engine's frame writer: one buffered writer over the private duplicate of standard
// output, behind one lock, shared by the request loop and LibreOffice's callback threads.
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/protocol/protocol.hpp"

namespace ulvo::engine {

struct FrameWriter {
  explicit FrameWriter(protocol::WriteFn sink) : writer(std::move(sink)) {}
  explicit FrameWriter(int fd) : writer(fd) {}

  std::mutex lock;
  protocol::Writer writer;
  // Set when a holder of the lock failed half-way through a frame; shutdown then does not
  // flush what is left in the buffer.
  bool broken = false;
  // The thread inside write_or_exit, for the out-of-memory handler (engine/memory.hpp).
  std::atomic<std::thread::id> owner{};
};

using SharedWriter = std::shared_ptr<FrameWriter>;

// Writes one whole frame under the writer's lock. When the parent can no longer be written
// to, the process ends at once with status 0 (from any thread, without running static
// destructors while LibreOffice's threads are alive).
void write_or_exit(FrameWriter& out, const nlohmann::json& message, std::string_view bytes);

// An event or deferred reply: one frame with an empty binary part.
inline void send(FrameWriter& out, const nlohmann::json& message) {
  write_or_exit(out, message, {});
}

// Flushes standard error and ends the process with `status`, skipping exit handlers.
[[noreturn]] void quick_exit_now(int status);

}  // namespace ulvo::engine
