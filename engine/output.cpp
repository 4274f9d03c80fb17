/*
 * Frames leave under one lock, with the writing thread recorded so that the out-of-memory handler
 * can tell a half-made frame of its own.
 */
#include "engine/output.hpp"

#include <unistd.h>

#include <cstdio>

namespace ulvo::engine {

void quick_exit_now(int status) {
  std::fflush(stderr);
  ::_exit(status);
}

void write_or_exit(FrameWriter& out, const nlohmann::json& message, std::string_view bytes) {
  std::lock_guard<std::mutex> guard(out.lock);
  // Declared after the guard, so it is destroyed first and clears the owner while the lock is
  // still held.
  struct Owner {
    FrameWriter& out;
    explicit Owner(FrameWriter& o) : out(o) { out.owner.store(std::this_thread::get_id()); }
    ~Owner() { out.owner.store(std::thread::id()); }
  } owner(out);
  bool written = false;
  try {
    written = protocol::write_frame(out.writer, message, bytes).ok();
  } catch (...) {
    out.broken = true;
    throw;
  }
  if (!written) quick_exit_now(0);
}

}  // namespace ulvo::engine
