// The blank templates the build made open in the real office engine as the document
// type that new_document promises.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/backend/instance/tests/support.hpp"
#include "engine/client/engine.hpp"

using namespace ulvo;
namespace fs = std::filesystem;

TEST(BlankTemplates, OpenAsTheirDocumentTypeWithOnePart) {
  const fs::path templates = ULVO_TEMPLATES_DIR;
  struct Case {
    const char* file;
    const char* type;
  };
  const Case cases[] = {
      {"vierge.docx", "text"},
      {"vierge.xlsx", "spreadsheet"},
      {"vierge.pptx", "presentation"},
      {"vierge.odg", "drawing"},
  };
  for (const auto& c : cases) {
    ulvo::testing::TempDir profile;
    client::EngineConfig config;
    config.program = ULVO_TEST_ENGINE;
    config.program_dir = "/usr/lib/libreoffice/program";
    config.profile = profile.path / "profil";
    config.lang = "fr-FR";
    auto engine = client::Engine::spawn(config, [](nlohmann::json) {});
    ASSERT_TRUE(engine) << engine.error();
    // A copy, so the office's lock file never lands in the build's templates folder.
    fs::copy_file(templates / c.file, profile.path / c.file);
    auto reply = (*engine)->request({{"cmd", "load"}, {"path", (profile.path / c.file).string()}},
                                    client::request_timeout);
    ASSERT_TRUE(reply) << c.file << ": " << reply.error();
    EXPECT_EQ(reply->value.value("type", ""), c.type) << c.file;
    EXPECT_EQ(reply->value.value("parts", 0), 1) << c.file;
    EXPECT_FALSE(reply->value.value("read_only", true)) << c.file;
    (*engine)->shutdown();
  }
}
