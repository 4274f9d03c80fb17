#pragma once
// Small helpers shared by the launcher tests: files, modes and raw loopback sockets.
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/fd.hpp"
#include "common/testing/files.hpp"
#include "common/testing/loopback.hpp"
#include "common/testing/temp_dir.hpp"
#include "common/testing/wait.hpp"

namespace ulvo::testing {

// A program that writes each of its arguments on a line of `record` (whole, by rename),
// then ends.
inline void write_recorder(const std::filesystem::path& program, const std::filesystem::path& record,
                           mode_t mode = 0755) {
  write_file(program,
       "#!/bin/sh\n"
       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\n"
       "mv '" + record.string() + ".part' '" + record.string() + "'\n",
       mode);
}

// A listening socket on 127.0.0.1 with a system-chosen port.
inline UniqueFd listening_socket(std::uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto address = loopback_address(0);
  ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd.get(), 16);
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

inline UniqueFd connect_to(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto address = loopback_address(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
  return fd;
}

// Everything the peer sends until it closes (or resets) the connection, waiting at most
// the ceiling; `closed` tells whether the end was seen.
inline std::string read_until_closed(int fd, bool& closed,
                                     std::chrono::milliseconds ceiling = std::chrono::seconds(20)) {
  std::string text;
  closed = false;
  auto deadline = std::chrono::steady_clock::now() + ceiling;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return text;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed = true;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace ulvo::testing
