// Stand-ins until the engine pool and the document commands are wired in.
#include "app/backend/app/commands.hpp"
#include "app/backend/app/hooks.hpp"

namespace ulvo::app {

JsonResult doc_open(shell::App&, const std::string&, bool, const std::optional<std::string>&) {
  return fail(kNotYetAvailable);
}
JsonResult doc_close(shell::App&, std::uint64_t) { return fail(kNotYetAvailable); }
JsonResult warm_engine(shell::App&) { return fail(kNotYetAvailable); }
JsonResult doc_call(shell::App&, std::uint64_t, const Json&) { return fail(kNotYetAvailable); }
BytesResult doc_paint(shell::App&, std::uint64_t, const Json&) { return fail(kNotYetAvailable); }

void register_engines(shell::App&) {}
EngineShutdown collect_engines(shell::App&) { return {0, [] {}}; }

}  // namespace ulvo::app
