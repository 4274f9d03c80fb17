/*
 * Starts child processes, keeps the parent's ends of their pipes, and collects how they ended.
 * spawn builds the pipes, signal settings and argument lists, lets spawn_program search for the
 * executable, and puts pid and pipe ends in a State owned by the returned Child. wait, try_wait
 * and kill share that State under its lock, so whichever thread reaps first stores the status for
 * the others. run_capture sits on top: it feeds stdin and drains both outputs in one poll loop,
 * then waits for the end. Dropping a handle closes its remaining pipes and leaves a running child
 * to a background waiter.
 */
#include "common/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "common/sys_error.hpp"

namespace ulvo {

std::string ExitStatus::describe() const {
  if (signal != 0) return "signal " + std::to_string(signal);
  return "code de sortie " + std::to_string(code);
}

// exit(3) gives code 3 and signal 0; death by SIGKILL gives signal 9 and leaves code at -1, so
// success() is false.
ExitStatus ExitStatus::from_wait_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

// lock guards reaped and status. pid is set once, before the Child exists, and is read without the
// lock. The struct lives behind a pointer because a mutex cannot move with its handle.
struct Child::State {
  pid_t pid = -1;
  std::mutex lock;
  bool reaped = false;
  ExitStatus status;
  UniqueFd in, out, err;
};

namespace {

// Takes the bare pid, since the State is destroyed with the handle while the thread may still be
// waiting. The caller must not have reaped the child already, or the id could belong to another
// one.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: try once more without blocking; a zombie stays otherwise.
    int status;
    ::waitpid(pid, &status, WNOHANG);
  }
}

// Marks the state reaped from a waitpid result. Called with the lock held.
void record(Child::State& s, int status);

// The search path for a bare program name: the child's PATH, else this process's own, else
// the system's default.
std::string search_path(const Environment& env) {
  if (auto path = env_get(env, "PATH")) return *path;
  if (const char* own = std::getenv("PATH")) return own;
  return "/bin:/usr/bin";
}

// Starts `program` as execvp would find it, but through the PATH of the child's own
// environment. A name with "/" is started as it is. Candidates that are missing are passed
// over; one that exists but cannot be run is remembered, and reported (EACCES) when no
// later one starts. Answers 0 or the errno value.
int spawn_program(pid_t& pid, const std::string& program, const std::string& cwd, const Environment& env,
                  const posix_spawn_file_actions_t& actions, const posix_spawnattr_t& attr, char* const argv[],
                  char* const envp[]) {
  if (program.find('/') != std::string::npos)
    return ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp);
  std::string search = search_path(env);
  // The answer when no entry holds the program; one EACCES along the way replaces it for good.
  int error = ENOENT;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = search.find(':', start);
    // "/a::/b" yields "/a", "" and "/b"; the last entry has no colon after it and runs to the end.
    std::string dir = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry is the current folder; relative entries are the child's, after cwd.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    // stat runs in this process, but the spawn resolves its path after the child's chdir. With cwd
    // "/srv" and entry "bin", the check looks at "/srv/bin/x" while the child is given "bin/x".
    std::string seen_here = candidate[0] != '/' && !cwd.empty() ? cwd + "/" + candidate : candidate;
    struct stat st;
    if (::stat(seen_here.c_str(), &st) == 0) {
      // A folder or device bearing the program's name counts as not runnable, and the search goes
      // on.
      int rc = S_ISREG(st.st_mode) ? ::posix_spawn(&pid, candidate.c_str(), &actions, &attr, argv, envp) : EACCES;
      // Success ends the search, and so does an error that another folder would not cure, such as
      // ENOMEM.
      if (rc != EACCES && rc != ENOENT && rc != ENOTDIR) return rc;
      if (rc == EACCES) error = EACCES;
    } else if (errno == EACCES) {
      error = EACCES;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return error;
}

}  // namespace

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;

