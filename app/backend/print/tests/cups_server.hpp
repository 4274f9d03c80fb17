#pragma once
// A private CUPS scheduler for tests: cupsd on 127.0.0.1 at a free port with its own
// configuration, spool, log and state folders, and one queue whose backend copies each
// job out (its arguments and its bytes). Stopped when the object goes away.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/pdf/tests/test_files.hpp"
#include "common/environment.hpp"
#include "common/process.hpp"

namespace ulvo::testing {

struct CopiedJob {
  std::vector<std::string> args;  // job id, user, title, copies, options, file
  std::string bytes;
};

class CupsServer {
 public:
  static constexpr const char* queue = "ulvotest";

  CupsServer();
  ~CupsServer();

  // Empty when the server and its queue are ready; else what went wrong.
  const std::string& failure() const { return failure_; }
  // This process's environment pointed at the server.
  Environment env() const;
  // The job copied out by the backend, once it is there (waits up to `limit`).
  std::optional<CopiedJob> wait_job(int id, std::chrono::seconds limit = std::chrono::seconds(60)) const;
  std::string error_log() const;

 private:
  ScratchDir dir_;
  int port_ = 0;
  std::optional<Child> cupsd_;
  std::string failure_;
};

// The job number in lp's answer "request id is ulvotest-3 (1 file(s))"; 0 when none.
int job_id_of(const std::string& lp_answer);

}  // namespace ulvo::testing
