#pragma once
// The proofreading commands on the bridge's state: new options, UlvoCorrect's window,
// and dictionary look-ups through its command-line program.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/backend/apps/kind.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "common/result.hpp"

namespace ulvo::ulvocorrect {

struct OptionsChange {
  nlohmann::json status;       // the status with the new options
  bool enabled_changed = false;  // the spare engine must be replaced
};

// Writes the options file (atomically), hands the options to the running service and
// answers the status. On failure nothing else changes.
Result<OptionsChange> change_options(CorrectorState& state, apps::AppKind kind, const Options& options);

// Starts UlvoCorrect's window program without arguments and without waiting for it (it is
// still reaped when it ends).
Result<void> open_app(CorrectorState& state);

// One look-up ("definir", "synonymes", "antonymes" or "conjuguer") of one word: the
// proofreader's answer text, or its complaint. Blocks until the program ends.
Result<std::string> lookup(CorrectorState& state, std::string_view what, std::string_view word);

}  // namespace ulvo::ulvocorrect