// The old state moves into a local handle, whose destructor closes its pipes and sees to the old
// child's reaping. Without the self check, assigning a handle to itself would drop its own child.
Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Child dropped(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

// A moved-from handle has no state and nothing to release. Pipes close first, so a child reading
// stdin sees its end. try_wait also answers for a child reaped earlier, which keeps a stale pid
// from reaching the background waiter.
Child::~Child() {
  if (!state_) return;
  state_->in.reset();
  state_->out.reset();
  state_->err.reset();
  if (!try_wait()) reap_in_background(state_->pid);
}

pid_t Child::pid() const { return state_->pid; }
// Ownership passes to the caller: the destructor no longer closes a taken end, and a second call
// returns an invalid one.
UniqueFd Child::take_stdin() { return std::move(state_->in); }
UniqueFd Child::take_stdout() { return std::move(state_->out); }
UniqueFd Child::take_stderr() { return std::move(state_->err); }

namespace {
void record(Child::State& s, int status) {
  s.reaped = true;
  s.status = ExitStatus::from_wait_status(status);
}
}  // namespace

ExitStatus Child::wait() {
  State& s = *state_;
  {
    std::lock_guard guard(s.lock);
    if (s.reaped) return s.status;
  }
  // Wait for the end without reaping, so that kill() under the lock can never reach a
  // recycled process id; then reap under the lock.
  siginfo_t info{};
  // The lock is not held here, so another thread can still call kill or try_wait during a long
  // wait.
  while (::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard guard(s.lock);
  // try_wait or another wait may have reaped the child since the waitid; its stored status is then
  // the answer.
  if (!s.reaped) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(s.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == s.pid) {
      record(s, status);
    } else {
      s.reaped = true;  // already gone: nothing more can be learned
    }
  }
  return s.status;
}

// An empty answer means the child is still running. ECHILD counts as ended, with the status left
// at its default code -1.
std::optional<ExitStatus> Child::try_wait() {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  if (s.reaped) return s.status;
  int status = 0;
  pid_t r = ::waitpid(s.pid, &status, WNOHANG);
  if (r == s.pid) {
    record(s, status);
    return s.status;
  }
  if (r < 0 && errno == ECHILD) {
    s.reaped = true;
    return s.status;
  }
  return std::nullopt;
}

void Child::kill(int signal) {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  // Until it is reaped, an ended child keeps its pid as a zombie, so the signal cannot land on a
  // newcomer.
  if (!s.reaped) ::kill(s.pid, signal);
}

Result<Child> spawn(const SpawnOptions& options) {
  if (options.argv.empty() || options.argv[0].empty()) return fail("aucun programme à lancer");
  const std::string& program = options.argv[0];

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    posix_spawnattr_t* b;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(a);
      posix_spawnattr_destroy(b);
    }
  } cleanup{&actions, &attr};

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // exec keeps ignored signals ignored, so a SIGPIPE ignored in this process would otherwise stay
  // ignored in the child.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto state = std::make_unique<Child::State>();
  // The parent holds these only until spawn returns. Their closing matters: a write end left open
  // here would keep the output pipe from ever reaching end of file.
  UniqueFd child_ends[3];
  const Stdio modes[3] = {options.in, options.out, options.err};
  for (int i = 0; i < 3; ++i) {
    switch (modes[i]) {
      case Stdio::null:
        posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case Stdio::pipe: {
        int p[2];
        // O_CLOEXEC keeps both ends out of programs started meanwhile by other threads; the dup2
        // copy on 0, 1 or 2 loses the flag and survives exec.
        if (::pipe2(p, O_CLOEXEC) < 0) {
          int error = errno;
          return fail("création d'un tube impossible : " + errno_text(error), error);
        }
        UniqueFd read_end(p[0]), write_end(p[1]);
        if (i == 0) {
          child_ends[i] = std::move(read_end);
          state->in = std::move(write_end);
        } else {
          child_ends[i] = std::move(write_end);
          (i == 1 ? state->out : state->err) = std::move(read_end);
        }
        posix_spawn_file_actions_adddup2(&actions, child_ends[i].get(), i);
        break;
      }
      case Stdio::inherit:
        break;
    }
  }
  // File actions run in the order added, so this must follow the dup2 calls, which still need the
  // original pipe ends.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Environment env_copy;
  // Binds to the caller's environment without copying, or to env_copy, which keeps the strings
  // alive for the pointers in envp.
  const Environment& env = options.env ? *options.env : (env_copy = current_environment());
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = spawn_program(pid, program, options.cwd, env, actions, attr, argv.data(), envp.data());
  if (rc != 0) return fail("impossible de lancer " + program + " : " + errno_text(rc), rc);
  state->pid = pid;
  return Child(std::move(state));
}

