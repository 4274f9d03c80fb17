// Open benchmark: time from doc_open to the first painted tile with a warm spare engine and
// with none, beside LibreOffice's own load and first paint of the same file in this
// process. One run each; prints the three times and the ratios to the in-process time.
//
// Usage: open_bench [ulvo-engine [program folder]]
//   (defaults: ULVO_TEST_ENGINE or the ulvo-engine beside the build, /usr/lib/libreoffice/program)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/backend/documents/documents.hpp"
#include "app/backend/documents/host.hpp"
#include "app/backend/pool/engines.hpp"
#include "common/pool.hpp"
#include "engine/document/files.hpp"
#include "engine/document/tests/fixtures.hpp"
#include "engine/lok/lok.hpp"

namespace {
namespace lok = ulvo::lok;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ulvo::engine::fixtures::TempDir;

#ifndef ULVO_TEST_ENGINE
#define ULVO_TEST_ENGINE ""
#endif

constexpr int kTile = 256;
constexpr int kTileTwips = kTile * 15;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A text document of a few pages, so that loading and painting do real work.
std::string write_document(const fs::path& dir) {
  std::string body;
  for (int i = 0; i < 120; ++i) {
    body += "<text:p>Paragraphe " + std::to_string(i) +
            " : Le rapport trimestriel présente les résultats du service, les dépenses et "
            "les prévisions pour la période suivante, avec un tableau récapitulatif.</text:p>\n";
  }
  std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
)" + body + "</office:text></office:body></office:document>\n";
  fs::path path = dir / "rapport.fodt";
  ulvo::engine::fixtures::write_file(path, text);
  return path.string();
}

struct Bench {
  std::string engine_exe;
  std::string program_dir;
  fs::path root;
  std::string document;
};

// A pool whose engines are configured as the program's, with a data folder of their own.
ulvo::pool::Host host_for(const Bench& bench, const fs::path& data, ulvo::BlockingPool& pool) {
  ulvo::documents::HostParts parts;
  parts.context = [&bench, data] {
    ulvo::install::EngineContext context;
    context.data_dir = data;
    context.kind = ulvo::apps::AppKind::writer;
    context.locate = [&bench] {
      return ulvo::Result<ulvo::install::Locations>(
          ulvo::install::Locations{bench.engine_exe, bench.program_dir, {}});
    };
    return context;
  };
  parts.emit = [](nlohmann::json) {};
  parts.spawn_blocking = [&pool](std::function<void()> job) { pool.submit(std::move(job)); };
  return ulvo::documents::engine_host(std::move(parts));
}

// doc_open, then the first tile of the first page; the time in milliseconds.
double open_and_paint(ulvo::pool::Engines& engines, const std::string& path) {
  Clock::time_point start = Clock::now();
  auto info = ulvo::documents::doc_open(engines, {path, false, std::nullopt});
  if (!info) {
    std::fprintf(stderr, "doc_open : %s\n", info.error().c_str());
    std::exit(1);
  }
  std::uint64_t doc = (*info)["doc"].get<std::uint64_t>();
  auto tile = ulvo::documents::doc_paint(
      engines, doc,
      {{"px_w", kTile}, {"px_h", kTile}, {"x", 0}, {"y", 0}, {"w", kTileTwips}, {"h", kTileTwips}});
  double elapsed = ms_since(start);
  if (!tile || tile->size() != std::size_t(kTile) * kTile * 4) {
    std::fprintf(stderr, "doc_paint : %s\n", tile ? "taille inattendue" : tile.error().c_str());
    std::exit(1);
  }
  ulvo::documents::doc_close(engines, doc);
  return elapsed;
}

double with_spare(const Bench& bench) {
  ulvo::BlockingPool pool;
  ulvo::pool::Engines engines(host_for(bench, bench.root / "reserve", pool));
  ulvo::documents::warm_engine(engines);
  Clock::time_point deadline = Clock::now() + std::chrono::minutes(2);
  while (!engines.has_spare()) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "le moteur de réserve n'a pas démarré\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  double elapsed = open_and_paint(engines, bench.document);
  ulvo::pool::shutdown_in_order(engines.collect());
  return elapsed;
}

double without_spare(const Bench& bench) {
  ulvo::BlockingPool pool;
  ulvo::pool::Engines engines(host_for(bench, bench.root / "sans-reserve", pool));
  double elapsed = open_and_paint(engines, bench.document);
  ulvo::pool::shutdown_in_order(engines.collect());
  return elapsed;
}

// LibreOffice started in this process first (not timed), then the same load as the
// engine's and one tile.
double in_process(const Bench& bench) {
  auto profile = ulvo::engine::directory_url((bench.root / "en-processus").string());
  auto office = lok::Office::init(bench.program_dir, profile);
  if (!office) {
    std::fprintf(stderr, "LibreOffice : %s\n", office.error().c_str());
    std::exit(1);
  }
  auto url = ulvo::engine::file_url(bench.document);
  Clock::time_point start = Clock::now();
  auto document = office->load(*url, "Language=fr-FR");
  if (!document) {
    std::fprintf(stderr, "chargement : %s\n", document.error().c_str());
    std::exit(1);
  }
  document->initialize_for_rendering("{}");
  std::string pixels = document->paint(kTile, kTile, 0, 0, kTileTwips, kTileTwips);
  double elapsed = ms_since(start);
  if (pixels.size() != std::size_t(kTile) * kTile * 4) {
    std::fprintf(stderr, "rendu : taille inattendue\n");
    std::exit(1);
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  const char* exe = ::getenv("ULVO_TEST_ENGINE");
  bench.engine_exe = argc > 1 ? argv[1] : exe ? exe : ULVO_TEST_ENGINE;
  bench.program_dir = argc > 2 ? argv[2] : "/usr/lib/libreoffice/program";
  if (bench.engine_exe.empty()) {
    std::fprintf(stderr, "usage : open_bench ulvo-engine [dossier program de LibreOffice]\n");
    return 2;
  }
  // The in-process office reads these, as every engine gets them; set before any thread.
  ::setenv("SAL_USE_VCLPLUGIN", "svp", 1);
  ::setenv("LOK_ALLOWLIST_LANGUAGES", "fr-FR fr-CA en-US en-GB es-ES de-DE", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");

  TempDir root;
  bench.root = root.path();
  bench.document = write_document(root.path());

  double spare = with_spare(bench);
  double cold = without_spare(bench);
  double reference = in_process(bench);

  std::printf("doc_open jusqu'à la première tuile, moteur de réserve prêt : %8.1f ms\n", spare);
  std::printf("doc_open jusqu'à la première tuile, sans moteur de réserve : %8.1f ms\n", cold);
  std::printf("LibreOffice en processus, chargement et première tuile    : %8.1f ms\n", reference);
  std::printf("rapport avec réserve / en processus : %.2f (objectif : 1,2 au plus)\n",
              spare / reference);
  std::printf("rapport sans réserve / en processus : %.2f\n", cold / reference);
  std::fflush(stdout);
  // The office library does not shut down cleanly inside a process: clean up, leave at once.
  std::error_code ignored;
  fs::remove_all(root.path(), ignored);
  std::_Exit(0);
}
