// Command channel speed: the page fetches a 262144-byte answer (one 256 x 256 RGBA tile)
// from a command 500 times, one after another, then 500 more with 8 in flight, and the
// program prints milliseconds per call and MB/s. The tile reaches the answer as doc_paint
// hands it over: a fresh buffer per reply, as the engine client reads it from the engine,
// moved on to the page. Side by side, the same road with one more copy of those bytes on
// the way, to show what a copy costs. For reference it also times a 16-byte
// answer and a plain fetch of a 262144-byte page asset, and prints the machine's load.
// Needs a display (xvfb-run -a ...).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

#include "app/backend/shell/app.hpp"

using namespace ulvo::shell;

namespace {

constexpr const char* kPage = R"JS(
const post = (cmd, args) => fetch("ipc://localhost/" + cmd, {
  method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
const tile = async (cmd) => {
  const r = await post(cmd, { doc: 1, req: { cmd: "paint" } });
  const bytes = new Uint8Array(await r.arrayBuffer());
  if (bytes.length !== 262144) throw new Error("taille " + bytes.length);
};
const calls = 500;
const serialOf = async (cmd) => {
  const t0 = performance.now();
  for (let i = 0; i < calls; i++) await tile(cmd);
  return performance.now() - t0;
};
const parallelOf = async (cmd) => {
  const t0 = performance.now();
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => { while (next++ < calls) await tile(cmd); }));
  return performance.now() - t0;
};
for (let i = 0; i < 20; i++) { await tile("tile"); await tile("tile_copied"); }  // warm-up
// Interleaved, so that a change of the machine's load touches both roads alike.
const serial = await serialOf("tile");
const serialCopied = await serialOf("tile_copied");
const parallel = await parallelOf("tile");
const parallelCopied = await parallelOf("tile_copied");
let t0 = performance.now();
for (let i = 0; i < calls; i++) await (await post("small", {})).arrayBuffer();
const small = performance.now() - t0;
t0 = performance.now();
for (let i = 0; i < calls; i++) {
  const bytes = await (await fetch("/tile.bin")).arrayBuffer();
  if (bytes.byteLength !== 262144) throw new Error("taille " + bytes.byteLength);
}
const asset = performance.now() - t0;
await post("result", { calls, serial, parallel, serialCopied, parallelCopied, small, asset });
)JS";

}  // namespace

int main() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "channel_bench: needs a display; run it as: xvfb-run -a %s\n", "channel_bench");
    return 2;
  }
  auto assets = std::make_shared<MemoryAssets>();
  assets->add("/index.html",
              "<!doctype html><meta charset=\"utf-8\"><script type=\"module\" src=\"/bench.js\"></script>");
  assets->add("/bench.js", kPage);
  assets->add("/tile.bin", std::string(262144, '\x5a'));
  Context context;
  context.product_name = "Banc";
  context.window.title = "Banc du canal";
  context.csp = "default-src 'self'; connect-src 'self' ipc:";
  context.assets = assets;
  App app(std::move(context));

  std::string tile(262144, '\0');
  for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<char>(i * 13);
  double serial = -1, parallel = -1, serial_copied = -1, parallel_copied = -1, small = -1, asset = -1;
  int calls = 0;
  app.on_command([&](App& a, Call&& call, Responder r) {
    if (call.command == "tile" || call.command == "tile_copied") {
      // As a task command answers: from the blocking pool, with the reply's bytes in a
      // buffer of their own (the engine client reads each reply into a new one).
      bool copied = call.command == "tile_copied";
      a.spawn_blocking([r, &tile, copied] {
        std::string reply = tile;
        if (copied)
          r.bytes(Bytes(reply.begin(), reply.end()));
        else
          r.bytes(std::move(reply));
      });
      return true;
    }
    if (call.command == "small") {
      a.spawn_blocking([r] { r.bytes(Bytes(16)); });
      return true;
    }
    if (call.command == "result") {
      small = call.args->value("small", -1.0);
      asset = call.args->value("asset", -1.0);
      calls = call.args->value("calls", 0);
      serial = call.args->value("serial", -1.0);
      parallel = call.args->value("parallel", -1.0);
      serial_copied = call.args->value("serialCopied", -1.0);
      parallel_copied = call.args->value("parallelCopied", -1.0);
      r.json(nullptr);
      a.exit();
      return true;
    }
    return false;
  });
  if (auto built = app.build(); !built) {
    std::fprintf(stderr, "channel_bench: %s\n", built.error().c_str());
    return 1;
  }
  g_timeout_add_seconds(300, +[](gpointer a) -> gboolean { static_cast<App*>(a)->exit(); return G_SOURCE_REMOVE; }, &app);
  app.run({});
  if (calls == 0) {
    std::fprintf(stderr, "channel_bench: the page gave no result\n");
    return 1;
  }
  const double mb = 262144.0 / 1e6;
  std::printf("channel: %d calls of 262144 bytes\n", calls);
  auto line = [&](const char* what, double ms, double ms_copied) {
    std::printf("  %-14s: %.3f ms per call, %.1f MB/s (copied once more: %.3f ms, %.1f MB/s)\n", what, ms / calls,
                calls * mb / (ms / 1000), ms_copied / calls, calls * mb / (ms_copied / 1000));
  };
  line("one at a time", serial, serial_copied);
  line("8 in flight", parallel, parallel_copied);
  std::printf("  16-byte answer: %.3f ms per call (the channel's own cost)\n", small / calls);
  std::printf("  page asset    : %.3f ms per fetch of 262144 bytes\n", asset / calls);
  std::printf("  bar           : under 1 ms per call (half of LibreOffice's paint of one tile, ~2 ms)\n");
  if (FILE* load = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, load)) std::printf("  machine load  : %s", line);
    std::fclose(load);
  }
  return 0;
}
