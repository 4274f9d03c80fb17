// Stand-ins until the shell commands and the single-instance endpoint are wired in.
#include "app/backend/app/commands.hpp"
#include "app/backend/app/hooks.hpp"

namespace ulvo::app {

JsonResult ui_log(shell::App&, const std::string&) { return fail(kNotYetAvailable); }
JsonResult open_url(shell::App&, const std::string&) { return fail(kNotYetAvailable); }
JsonResult take_launches(shell::App&) { return fail(kNotYetAvailable); }
JsonResult launch_app(shell::App&, apps::AppKind, const std::vector<std::string>&, bool) {
  return fail(kNotYetAvailable);
}
JsonResult route_files(shell::App&, const std::vector<std::string>&) { return fail(kNotYetAvailable); }
JsonResult new_document(shell::App&, const std::string&) { return fail(kNotYetAvailable); }

// False tells run() that no other process took the launch, so start-up goes on; true would make it
// end with status 0.
bool forward_launch(const std::filesystem::path&, apps::AppKind, const apps::Launch&) { return false; }
// An empty Result<void> is a success, so setup_window prints no warning.
Result<void> start_single_instance(shell::App&, const std::filesystem::path&, apps::AppKind) { return {}; }
// on_exit calls this before it collects the engines; the start above makes no endpoint.
void remove_endpoint(shell::App&, const std::filesystem::path&, apps::AppKind) {}

}  // namespace ulvo::app
