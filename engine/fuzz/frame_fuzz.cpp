// Reads frames from arbitrary bytes and runs each request through the engine's dispatch,
// with the fake office library standing in for LibreOffice. Requests that would open files
// ("load") are left out.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/engine.hpp"
#include "engine/loop.hpp"
#include "engine/protocol/protocol.hpp"

namespace {

using namespace ulvo::engine;
namespace lok = ulvo::lok;
namespace protocol = ulvo::protocol;

Engine& engine() {
  static Engine* instance = [] {
    char folder[] = "/tmp/ulvo-engine-fuzz-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    std::string link = std::string(folder) + "/libmergedlo.so";
    if (::symlink(FAKE_LOK_PATH, link.c_str()) != 0) std::abort();
    auto office = lok::Office::init(folder, std::nullopt);
    ::unlink(link.c_str());
    ::rmdir(folder);
    if (!office) std::abort();
    auto sink = std::make_shared<FrameWriter>(
        protocol::WriteFn([](const char*, std::size_t n) -> long { return static_cast<long>(n); }));
    return new Engine(std::move(office.value()), sink, Args{});
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Engine& e = engine();
  std::size_t offset = 0;
  protocol::Reader reader(protocol::ReadFn([&](char* out, std::size_t n) -> long {
    std::size_t take = std::min(n, size - offset);
    std::memcpy(out, data + offset, take);
    offset += take;
    return static_cast<long>(take);
  }));
  std::size_t frame_start = 0;
  while (true) {
    // A frame announcing more bytes than are left only ends in an error; skipping it saves
    // allocating its announced size.
    if (size - frame_start >= 8) {
      auto le32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
               std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
      };
      std::uint64_t announced = std::uint64_t(le32(frame_start)) + le32(frame_start + 4);
      if (announced > size - frame_start - 8) break;
      frame_start += 8 + announced;
    }
    auto frame = protocol::read_frame(reader);
    if (!frame || !frame->has_value()) break;
    const auto& message = (*frame)->message;
    if (message.is_object() && message.value("cmd", nlohmann::json()) == "load") continue;
    RequestHead head = request_head(message);
    e.current_id = head.id;
    if (auto answer = reply_frame(e.handle(message, (*frame)->bytes), head.id)) {
      std::string text = protocol::encode_message(answer->result);
      if (text.empty()) std::abort();
    }
  }
  return 0;
}
