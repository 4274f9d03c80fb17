/*
 * Builds the Corrector, which starts out with only the registration and the options file path. The
 * checker and its address are added together once the service is listening, so a Corrector has
 * both or neither.
 */
#include "app/backend/ulvocorrect_http/bridge.hpp"

#include <cstdio>

namespace ulvo::ulvocorrect {

std::string program_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // "outil" becomes "./outil", while "/opt/outil" and "bin/outil" already hold a slash and stay as
  // they are.
  return text.find('/') == std::string::npos ? "./" + text : text;
}

Corrector start_bridge(Shared shared, const std::filesystem::path& data_dir, apps::AppKind kind,
                       const ServiceSettings& settings) {
  Corrector corrector;
  corrector.shared = std::move(shared);
  corrector.options_file = data_dir / "ulvocorrect-options.json";
  Options options = read_options(corrector.options_file);
  if (!apps::proofreading_kind(kind) || !corrector.shared.enabled || !corrector.shared.cli) return corrector;

  auto checker = std::make_shared<Checker>(program_path(*corrector.shared.cli), std::move(options));
  auto url = serve(checker, settings);
  if (!url) {
    std::string line = "UlvoCorrect : serveur local impossible (" + url.error() + ")\n";
    std::fputs(line.c_str(), stderr);
    return corrector;
  }
  corrector.checker = std::move(checker);
  corrector.url = std::move(*url);
  return corrector;
}

}  // namespace ulvo::ulvocorrect
