#include "engine/memory.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "common/sys_error.hpp"

namespace ulvo::engine {
namespace {

// What the handler needs, made ready while memory could still be had.
struct Exhaustion {
  SharedWriter writer;
  int fd = -1;
  std::string line;    // for standard error
  std::string before;  // the answer's JSON up to the id
  std::string after;   // and after it
  std::atomic<std::int64_t> id{-1};
  std::atomic_flag taken = ATOMIC_FLAG_INIT;
};

Exhaustion& exhaustion() {
  static Exhaustion* state = new Exhaustion();  // never destroyed: other threads may still fail
  return *state;
}

void write_whole(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

void put_le32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The frame writer's lock, unless this thread holds it (a frame of its own half made) or it
// stays held for a second.
bool take_writer(FrameWriter& writer) {
  if (writer.owner.load() == std::this_thread::get_id()) return false;
  for (int i = 0; i < 100; ++i) {
    if (writer.lock.try_lock()) return true;
    ::usleep(10000);
  }
  return false;
}

// std::new_handler: never returns.
void out_of_memory() {
  Exhaustion& s = exhaustion();
  // One answer: a second thread that runs out waits for the end.
  if (s.taken.test_and_set()) {
    for (;;) ::pause();
  }
  write_whole(STDERR_FILENO, s.line.data(), s.line.size());
  std::int64_t id = s.id.load();
  if (s.writer && id >= 0 && take_writer(*s.writer)) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%" PRId64, id);
    std::size_t json = s.before.size() + static_cast<std::size_t>(n) + s.after.size();
    char header[8];
    put_le32(header, static_cast<std::uint32_t>(json));
    put_le32(header + 4, 0);
    // Every frame is flushed whole under the lock: nothing of another one is pending.
    write_whole(s.fd, header, sizeof header);
    write_whole(s.fd, s.before.data(), s.before.size());
    write_whole(s.fd, digits, static_cast<std::size_t>(n));
    write_whole(s.fd, s.after.data(), s.after.size());
  }
  ::_exit(exit_memory_exhausted);
}

}  // namespace

std::string memory_text(std::uint64_t mib) {
  if (mib < 1024) return std::to_string(mib) + " Mio";
  std::uint64_t tenths = (mib * 10 + 512) / 1024;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + " Gio";
}

std::string memory_exhausted_text(std::uint64_t mib) {
  return "document trop volumineux pour la mémoire permise (" + memory_text(mib) + " par document)";
}

Result<void> limit_memory(std::uint64_t mib, SharedWriter writer, int protocol_fd) {
  rlimit current{};
  if (::getrlimit(RLIMIT_DATA, &current) != 0) return fail(errno_text(errno));
  constexpr std::uint64_t most = std::uint64_t(1) << 40;  // beyond any memory: no overflow below
  rlim_t wanted = static_cast<rlim_t>(std::min(mib, most)) << 20;
  if (current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted) wanted = current.rlim_max;
  // Soft and hard alike: nothing in the process may lift it again.
  rlimit bound{wanted, wanted};
  if (::setrlimit(RLIMIT_DATA, &bound) != 0) return fail(errno_text(errno));

  std::uint64_t shown = static_cast<std::uint64_t>(wanted >> 20);
  Exhaustion& s = exhaustion();
  s.writer = std::move(writer);
  s.fd = protocol_fd;
  s.line = "ulvo-engine : mémoire épuisée (limite de " + memory_text(shown) + ")\n";
  nlohmann::json error = memory_exhausted_text(shown);
  s.before = "{\"error\":" + error.dump() + ",\"id\":";
  s.after = ",\"ok\":false}";
  std::set_new_handler(out_of_memory);
  return {};
}

void note_request(const nlohmann::json& id) {
  std::int64_t value = -1;
  if (id.is_number_unsigned() && id.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    value = static_cast<std::int64_t>(id.get<std::uint64_t>());
  } else if (id.is_number_integer() && id.get<std::int64_t>() >= 0) {
    value = id.get<std::int64_t>();
  }
  exhaustion().id.store(value);
}

}  // namespace ulvo::engine
