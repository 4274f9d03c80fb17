// What real LibreOffice cannot be made to do on demand, with the fake office library: a
// save command it fails to dispatch.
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
    EXPECT_EQ(reply.value, (json{{"error", "échec de l'enregistrement : Failed to dispatch .uno:Save"},
                                 {"id", id},
                                 {"ok", false}}));
  }
}

}  // namespace
}  // namespace ulvo::engine::doctest
