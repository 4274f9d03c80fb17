#pragma once
// Test helper: the address of a port on 127.0.0.1.
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>

namespace ulvo::testing {

inline sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace ulvo::testing
