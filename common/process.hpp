#pragma once
// Child processes: started with posix_spawn and an argument vector (never a shell), each
// standard stream piped, /dev/null or inherited, no other descriptor passed on, default
// signal dispositions and an empty signal mask in the child. Every child is reaped: by
// Child::wait, or by a detached waiter once the handle goes away.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "common/environment.hpp"
#include "common/fd.hpp"
#include "common/result.hpp"

namespace ulvo {

enum class Stdio { null, pipe, inherit };

struct SpawnOptions {
  // argv[0] is the program; without a "/" it is looked up in the PATH of `env` (this
  // process's PATH when `env` is none or has no PATH).
  std::vector<std::string> argv;
  // None: this process's environment as it is now.
  std::optional<Environment> env;
  Stdio in = Stdio::null;
  Stdio out = Stdio::null;
  Stdio err = Stdio::null;
  // Empty: the current folder.
  std::string cwd;
};

struct ExitStatus {
  int code = -1;   // exit code, when the child exited
  int signal = 0;  // the signal that ended it, 0 when it exited
  bool exited() const { return signal == 0; }
  bool success() const { return signal == 0 && code == 0; }
  // "code de sortie 3" or "signal 9", for error texts.
  std::string describe() const;
  static ExitStatus from_wait_status(int status);
};

class Child {
 public:
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();  // closes the pipes left here; a child still running goes to a detached waiter

  pid_t pid() const;
  // The parent's ends of the piped streams (invalid when not piped, or taken already).
  UniqueFd take_stdin();
  UniqueFd take_stdout();
  UniqueFd take_stderr();

  // These three may be called from different threads at once. kill never reaches a
  // process other than this child: the child is reaped only under the handle's lock.
  ExitStatus wait();
  std::optional<ExitStatus> try_wait();
  void kill(int signal);

  struct State;  // defined in the .cpp

 private:
  explicit Child(std::unique_ptr<State> state);
  friend Result<Child> spawn(const SpawnOptions& options);
  std::unique_ptr<State> state_;
};

// Starts a child. Fails with a French text when it cannot be started (program missing or
// not executable included); the failure's system_error() is the errno value behind it.
Result<Child> spawn(const SpawnOptions& options);

// Whether the process is stopped by a signal (SIGSTOP, SIGTSTP, a debugger), from its state
// in /proc. False when it runs, sleeps or cannot be looked at. The caller makes sure the id
// is still the process it means (a child of its own not yet reaped).
bool process_stopped(pid_t pid);

// Starts a child that nobody waits for; a detached waiter still reaps it.
Result<void> spawn_detached(const SpawnOptions& options);

struct Captured {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed because the time limit passed
};

struct CaptureOptions {
  std::optional<std::string> input;  // written to the child's stdin, then closed
  std::optional<std::chrono::milliseconds> time_limit;
};

// Runs a child to its end, reading both of its output pipes at once with poll while
// writing `input` (the caller ignores SIGPIPE, as both programs do). Stream settings of `options` are ignored: all three are piped
// (stdin is /dev/null when there is no input).
Result<Captured> run_capture(SpawnOptions options, const CaptureOptions& capture = {});

}  // namespace ulvo
