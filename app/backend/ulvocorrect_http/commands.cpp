/*
 * Carries out the commands that change options or run UlvoCorrect's programs. Changing options
 * holds the state's lock from start to end, whereas starting a program only copies its path under
 * the lock.
 */
#include "app/backend/ulvocorrect_http/commands.hpp"

#include <mutex>

#include "app/backend/ulvocorrect_http/bridge.hpp"
#include "common/process.hpp"
#include "common/text.hpp"

namespace ulvo::ulvocorrect {

Result<OptionsChange> change_options(CorrectorState& state, apps::AppKind kind, const Options& options) {
  std::lock_guard guard(state.lock);
  Corrector& corrector = state.corrector;
  // Read before the write, since the result compares the old setting with the new one.
  bool was_enabled = corrector.options().enabled;
  auto written = write_options(corrector.options_file, options);
  if (!written) return std::move(written).take_error();
  // Without a running service there is no checker, and the new options go to the file alone.
  if (corrector.checker) corrector.checker->set_options(options);
  return OptionsChange{corrector_status(corrector, kind), was_enabled != options.enabled};
}

Result<void> open_app(CorrectorState& state) {
  std::optional<std::filesystem::path> app;
  {
    std::lock_guard guard(state.lock);
    app = state.corrector.shared.app;
  }
  if (!app) return fail("UlvoCorrect n'est pas installé");
  SpawnOptions spawn;
  spawn.argv = {program_path(*app)};
  spawn.in = Stdio::null;
  spawn.out = Stdio::inherit;
  spawn.err = Stdio::inherit;
  return spawn_detached(spawn);
}

Result<std::string> lookup(CorrectorState& state, std::string_view what, std::string_view word) {
  std::optional<std::filesystem::path> cli;
  {
    std::lock_guard guard(state.lock);
    // Copied so that the lock is free while the program runs; otherwise a slow look-up would hold
    // up status requests and option changes.
    cli = state.corrector.shared.cli;
  }
  if (!cli) return fail("UlvoCorrect n'est pas installé ou pas activé pour UlvoOffice");
  if (what != "definir" && what != "synonymes" && what != "antonymes" && what != "conjuguer") {
    return fail("demande inconnue : " + std::string(what));
  }
  std::string_view trimmed = trim_unicode(word);
  // A word that could pass for an option of the program is no word.
  if (trimmed.empty() || trimmed.size() > 100 || trimmed.find('\n') != std::string_view::npos ||
      trimmed.front() == '-' || contains_nul(trimmed)) {
    return fail("sélectionnez un mot");
  }
  SpawnOptions spawn;
  spawn.argv = {program_path(*cli), std::string(what), std::string(trimmed)};
  auto run = run_capture(std::move(spawn));
  if (!run) return std::move(run).take_error();
  std::string out(trim_unicode(lossy_utf8(run->out)));
  // Any text on standard output counts as the answer, whatever the exit status; only when there is
  // none does standard error become the failure message.
  if (!out.empty()) return out;
  return fail(std::string(trim_unicode(lossy_utf8(run->err))));
}

}  // namespace ulvo::ulvocorrect
