#pragma once
// The application context the shell is built from: product values, the one main window,
// the page's content security policy, the embedded files and the operations the page of
// the main window may call.
#include <memory>
#include <set>
#include <string>

#include "app/backend/shell/assets.hpp"

namespace ulvo::shell {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title;
  int width = 1280;
  int height = 820;
  int min_width = 800;
  int min_height = 520;
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  WindowConfig window;
  std::string csp;
  std::shared_ptr<const Assets> assets;
  // Shell operations granted to the page of the main window, as "group/operation".
  std::set<std::string, std::less<>> granted;
  // Only in builds configured for a development server: the page's address there.
  std::string dev_url;
};

// The scheme and host the embedded page is served from, and the command channel's.
inline constexpr const char* kAssetScheme = "ulvo";
inline constexpr const char* kAssetOrigin = "ulvo://localhost";
inline constexpr const char* kChannelScheme = "ipc";

}  // namespace ulvo::shell
