/*
 * Stands in for both neighbours of the service under test: a generated shell script plays the
 * proofreader behind it, and a blocking socket client plays the caller in front. The script and
 * the test share only the files of one folder, and each run overwrites the records of the run
 * before. On the client side, the port and prefix cut from the service address feed the raw
 * request, and the reply comes back as unparsed text.
 */
#include "app/backend/ulvocorrect_http/tests/support.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvo::ulvocorrect::test {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

FakeProofreader::FakeProofreader(const FakeBehaviour& behaviour) {
  program_ = (dir_ / "ulvocorrect-cli").string();
  write_file(dir_ / "answer", behaviour.answer);
  write_file(dir_ / "stderr", behaviour.err);
  // Arguments and process id are recorded before `before` runs, so they can be read even if the
  // script then hangs. The answer file is read last, so `before` may still rewrite it. With ":" as
  // `input`, the redirection still creates an empty "stdin" file.
  std::string script = "#!/bin/sh\nd='" + dir_.path.string() +
                       "'\n"
                       "echo $$ > \"$d/pid\"\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/argv\"\n" +
                       behaviour.before + "\n" + behaviour.input +
                       " > \"$d/stdin\"\n"
                       "cat \"$d/answer\"\n"
                       "cat \"$d/stderr\" >&2\n";
  write_file(program_, script);
  std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
}

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string http_exchange(int port, std::string_view request, std::chrono::milliseconds ceiling) {
  int fd = connect_loopback(port);
  if (fd < 0) throw std::runtime_error("connect");
  std::string_view left = request;
  while (!left.empty()) {
    ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // An early answer may still be waiting, so reading goes on after a failed send.
    if (n < 0) break;  // the server may close before reading everything
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);  // the request ends here
  std::string response;
  auto deadline = std::chrono::steady_clock::now() + ceiling;
  char buffer[65536];
  while (true) {
    // Recomputed on each round, so the ceiling bounds the whole reply and a slow trickle cannot
    // extend it.
    auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left_ms.count() <= 0) {
      ::close(fd);
      ADD_FAILURE() << "the service did not close the connection in time";
      return response;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left_ms.count())) <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A reset ends the loop like an orderly close, keeping what has arrived.
    if (n <= 0) break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return response;
}

int url_port(const std::string& url) {
  std::string_view rest = std::string_view(url).substr(std::string_view("http://127.0.0.1:").size());
  return std::atoi(std::string(rest.substr(0, rest.find('/'))).c_str());
}

std::string url_prefix(const std::string& url) {
  std::string_view rest = std::string_view(url).substr(std::string_view("http://127.0.0.1:").size());
  // The same address gives "/ab/v2/", ready for "check" to be appended.
  return std::string(rest.substr(rest.find('/'))) + "/";
}

std::string response_body(const std::string& response) {
  auto at = response.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

}  // namespace ulvo::ulvocorrect::test

namespace ulvo::ulvocorrect::test {

std::shared_ptr<Checker> make_checker(const std::string& program, const Options& options) {
  return std::make_shared<Checker>(program, options);
}

void set_checker_options(Checker& checker, const Options& options) { checker.set_options(options); }

}  // namespace ulvo::ulvocorrect::test
