/*
 * Decides whether a start hands its launch to a process already serving the kind or becomes the
 * server itself. claim_or_forward tries the endpoint first, then alternates between taking the
 * lock and forwarding again until one succeeds, the lock file fails or the patience runs out.
 * try_lock never waits, so the pace of the loop is set by the retry sleep and the forward
 * time-outs.
 */
#include "app/backend/instance/claim.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/private_temp.hpp"
#include "common/sys_error.hpp"

namespace ulvo::instance {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path lock_file(const fs::path& data_dir, apps::AppKind kind) {
  return data_dir / "instances" / (std::string(apps::kind_name(kind)) + ".lock");
}

Result<std::optional<ServeLock>> try_lock(const fs::path& path) {
  if (auto made = make_data_dir(path.parent_path()); !made) return std::move(made).take_error();
  auto failure = [&](int error) { return fail(path.string() + " : " + errno_text(error), error); };
  // A few rounds at most: another round is needed only when the name was replaced between
  // the open and the lock.
  for (int round = 0; round < 8; ++round) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd) return failure(errno);
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0) return failure(errno);
    if (!S_ISREG(held.st_mode)) return failure(EINVAL);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      // A held lock is a successful result with an empty optional, which the caller must keep
      // apart from an error: the first means wait, the second ends the claim.
      if (errno == EWOULDBLOCK) return std::optional<ServeLock>();
      if (errno == EINTR) continue;
      return failure(errno);
    }
    // The lock guards the file the name stands for now, or nothing.
    struct stat named {};
    // flock holds the opened file, not its name. If the name now leads to another inode, a second
    // start could lock that one too, so this descriptor is closed, which drops its lock, and the
    // next round opens the new file.
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      return std::optional<ServeLock>(ServeLock(std::move(fd)));
  }
  return failure(EAGAIN);
}

Claim claim_or_forward(const fs::path& data_dir, apps::AppKind kind, const apps::Launch& launch,
                       const ClaimLimits& limits) {
  Claim claim;
  if (forward(data_dir, kind, launch, limits.forward)) {
    claim.forwarded = true;
    return claim;
  }
  const fs::path path = lock_file(data_dir, kind);
  const auto end = Clock::now() + limits.patience;
  for (;;) {
    auto locked = try_lock(path);
    if (!locked) {
      claim.problem = locked.error();
      return claim;
    }
    if (*locked) {
      claim.lock = std::move(**locked);
      return claim;
    }
    // The holder is still starting: its endpoint appears once it listens.
    if (Clock::now() >= end) {
      claim.problem = "un autre démarrage tient " + path.string() + " sans répondre";
      return claim;
    }
    // The end is checked before this sleep, so a claim can outlast the patience by one retry plus
    // one forward attempt.
    std::this_thread::sleep_for(limits.retry);
    if (forward(data_dir, kind, launch, limits.forward)) {
      claim.forwarded = true;
      return claim;
    }
  }
}

}  // namespace ulvo::instance
