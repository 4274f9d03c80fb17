// The start-up hook of the proofreading bridge in the application: the registration is
// found through XDG_CONFIG_HOME, which the test's environment points at a folder of the
// build tree.
#include <gtest/gtest.h>

#include <mutex>

#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect_http/app_commands.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"

namespace ulvo::ulvocorrect {
namespace {

using apps::AppKind;
using nlohmann::json;

TEST(UlvocorrectStartUp, HookReadsTheRegistrationOfTheEnvironment) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  std::filesystem::path folder = std::filesystem::path(config) / "pelmora";
  std::filesystem::create_directories(folder);
  test::FakeProofreader cli;
  json registration = {{"ulvocorrect_version", "3.1"}, {"cli", cli.program()},
                       {"products", {{"ulvooffice", {{"enabled", true}}}}}};
  test::write_file(folder / "ulvocorrect.json", registration.dump());
  for (AppKind kind : {AppKind::writer, AppKind::sheet}) {
    test::TempDir data;
    shell::App app{shell::Context{}};
    register_corrector(app, data.path, kind);
    auto& state = app.state<CorrectorState>();
    std::lock_guard guard(state.lock);
    EXPECT_EQ(state.corrector.shared.settings_file, folder / "ulvocorrect.json");
    EXPECT_EQ(state.corrector.shared.version, "3.1");
    EXPECT_EQ(state.corrector.options_file, data / "ulvocorrect-options.json");
    EXPECT_EQ(state.corrector.url.has_value(), kind == AppKind::writer) << apps::kind_name(kind);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ulvo::ulvocorrect
