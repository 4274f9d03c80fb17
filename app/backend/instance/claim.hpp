#pragma once
// Who serves a kind. The serving process of a kind holds an exclusive lock on
// "instances/{kind}.lock" from before its first window until it withdraws its endpoint.
// A start that finds no endpoint to hand its launch to takes that lock; when another
// process holds it, that process is still on its way to listening, so the start keeps
// trying to forward until the holder answers, or takes the lock over when the holder
// ends first. Of any number of starts at once, exactly one serves and every other launch
// reaches it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "app/backend/instance/exchange.hpp"
#include "common/fd.hpp"
#include "common/result.hpp"

namespace ulvo::instance {

// {data folder}/instances/{kind name}.lock
std::filesystem::path lock_file(const std::filesystem::path& data_dir, apps::AppKind kind);

// The lock of one kind, held while the object lives (the system drops it when the
// process ends, however it ends). The lock file itself stays: removing it would let a
// later start lock a new file of the same name while this one is still held.
class ServeLock {
 public:
  ServeLock() = default;
  explicit operator bool() const { return fd_.valid(); }
  void release() { fd_.reset(); }

 private:
  explicit ServeLock(UniqueFd fd) : fd_(std::move(fd)) {}
  friend Result<std::optional<ServeLock>> try_lock(const std::filesystem::path&);
  UniqueFd fd_;
};

// Takes the lock without waiting, creating the file (0600) and its folder when missing:
// the lock, none while another holder has it, or the system's error text when the file
// cannot be made or locked.
Result<std::optional<ServeLock>> try_lock(const std::filesystem::path& path);

struct ClaimLimits {
  // How long a start waits for the holder to listen before it serves on its own.
  std::chrono::milliseconds patience{60000};
  std::chrono::milliseconds retry{100};
  ForwardLimits forward;
};

struct Claim {
  bool forwarded = false;
  // Held when this process serves the kind.
  ServeLock lock;
  // Why this process serves without the lock: the lock file's error, or a holder that
  // never answered. Absent when forwarded or locked.
  std::optional<std::string> problem;
};

// Forwards `launch` to the serving process of `kind`; when there is none, takes the lock,
// or waits as described above. Without the lock and after the patience, the caller serves
// on its own with `problem` set.
Claim claim_or_forward(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch,
                       const ClaimLimits& limits = {});

}  // namespace ulvo::instance
