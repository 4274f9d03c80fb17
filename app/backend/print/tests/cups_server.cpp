/*
 * Starts a real `cupsd` on files written into a scratch folder, then adds a queue whose device is
 * a small shell backend. A job sent with the environment from env() passes through the scheduler
 * to that backend, which leaves its arguments and bytes in "out", where wait_job picks them up.
 * The constructor does not throw for a server that fails to start or a queue that is refused: it
 * fills failure_, which a test must check before printing.
 */
#include "app/backend/print/tests/cups_server.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/fd.hpp"
#include "common/testing/wait.hpp"

namespace ulvo::testing {
namespace {

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The socket
// closes on return, so that `cupsd` can bind the port itself. Answers 0 on failure.
int free_port() {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
      ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len) < 0)
    return 0;
  return ntohs(addr.sin_port);
}

// The backend: called with job id, user, title, copies, options and the file; writes the
// arguments and the bytes, then the ".done" mark that tells the test the job is complete.
const char* kBackend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct ulvocopy "Unknown" "Copie de test"'; exit 0; }
out="OUT/job-$1"
printf '%s\n' "$1" "$2" "$3" "$4" "$5" "$6" > "$out.args"
if [ -n "$6" ]; then cat "$6" > "$out.pdf"; else cat > "$out.pdf"; fi
: > "$out.done"
exit 0
)";

}  // namespace

CupsServer::CupsServer() {
  port_ = free_port();
  const auto& d = dir_.path;
  // These names come back in the configuration below. "bin/backend" also creates "bin", which the
  // link on the next step needs.
  for (const char* sub : {"conf", "spool", "log", "cache", "state", "tmp", "bin/backend", "out"})
    std::filesystem::create_directories(d / sub);
  // ServerBin is moved to this folder, so the scheduler looks for its helper programs here too;
  // the link leads to the installed ones.
  std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", d / "bin/daemon");
  std::string backend = kBackend;
  // The script holds the placeholder once, in the line that sets `out`; only that first match is
  // replaced.
  backend.replace(backend.find("OUT"), 3, (d / "out").string());
  write_file(dir_ / "bin/backend/ulvocopy", backend, 0700);
  write_file(dir_ / "conf/cupsd.conf",
             "Listen 127.0.0.1:" + std::to_string(port_) +
                 "\nBrowsing No\nDefaultAuthType None\nWebInterface No\nLogLevel info\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
  write_file(dir_ / "conf/cups-files.conf",
             "ServerRoot " + (dir_ / "conf") + "\nRequestRoot " + (dir_ / "spool") + "\nTempDir " + (dir_ / "tmp") +
                 "\nCacheDir " + (dir_ / "cache") + "\nStateDir " + (dir_ / "state") + "\nServerBin " +
                 (dir_ / "bin") + "\nAccessLog " + (dir_ / "log/access_log") + "\nErrorLog " +
                 (dir_ / "log/error_log") + "\nPageLog " + (dir_ / "log/page_log") + "\n");

  SpawnOptions options;
  // "-f" keeps the scheduler in the foreground, so the child held here is the scheduler itself and
  // can be signalled and waited for.
  options.argv = {"cupsd", "-f", "-c", dir_ / "conf/cupsd.conf", "-s", dir_ / "conf/cups-files.conf"};
  auto child = spawn(options);
  if (!child) {
    failure_ = child.error();
    return;
  }
  // Stored before the checks that follow, so that the destructor stops the scheduler even when one
  // of them fails.
  cupsd_ = std::move(*child);
  auto env = this->env();
  bool running = eventually([&] { return run({"lpstat", "-r"}, env).out == "scheduler is running\n"; },
                          std::chrono::seconds(60));
  if (!running) {
    failure_ = "cupsd did not start: " + error_log();
    return;
  }
  // The scheme of the device address names the backend program, "ulvocopy". "-E" after "-p"
  // enables the queue and lets it accept jobs.
  auto added = run({"lpadmin", "-p", queue, "-E", "-v", "ulvocopy:/copie"}, env);
  if (!added.status.success()) failure_ = "lpadmin failed: " + added.err;
}

CupsServer::~CupsServer() {
  if (cupsd_) {
    cupsd_->kill(SIGTERM);
    // Waits for the end, since the scratch folder is removed right after this body and the
    // scheduler still uses it.
    cupsd_->wait();
  }
}

Environment CupsServer::env() const {
  auto env = current_environment();
  env_set(env, "CUPS_SERVER", "127.0.0.1:" + std::to_string(port_));
  return env;
}

std::optional<CopiedJob> CupsServer::wait_job(int id, std::chrono::seconds limit) const {
  std::string base = dir_ / ("out/job-" + std::to_string(id));
  // The mark is written last, so once it exists the other two files are complete.
  if (!eventually([&] { return std::filesystem::exists(base + ".done"); }, limit)) return std::nullopt;
  CopiedJob job;
  std::string args = read_file(base + ".args");
  // The script ends each argument with a newline, so the find succeeds for each line and an empty
  // argument stays in place as an empty string.
  for (std::size_t start = 0; start < args.size();) {
    auto end = args.find('\n', start);
    job.args.push_back(args.substr(start, end - start));
    start = end + 1;
  }
  job.bytes = read_file(base + ".pdf");
  return job;
}

std::string CupsServer::error_log() const { return read_file(dir_ / "log/error_log"); }

int job_id_of(const std::string& answer) {
  auto dash = answer.find(std::string(CupsServer::queue) + "-");
  if (dash == std::string::npos) return 0;
  // Skips the queue name and its dash; atoi then stops at the first non-digit, so "ulvotest-3 (1
  // file(s))" gives 3.
  return std::atoi(answer.c_str() + dash + std::string(CupsServer::queue).size() + 1);
}

}  // namespace ulvo::testing
