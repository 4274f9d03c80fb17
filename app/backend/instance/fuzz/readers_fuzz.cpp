// Feeds arbitrary bytes to the two readers that see what other processes wrote: the
// endpoint file and the launch line of the forwarding exchange.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/backend/instance/endpoint.hpp"
#include "app/backend/instance/exchange.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto endpoint = ulvo::instance::parse_endpoint(text)) {
    // What was read writes back to a text that reads the same.
    auto again = ulvo::instance::parse_endpoint(ulvo::instance::format_endpoint(*endpoint));
    if (!again || again->port != endpoint->port) __builtin_trap();
  }
  (void)ulvo::instance::parse_launch_line(text);
  return 0;
}
