#pragma once
// Test helpers: temporary folders, a fake proofreader program written by the test, and a
// raw HTTP client over loopback sockets.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace ulvo::ulvocorrect::test {

using ulvo::testing::read_file;
using ulvo::testing::TempDir;
using ulvo::testing::write_file;

std::vector<std::string> read_lines(const std::filesystem::path& path);

// A proofreader stand-in: a shell script in its own folder that records its arguments
// (one a line in "argv"), its process id ("pid") and its standard input ("stdin"), then
// prints "answer" on standard output and "stderr" on standard error. `input` is the shell
// command that consumes the standard input ("cat" by default, ":" to exit without
// reading it); `before` runs first (a sleep, a flood of standard error...).
struct FakeBehaviour {
  std::string answer = "[]";
  std::string err;
  std::string input = "cat";
  std::string before;
};

class FakeProofreader {
 public:
  explicit FakeProofreader(const FakeBehaviour& behaviour = {});
  const std::string& program() const { return program_; }
  const std::filesystem::path& dir() const { return dir_.path; }
  std::vector<std::string> argv() const { return read_lines(dir_ / "argv"); }
  std::string input() const { return read_file(dir_ / "stdin"); }
  void set_answer(std::string_view answer) const { write_file(dir_ / "answer", answer); }

 private:
  TempDir dir_;
  std::string program_;
};

// A connected socket to 127.0.0.1:port, or -1.
int connect_loopback(int port);

// Sends `request` to 127.0.0.1:port, ends the stream and reads until the server closes the connection
// (or `ceiling` passes, which fails the test).
std::string http_exchange(int port, std::string_view request,
                          std::chrono::milliseconds ceiling = std::chrono::seconds(60));

// Port and path prefix ("/{token}/v2/") of a service address.
int url_port(const std::string& url);
std::string url_prefix(const std::string& url);

// The body of an HTTP response (what follows the first empty line).
std::string response_body(const std::string& response);

}  // namespace ulvo::ulvocorrect::test

#include <memory>

#include "app/backend/ulvocorrect/ulvocorrect.hpp"

namespace ulvo::ulvocorrect::test {

std::shared_ptr<Checker> make_checker(const std::string& program, const Options& options);
void set_checker_options(Checker& checker, const Options& options);

}  // namespace ulvo::ulvocorrect::test