bool process_stopped(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  char buffer[512];
  ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
  if (n <= 0) return false;
  // "pid (name) S ...": the state follows the last ')', as the name may hold one.
  std::string_view stat(buffer, static_cast<std::size_t>(n));
  std::size_t close = stat.rfind(')');
  // In "42 (a) b) T 1" the last ")" is followed by a space, then the state letter, which must lie
  // within the bytes read.
  if (close == std::string_view::npos || close + 2 >= stat.size()) return false;
  char state = stat[close + 2];
  return state == 'T' || state == 't';
}

Result<void> spawn_detached(const SpawnOptions& options) {
  auto child = spawn(options);
  if (!child) return std::move(child).take_error();
  return {};  // the handle's destructor hands the running child to a detached waiter
}

Result<Captured> run_capture(SpawnOptions options, const CaptureOptions& capture) {
  options.in = capture.input ? Stdio::pipe : Stdio::null;
  options.out = Stdio::pipe;
  options.err = Stdio::pipe;
  auto started = spawn(options);
  if (!started) return std::move(started).take_error();
  Child child = std::move(started).value();
  UniqueFd in = child.take_stdin(), out = child.take_stdout(), err = child.take_stderr();
  // POLLOUT promises only some room. A blocking write of a large input could stall here while the
  // child stalls on a full output pipe, and neither would move again.
  if (in) ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);

  Captured result;
  std::string_view pending = capture.input ? std::string_view(*capture.input) : std::string_view();
  // With nothing to write, closing at once gives the child its end of input.
  if (in && pending.empty()) in.reset();
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (capture.time_limit) deadline = std::chrono::steady_clock::now() + *capture.time_limit;
  char buffer[65536];
  while (out || err) {
    pollfd fds[3];
    int n = 0;
    int idx_in = -1, idx_out = -1, idx_err = -1;
    if (in) idx_in = n, fds[n++] = {in.get(), POLLOUT, 0};
    if (out) idx_out = n, fds[n++] = {out.get(), POLLIN, 0};
    if (err) idx_err = n, fds[n++] = {err.get(), POLLIN, 0};
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // The cast drops fractions, so 2.7 ms left becomes 2, then 3 with the added one; poll thus
      // does not wake just short of the deadline. The cap keeps the value within int.
      timeout = left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
    }
    int r = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      child.kill(SIGKILL);
      child.wait();
      return fail("lecture de la sortie de " + options.argv[0] + " impossible : " + errno_text(error), error);
    }
    if (r == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
      result.timed_out = true;
      child.kill(SIGKILL);
      break;
    }
    if (idx_in >= 0 && fds[idx_in].revents) {
      ssize_t w = ::write(in.get(), pending.data(), pending.size());
      if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
      // A partial write leaves the rest in pending for the next round. Closing after the last byte
      // is what tells the child its input is over.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) in.reset();  // EPIPE: child stopped reading
    }
    // One read per round for each stream. A hang-up also sets revents, and the read then returns 0
    // and closes our end, which lets the loop finish.
    auto drain = [&](int idx, UniqueFd& fd, std::string& into) {
      if (idx < 0 || !fds[idx].revents) return;
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
      }
    };
    drain(idx_out, out, result.out);
    drain(idx_err, err, result.err);
  }
  // Input may remain if the child closed its outputs early; closing stdin keeps it from waiting
  // for more.
  in.reset();
  // Both pipes closed: the child usually ends now, but one that closed them and goes on
  // still gets the time limit.
  while (deadline && !result.timed_out && !child.try_wait()) {
    if (std::chrono::steady_clock::now() >= *deadline) {
      result.timed_out = true;
      child.kill(SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Returns the status try_wait stored, or blocks until the end; after a timeout kill it normally
  // shows signal 9.
  result.status = child.wait();
  return result;
}

}  // namespace ulvo
