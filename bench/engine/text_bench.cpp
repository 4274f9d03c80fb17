// Long typed texts through ulvo-engine and real LibreOffice: for each length, a fresh engine
// loads a small document and gets one "text" request of that many characters, then a
// "paint" (answered once LibreOffice has taken the text in) and a "quit"; beside it, the
// same text as a "paste" of plain text, for reference.
// Prints, for each reply, the time since the text was sent.
//
//   bench_engine_text [--kind letter|plain|prose] [--paragraph N] [--via text|paste]
//                     [--doc text|sheet] [lengths...]
//     lengths: 100000 1000000 5000000 unless given; the kinds of text:
//       letter  one letter repeated, no space (the default)
//       plain   "lorem ipsum " repeated
//       prose   French words with accents and, now and then, a character beyond U+FFFF
//     --paragraph  a line feed as every Nth character (none unless given);
//     --via    only one of the two requests;
//     --doc    sheet types into the first cell of a spreadsheet instead.
// ULVO_ENGINE_BIN: the engine (default: the one built beside this program).
// Each reply is waited for at most 300 s; a reply that never comes is printed as such.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "engine/document/tests/fixtures.hpp"
#include "engine/tests/harness.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fixtures = ulvo::engine::fixtures;
namespace testing = ulvo::engine::testing;

constexpr auto kCeiling = 300s;

// `length` characters of the kind of text asked for.
std::string text_of(const std::string& kind, std::size_t paragraph, std::size_t length) {
  static const std::vector<std::string> prose = {"Voilà ", "un ", "été ", "à ", "Montréal ",
                                                 "où ", "l'on ", "écrit ", "beaucoup. ",
                                                 "\xF0\x9F\x93\x9D "};
  static const std::vector<std::string> plain = {"lorem ", "ipsum "};
  static const std::vector<std::string> letter = {"x"};
  const auto& words = kind == "plain" ? plain : kind == "letter" ? letter : prose;
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; chars < length; ++i) {
    const std::string& word = words[i % words.size()];
    for (std::size_t at = 0; at < word.size() && chars < length; ++chars) {
      if (paragraph && chars % paragraph == paragraph - 1) {
        out += '\n';
        continue;
      }
      std::size_t n = std::max<std::size_t>(1, ulvo::utf8_sequence_length(word, at));
      out.append(word, at, n);
      at += n;
    }
  }
  return out;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void print_step(const char* what, const std::optional<testing::Message>& reply,
                Clock::time_point start) {
  if (!reply) {
    std::printf("  %-7s pas de réponse en %lld s\n", what,
                static_cast<long long>(kCeiling.count()));
  } else {
    std::printf("  %-7s %8.2f s%s\n", what, seconds_since(start),
                reply->value.value("ok", false) ? "" : "  (échec)");
  }
  std::fflush(stdout);
}

struct Setup {
  std::string kind = "letter", doc = "text";
  std::size_t paragraph = 0;
  std::vector<std::string> via = {"text", "paste"};
};

void measure(const Setup& setup, const std::string& via, std::size_t length) {
  const auto& kind = setup.kind;
  const auto& doc = setup.doc;
  std::printf("%zu caractères (%s, %s, %s", length, kind.c_str(), via.c_str(), doc.c_str());
  if (setup.paragraph) std::printf(", paragraphes de %zu", setup.paragraph);
  std::printf(")\n");
  fixtures::TempDir dir;
  auto started = testing::EngineProcess::start();
  if (!started) {
    std::printf("  moteur non démarré : %s\n", started.error().c_str());
    return;
  }
  auto& engine = **started;
  if (!engine.wait_event("ready", kCeiling)) {
    std::printf("  moteur pas prêt\n");
    return;
  }
  std::string path = doc == "sheet" ? fixtures::spreadsheet(dir.path())
                                     : fixtures::text_document(dir.path());
  auto loaded = engine.request({{"cmd", "load"}, {"path", path}}, kCeiling);
  if (!loaded || !loaded->value.value("ok", false)) {
    std::printf("  chargement impossible\n");
    return;
  }
  std::string text = text_of(kind, setup.paragraph, length);
  auto start = Clock::now();
  json request = via == "paste" ? json{{"cmd", "paste"}, {"data", text}}
                                : json{{"cmd", "text"}, {"text", text}};
  auto typed = engine.request(request, kCeiling);
  print_step(via == "paste" ? "paste" : "text", typed, start);
  auto painted = engine.request({{"cmd", "paint"}, {"px_w", 256}, {"px_h", 256}, {"x", 0},
                                 {"y", 0}, {"w", 3840}, {"h", 3840}},
                                kCeiling);
  print_step("paint", painted, start);
  auto quit = engine.request({{"cmd", "quit"}}, kCeiling);
  print_step("quit", quit, start);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("ULVO_ENGINE_BIN")) ::setenv("ULVO_ENGINE_BIN", ULVO_ENGINE_EXE, 1);
  Setup setup;
  std::vector<std::size_t> lengths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--kind" && i + 1 < argc) {
      setup.kind = argv[++i];
    } else if (arg == "--paragraph" && i + 1 < argc) {
      setup.paragraph = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--via" && i + 1 < argc) {
      setup.via = {argv[++i]};
    } else if (arg == "--doc" && i + 1 < argc) {
      setup.doc = argv[++i];
    } else {
      lengths.push_back(std::strtoull(argv[i], nullptr, 10));
    }
  }
  if (lengths.empty()) lengths = {100000, 1000000, 5000000};
  for (std::size_t length : lengths)
    for (const auto& via : setup.via) measure(setup, via, length);
  return 0;
}
