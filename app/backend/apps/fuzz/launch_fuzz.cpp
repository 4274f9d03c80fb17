// Launch requests and kind words from arbitrary bytes: a request read back from its own
// JSON form is the same request, and nothing throws.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/backend/apps/launch.hpp"

using namespace ulvo::apps;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)parse_kind(bytes);
  if (kind_for_path(bytes) == AppKind::office) std::abort();
  if (auto launch = launch_from_json(bytes)) {
    auto again = launch_from_json(launch_to_json(*launch));
    if (!again) std::abort();
    // The reader takes only valid UTF-8, so the texts come back unchanged.
    if (*again != *launch) std::abort();
  }
  return 0;
}
