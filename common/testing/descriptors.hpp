#pragma once
// Test helpers for servers under load: the descriptors this process holds, and whether
// the peer of a client socket has closed it.
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <sys/socket.h>

namespace ulvo::testing {

inline std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// True once the peer has closed `fd` (end of stream or reset); never waits.
inline bool closed_by_peer(int fd) {
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace ulvo::testing
