// Paints the same 256 × 256 tiles of a multi-page text document through LibreOfficeKit in
// this process and through ulvo-engine's frames, and prints tiles per second for both and
// their ratio; then prints the median round trip of 1000 "hello" requests.
//
//   bench_engine_paint [rounds]
// The engine path keeps several tile requests in flight over a 1 MiB pipe, as a client
// painting a whole view does; the one-at-a-time figure is printed beside it.
// ULVO_LO_PROGRAM: LibreOffice's program folder (default /usr/lib/libreoffice/program);
// ULVO_TEST_ENGINE: the engine (default: the one built beside this program).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process.hpp"
#include "common/result.hpp"
#include "engine/document/tests/fixtures.hpp"
#include "engine/lok/lok.hpp"
#include "engine/protocol/protocol.hpp"

namespace {
namespace protocol = ulvo::protocol;
namespace lok = ulvo::lok;

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fixtures = ulvo::engine::fixtures;

constexpr int kTile = 256;
constexpr int kTileTwips = kTile * 15;  // 100 % zoom
constexpr int kPipeSize = 1 << 20;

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
    // A pipe that holds several whole tiles lets the engine write a reply and go on
    // painting while this side is still reading the previous one.
    pipe_size_ = ::fcntl(out_.get(), F_SETPIPE_SZ, kPipeSize);
    if (pipe_size_ < 0) pipe_size_ = ::fcntl(out_.get(), F_GETPIPE_SZ);
    writer_.emplace(in_.get());
    reader_.emplace(out_.get());
    if (next().message.value("event", "") != "ready") die("le moteur n'a pas démarré");
  }

  // Sends one request and gives its reply, skipping the events in between.
  protocol::Frame request(json message) {
    send(std::move(message));
    return reply();
  }

  // Writes a request; its reply is read later by reply(), in order.
  void send(json message) {
    message["id"] = ++id_;
    if (!protocol::write_frame(*writer_, message)) die("écriture vers le moteur impossible");
  }

  // The next reply, skipping events.
  protocol::Frame reply() {
    for (;;) {
      protocol::Frame frame = next();
      if (!frame.message.contains("id")) continue;
      if (!frame.message.value("ok", false)) die(frame.message.dump());
      return frame;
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
  int pipe_size_ = 0;

 public:
  int pipe_size() const { return pipe_size_; }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string program_dir = env_or("ULVO_LO_PROGRAM", "/usr/lib/libreoffice/program");
  std::string engine_exe = env_or("ULVO_TEST_ENGINE", ULVO_TEST_ENGINE);

  fixtures::TempDir dir;
  std::string document = fixtures::long_text_document(dir.path(), 4);
  std::string url = "file://" + document;

  // The engine first: it prepares its profile, whose settings (spelling, languages) the
  // office of this process then starts with too, so that both paint the same.
  std::filesystem::path engine_profile = dir.path() / "profil-moteur";
  std::filesystem::path local_profile = dir.path() / "profil-local";
  EngineLink engine(engine_exe, program_dir, engine_profile.string());
  std::filesystem::create_directories(local_profile / "user");
  std::filesystem::copy_file(engine_profile / "user" / "registrymodifications.xcu",
                             local_profile / "user" / "registrymodifications.xcu");

  auto office = lok::Office::init(program_dir, "file://" + local_profile.string());
  if (!office) die(office.error());
  auto loaded = office->load(url, "Language=fr-FR");
  if (!loaded) die(loaded.error());
  lok::Document local = std::move(loaded.value());
  local.initialize_for_rendering(rendering_arguments());
  local.set_view_language("fr-FR");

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
  // `window` requests in flight at most: 1 waits for each tile before asking the next;
  // more keep the engine painting while the previous tile travels, as the desktop program
  // does when its view asks for many tiles at once.
  auto paint_engine = [&](std::size_t window) {
    auto paint = [&](const Tile& t) -> json {
      return {{"cmd", "paint"}, {"px_w", kTile}, {"px_h", kTile}, {"x", t.x},
              {"y", t.y},       {"w", kTileTwips}, {"h", kTileTwips}};
    };
    std::size_t bytes = 0, sent = 0;
    while (sent < tiles.size() && sent < window) engine.send(paint(tiles[sent++]));
    for (std::size_t got = 0; got < tiles.size(); ++got) {
      bytes += engine.reply().bytes.size();
      if (sent < tiles.size()) engine.send(paint(tiles[sent++]));
    }
    return bytes;
  };

  // One untimed pass each warms both up; then the passes alternate.
  constexpr std::size_t kWindow = 4;
  paint_local();
  paint_engine(1);
  paint_engine(kWindow);
  Clock::duration local_time{}, single_time{}, window_time{};
  std::size_t expected = tiles.size() * kTile * kTile * 4;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    std::size_t a = paint_local();
    auto t1 = Clock::now();
    std::size_t b = paint_engine(1);
    auto t2 = Clock::now();
    std::size_t c = paint_engine(kWindow);
    auto t3 = Clock::now();
    if (a != expected || b != expected || c != expected) die("tailles de tuiles inattendues");
    local_time += t1 - t0;
    single_time += t2 - t1;
    window_time += t3 - t2;
  }
  double count = static_cast<double>(tiles.size()) * rounds;
  double local_rate = count / seconds(local_time);
  double single_rate = count / seconds(single_time);
  double window_rate = count / seconds(window_time);

  std::vector<double> trips;
  trips.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    auto start = Clock::now();
    engine.request({{"cmd", "hello"}});
    trips.push_back(seconds(Clock::now() - start) * 1e6);
  }
  std::nth_element(trips.begin(), trips.begin() + 500, trips.end());

  std::printf("tuiles %d × %d : %zu tuiles × %d tours (%.0f tuiles par mesure), tube de %d octets\n",
              kTile, kTile, tiles.size(), rounds, count, engine.pipe_size());
  std::printf("LibreOfficeKit dans le processus    : %8.1f tuiles/s\n", local_rate);
  std::printf("ulvo-engine, une requête à la fois  : %8.1f tuiles/s  rapport %.3f\n", single_rate,
              single_rate / local_rate);
  std::printf("ulvo-engine, %zu requêtes en vol     : %8.1f tuiles/s  rapport %.3f (objectif >= 0,9)\n",
              kWindow, window_rate, window_rate / local_rate);
  std::printf("aller-retour « hello »              : médiane %.1f µs sur 1000\n", trips[500]);
  std::fflush(stdout);
  engine.request({{"cmd", "quit"}});
  _exit(0);
}
