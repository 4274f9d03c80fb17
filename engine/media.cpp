#include "engine/media.hpp"

#include <stdlib.h>

namespace ulvo::engine {

std::vector<std::pair<std::string, std::string>> media_environment(
    const std::optional<std::string>& profile) {
  std::vector<std::pair<std::string, std::string>> env = {
      // Only the plug-in named "playback" (the player and its decoding bins) loads.
      {"GST_PLUGIN_LOADING_WHITELIST", "playback"},
      // A missing plug-in would otherwise start the system's codec installer.
      {"GST_INSTALL_PLUGINS_HELPER", "/bin/false"},
  };
  if (profile) env.emplace_back("GST_REGISTRY_1_0", *profile + "/gstreamer-registry.bin");
  return env;
}

void restrict_media_framework(const std::optional<std::string>& profile) {
  for (const auto& [name, value] : media_environment(profile)) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace ulvo::engine
