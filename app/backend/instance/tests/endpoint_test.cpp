/*
 * Checks the endpoint file through which a later start finds a kind's listener and the token it
 * expects. Paths and JSON text are tested on strings alone, while writing, reading and removal go
 * through real files in a temporary folder that each test makes for itself. The last test draws
 * tokens without touching the disk.
 */
#include "app/backend/instance/endpoint.hpp"

#include <gtest/gtest.h>

#include "app/backend/instance/tests/support.hpp"

using namespace ulvo;
using namespace ulvo::instance;
using ulvo::testing::TempDir;
namespace fs = std::filesystem;

TEST(EndpointFile, PathPerKindInTheInstancesFolder) {
  EXPECT_EQ(endpoint_file("/d", apps::AppKind::writer), fs::path("/d/instances/writer.json"));
  EXPECT_EQ(endpoint_file("/d", apps::AppKind::pdf), fs::path("/d/instances/pdf.json"));
}

TEST(EndpointFile, FormatIsCompactPortFirst) {
  EXPECT_EQ(format_endpoint({40123, "ab01"}), R"({"port":40123,"token":"ab01"})");
  // The largest port and a token as long as new_token draws must survive the round trip unchanged.
  auto back = parse_endpoint(format_endpoint({65535, std::string(64, 'f')}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->port, 65535);
  EXPECT_EQ(back->token, std::string(64, 'f'));
}

TEST(EndpointFile, ReaderTakesOnlyAPortAndAToken) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t port;
  };
  // 65535 is the largest value a uint16_t holds; 65536 narrowed unchecked would turn into 0, so it
  // has to be refused. Key order, blanks and unknown keys do not matter, but 80.0 is not taken as
  // an integer, and a lone 0xff byte is not UTF-8.
  const Case cases[] = {
      {R"({"port":1,"token":"t"})", true, 1},
      {R"( { "token" : "t", "port" : 0 } )", true, 0},
      {R"({"port":65535,"token":"t","other":[1,2]})", true, 65535},
      {R"({"port":65536,"token":"t"})", false, 0},
      {R"({"port":-1,"token":"t"})", false, 0},
      {R"({"port":80.0,"token":"t"})", false, 0},
      {R"({"port":"80","token":"t"})", false, 0},
      {R"({"port":80,"token":5})", false, 0},
      {R"({"port":80})", false, 0},
      {R"({"token":"t"})", false, 0},
      {R"([80,"t"])", false, 0},
      {R"({"port":80,"token":"t"} x)", false, 0},
      {"", false, 0},
      {"{\"port\":80,\"token\":\"\xff\"}", false, 0},
  };
  for (const auto& c : cases) {
    auto endpoint = parse_endpoint(c.text);
    EXPECT_EQ(endpoint.has_value(), c.ok) << c.text;
    // The port of a refused row is only a filler 0, so it is not compared.
    if (endpoint && c.ok) {
      EXPECT_EQ(endpoint->port, c.port) << c.text;
    }
  }
}

TEST(EndpointFile, WrittenPrivateByRenameEvenOverALooserFile) {
  TempDir dir;
  auto path = endpoint_file(dir.path, apps::AppKind::sheet);
  ASSERT_TRUE(write_endpoint_file(path, {1234, "first"}));
  // The mask keeps the owner's bits alone: a folder of mode 0755 passes too, whereas the file must
  // be exactly 0600.
  EXPECT_EQ(ulvo::testing::mode_of(path.parent_path()) & 0700, 0700);
  EXPECT_EQ(ulvo::testing::read_file(path), R"({"port":1234,"token":"first"})");
  EXPECT_EQ(ulvo::testing::mode_of(path), 0600);

  // A file someone left readable by all must not pass its bits on to the new token.
  ulvo::testing::write_file(path, "old", 0644);
  ASSERT_TRUE(write_endpoint_file(path, {4321, "second"}));
  EXPECT_EQ(ulvo::testing::mode_of(path), 0600);
  EXPECT_EQ(read_endpoint_file(path)->token, "second");
}

TEST(EndpointFile, WriteFailuresAreTexts) {
  TempDir dir;
  ulvo::testing::write_file(dir.path / "instances", "a plain file where the folder goes");
  // The parent path is a plain file, so this fails even for root, which permission bits would not
  // stop.
  auto written = write_endpoint_file(endpoint_file(dir.path, apps::AppKind::draw), {1, "t"});
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
}

TEST(EndpointFile, ReadRefusesMissingOversizedAndBrokenFiles) {
  TempDir dir;
  EXPECT_FALSE(read_endpoint_file(dir.path / "missing.json"));
  // Well-formed JSON with a valid port, 10021 bytes long, so only its size can get it refused.
  ulvo::testing::write_file(dir.path / "big.json", R"({"port":1,"token":")" + std::string(10000, 'a') + R"("})");
  EXPECT_FALSE(read_endpoint_file(dir.path / "big.json"));
  ulvo::testing::write_file(dir.path / "half.json", R"({"port":1,"tok)");
  EXPECT_FALSE(read_endpoint_file(dir.path / "half.json"));
  EXPECT_FALSE(read_endpoint_file(dir.path));  // a folder
}

TEST(EndpointFile, RemovedOnlyWhileItHoldsOurToken) {
  TempDir dir;
  auto path = endpoint_file(dir.path, apps::AppKind::present);
  ASSERT_TRUE(write_endpoint_file(path, {1, "theirs"}));
  remove_endpoint_file_if_ours(path, "ours");
  EXPECT_TRUE(fs::exists(path));
  remove_endpoint_file_if_ours(path, "theirs");
  EXPECT_FALSE(fs::exists(path));
  remove_endpoint_file_if_ours(path, "theirs");  // already gone: nothing happens
}

TEST(Token, SixtyFourLowerCaseHexDigitsFreshEachTime) {
  auto a = new_token();
  auto b = new_token();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->size(), 64u);
  // Upper-case digits would be found here as well.
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}
