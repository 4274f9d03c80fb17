// Paints the same 256 × 256 tiles of a multi-page text document through LibreOfficeKit in
// this process and through ulvo-engine's frames, and prints tiles per second for both and
// their ratio; then prints the median round trip of 1000 "hello" requests.
//
//   bench_engine_paint [rounds]
// ULVO_LO_PROGRAM: LibreOffice's program folder (default /usr/lib/libreoffice/program);
// ULVO_ENGINE_EXE: the engine (default: the one built beside this program).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process.hpp"
#include "common/result.hpp"
#include "engine/document/tests/fixtures.hpp"
#include "engine/lok/lok.hpp"
#include "engine/protocol/protocol.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fixtures = ulvo::engine::fixtures;

constexpr int kTile = 256;
constexpr int kTileTwips = kTile * 15;  // 100 % zoom

struct Tile {
  int x, y;
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "bench_engine_paint : %s\n", text.c_str());
  std::fflush(stderr);
  _exit(1);  // LibreOffice's threads may still run: no static destructors
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::string rendering_arguments() {
  return json{{".uno:Author", {{"type", "string"}, {"value", "UlvoOffice"}}},
              {".uno:HideWhitespace", {{"type", "boolean"}, {"value", "false"}}},
              {".uno:SpellOnline", {{"type", "boolean"}, {"value", "true"}}}}
      .dump();
}

// One ulvo-engine child driven over its pipes, one request at a time.
class EngineLink {
 public:
  EngineLink(const std::string& program, const std::string& program_dir,
             const std::string& profile) {
    ulvo::SpawnOptions spawn;
    spawn.argv = {program};
    ulvo::Environment env = ulvo::current_environment();
    ulvo::env_set(env, "ULVO_ENGINE_PROGRAM_DIR", program_dir);
    ulvo::env_set(env, "ULVO_ENGINE_PROFILE", profile);
    spawn.env = std::move(env);
    spawn.in = spawn.out = ulvo::Stdio::pipe;
    spawn.err = ulvo::Stdio::null;
    auto child = ulvo::spawn(spawn);
    if (!child) die(child.error());
    child_.emplace(std::move(child.value()));
    in_ = child_->take_stdin();
    out_ = child_->take_stdout();
    writer_.emplace(in_.get());
    reader_.emplace(out_.get());
    if (next().message.value("event", "") != "ready") die("le moteur n'a pas démarré");
  }

  // Sends one request and gives its reply, skipping the events in between.
  protocol::Frame request(json message) {
    message["id"] = ++id_;
    if (!protocol::write_frame(*writer_, message)) die("écriture vers le moteur impossible");
    for (;;) {
      protocol::Frame frame = next();
      if (frame.message.value("id", json()) == id_) {
        if (!frame.message.value("ok", false)) die(frame.message.dump());
        return frame;
      }
    }
  }

 private:
  protocol::Frame next() {
    auto frame = protocol::read_frame(*reader_);
    if (!frame || !frame->has_value()) die("le moteur s'est arrêté");
    return std::move(**frame);
  }

  std::optional<ulvo::Child> child_;
  ulvo::UniqueFd in_, out_;
  std::optional<protocol::Writer> writer_;
  std::optional<protocol::Reader> reader_;
  std::int64_t id_ = 0;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string program_dir = env_or("ULVO_LO_PROGRAM", "/usr/lib/libreoffice/program");
  std::string engine_exe = env_or("ULVO_ENGINE_EXE", ULVO_ENGINE_EXE);

  fixtures::TempDir dir;
  std::string document = fixtures::long_text_document(dir.path(), 4);
  std::string url = "file://" + document;

  auto office = lok::Office::init(program_dir, "file://" + (dir.path() / "profil-local").string());
  if (!office) die(office.error());
  auto loaded = office->load(url, "Language=fr-FR");
  if (!loaded) die(loaded.error());
  lok::Document local = std::move(loaded.value());
  local.initialize_for_rendering(rendering_arguments());

  EngineLink engine(engine_exe, program_dir, (dir.path() / "profil-moteur").string());
  json info = engine.request({{"cmd", "load"}, {"path", document}}).message;

  // The tiles of the first two pages, row by row.
  int width = info.value("width", 0);
  int height = std::min(info.value("height", 0), 2 * 17000);
  std::vector<Tile> tiles;
  for (int y = 0; y < height; y += kTileTwips) {
    for (int x = 0; x < width; x += kTileTwips) tiles.push_back({x, y});
  }
  if (tiles.empty()) die("document vide");

  auto paint_local = [&] {
    std::size_t bytes = 0;
    for (const Tile& t : tiles) {
      bytes += local.paint(kTile, kTile, t.x, t.y, kTileTwips, kTileTwips).size();
    }
    return bytes;
  };
  auto paint_engine = [&] {
    std::size_t bytes = 0;
    for (const Tile& t : tiles) {
      bytes += engine
                   .request({{"cmd", "paint"}, {"px_w", kTile}, {"px_h", kTile}, {"x", t.x},
                             {"y", t.y}, {"w", kTileTwips}, {"h", kTileTwips}})
                   .bytes.size();
    }
    return bytes;
  };

  // One untimed pass each warms both up; then the passes alternate.
  paint_local();
  paint_engine();
  Clock::duration local_time{}, engine_time{};
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    std::size_t a = paint_local();
    auto middle = Clock::now();
    std::size_t b = paint_engine();
    auto end = Clock::now();
    if (a != b || a != tiles.size() * kTile * kTile * 4) die("tailles de tuiles différentes");
    local_time += middle - start;
    engine_time += end - middle;
  }
  double count = static_cast<double>(tiles.size()) * rounds;
  double local_rate = count / seconds(local_time);
  double engine_rate = count / seconds(engine_time);

  std::vector<double> trips;
  trips.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    auto start = Clock::now();
    engine.request({{"cmd", "hello"}});
    trips.push_back(seconds(Clock::now() - start) * 1e6);
  }
  std::nth_element(trips.begin(), trips.begin() + 500, trips.end());

  std::printf("tuiles %d × %d : %zu tuiles × %d tours (%.0f tuiles par côté)\n", kTile, kTile,
              tiles.size(), rounds, count);
  std::printf("LibreOfficeKit dans le processus : %.1f tuiles/s\n", local_rate);
  std::printf("ulvo-engine par trames           : %.1f tuiles/s\n", engine_rate);
  std::printf("rapport moteur / processus       : %.3f (objectif >= 0,9)\n",
              engine_rate / local_rate);
  std::printf("aller-retour « hello »           : médiane %.1f µs sur 1000\n", trips[500]);
  std::fflush(stdout);
  engine.request({{"cmd", "quit"}});
  _exit(0);
}
