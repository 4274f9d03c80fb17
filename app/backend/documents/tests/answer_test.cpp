// The way of a tile from the engine's reply to the page's answer, through the program's
// dispatcher, counted in allocations: the pixels stay in the buffer the engine client read
// the reply into.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <new>

#include "app/backend/app/dispatcher.hpp"
#include "app/backend/pool/tests/rig.hpp"

// Allocations of at least one tile's size (262144 bytes) made in this process while
// `counting` is set; the engine runs in a process of its own.
namespace {
std::atomic<bool> counting{false};
std::atomic<int> tile_sized_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (size >= 262144 && counting.load()) ++tile_sized_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ulvo::documents {
namespace {

using nlohmann::json;
using pool::test::adopt;
using pool::test::Rig;
using namespace std::chrono_literals;

TEST(DocPaint, PixelsReachTheAnswerInTheReplysOwnBuffer) {
  Rig rig;
  rig.set_fake({{"FAKE_PAINT", "1"}});
  ASSERT_TRUE(adopt(rig.engines(), 1));
  shell::App app{shell::Context{}};
  app.manage(std::shared_ptr<pool::Engines>(&rig.engines(), [](pool::Engines*) {}));
  app::Dispatcher dispatcher{app::default_commands()};
  auto paint = [&] {
    shell::Call call;
    call.command = "doc_paint";
    call.args = json{{"doc", 1}, {"req", {{"px_w", 256}, {"px_h", 256}, {"x", 0}, {"y", 0}, {"w", 3840}, {"h", 3840}}}};
    std::promise<shell::Answer> answered;
    EXPECT_TRUE(dispatcher.dispatch(app, std::move(call),
                                    shell::Responder([&](shell::Answer a) { answered.set_value(std::move(a)); })));
    auto future = answered.get_future();
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
  };
  (void)paint();  // the first call starts the pool's threads
  tile_sized_allocations = 0;
  counting = true;
  shell::Answer tile = paint();
  counting = false;
  ASSERT_EQ(tile.kind, shell::Answer::Kind::bytes) << tile.text;
  ASSERT_EQ(tile.bytes.size(), 262144u);
  bool pattern = true;
  for (std::size_t i = 0; i < tile.bytes.size() && pattern; ++i) pattern = tile.bytes.data()[i] == i % 251;
  EXPECT_TRUE(pattern);
  EXPECT_EQ(tile_sized_allocations.load(), 1);
}

}  // namespace
}  // namespace ulvo::documents
