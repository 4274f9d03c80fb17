// What real LibreOffice cannot be made to do on demand, or cannot show, with the fake
// office library: a save command it fails to dispatch, and the exact values that input and
// painting requests hand over.
#include "engine/document/tests/lo_support.hpp"
#include "engine/tests/fake_office.hpp"

namespace ulvo::engine::doctest {
namespace {

using DocumentFake = LoTest;

TEST_F(DocumentFake, UndispatchedSaveFailsAtOnce) {
  testing::FakeProgramDir office;
  EngineOptions options;
  options.program_dir = office.path();
  // The fake leaves this error after every call, as LibreOffice does when it cannot
  // dispatch a command; no result callback ever comes.
  options.env = {{"FAKE_LOK_ERROR", "Failed to dispatch .uno:Save"}};
  auto engine = start_engine(options);
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, dir / "doc.odt")), "");
  // Each request is answered at once and under its own id, none is left waiting for a
  // result that would then answer a later one.
  for (int id : {7, 8}) {
    Message reply = call(*engine, {{"cmd", "save_in_place"}, {"id", id}}, {}, 30s);
    EXPECT_EQ(reply.value, (json{{"error", (dir / "doc.odt") + " : le fichier n'a pas pu être écrit"},
                                 {"id", id},
                                 {"ok", false}}));
  }
}

// An engine on the fake office library, with a document loaded.
class DocumentFakeInput : public LoTest {
 protected:
  void SetUp() override {
    EngineOptions options;
    options.program_dir = office.path();
    engine = start_engine(options);
    ASSERT_TRUE(engine);
    ASSERT_EQ(error_of(load(*engine, dir / "doc.odt")), "");
  }
  testing::FakeProgramDir office;
  std::unique_ptr<EngineProcess> engine;
};

TEST_F(DocumentFakeInput, ClickCountsAndButtonsAreNeverNegative) {
  // Absent, negative, fractional and non-numeric values read 1; 0 stays 0. Values are
  // narrowed to 32 bits first, and what that makes negative reads 1 as well.
  struct Case {
    json value;
    int passed;
  } cases[] = {
      {nullptr, 1},       {3, 3},           {0, 0},       {-1, 1},          {-7, 1},
      {2.0, 1},           {1.5, 1},         {"2", 1},     {true, 1},        {json::array({2}), 1},
      {4294967298LL, 2},  {2147483648LL, 1}, {-4294967296LL, 1},
  };
  int x = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    ++x;  // tells the cases' lines apart
    json mouse = {{"cmd", "mouse"}, {"kind", "down"}, {"x", x}, {"y", 5}, {"mods", 4096}};
    json window_mouse = {{"cmd", "window_mouse"}, {"window", 9}, {"x", x}, {"y", 5}};
    if (!c.value.is_null()) {
      mouse["count"] = window_mouse["count"] = c.value;
      mouse["buttons"] = window_mouse["buttons"] = c.value;
    }
    ASSERT_EQ(error_of(ask(*engine, mouse)), "");
    ASSERT_EQ(error_of(ask(*engine, window_mouse)), "");
    std::string n = std::to_string(c.passed);
    EXPECT_TRUE(engine->wait_stderr("fake: postMouseEvent(0," + std::to_string(x) + ",5," + n +
                                        "," + n + ",4096)\n",
                                    30s))
        << engine->stderr_text();
    EXPECT_TRUE(engine->wait_stderr("fake: postWindowMouseEvent(9,2," + std::to_string(x) +
                                        ",5," + n + "," + n + ",0)\n",
                                    30s))
        << engine->stderr_text();
  }
}

TEST_F(DocumentFakeInput, NegativePartPaintsTheCurrentPart) {
  // Each case paints at its own x, so its paintTile line can be told from the others'.
  struct Case {
    json part;
    int part_painted;  // -1: the current part, through paintTile
  } cases[] = {
      {nullptr, -1}, {-1, -1}, {-2147483648LL, -1}, {2147483648LL, -1}, {1.0, -1}, {"1", -1},
      {0, 0}, {2, 2}, {4294967298LL, 2},
  };
  int x = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.dump());
    ++x;
    json request = {{"cmd", "paint"}, {"px_w", 2}, {"px_h", 2}, {"x", x}, {"y", 0},
                    {"w", 30},        {"h", 30}};
    if (!c.part.is_null()) request["part"] = c.part;
    Message reply = call(*engine, request);
    ASSERT_EQ(error_of(reply.value), "");
    EXPECT_EQ(reply.bytes.size(), 16u);
    std::string line = c.part_painted < 0
                           ? "paintTile(2,2," + std::to_string(x) + ",0,30,30)"
                           : "paintPartTile(" + std::to_string(c.part_painted) + "," +
                                 std::to_string(x) + ")";
    EXPECT_TRUE(engine->wait_stderr("fake: " + line + "\n", 30s)) << engine->stderr_text();
  }
  // No negative part ever reached the office library.
  ASSERT_TRUE(call(*engine, {{"cmd", "quit"}}).value.value("ok", false));
  ASSERT_TRUE(engine->wait_exit(60s));
  EXPECT_EQ(engine->stderr_text().find("paintPartTile(-"), std::string::npos);
}

}  // namespace
}  // namespace ulvo::engine::doctest
