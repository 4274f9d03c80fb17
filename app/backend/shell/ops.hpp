#pragma once
// The shell's own operations that the page calls on the command channel under
// "shell/<group>/<operation>": window, web view, dialogs, menu bar, application. Each is checked
// against the operations the context grants the page.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/backend/shell/call.hpp"

namespace ulvo::shell {

class App;
class Window;

inline constexpr std::string_view kShellPrefix = "shell/";
// The tests' queue of native dialog answers; it exists only with the automation switch on.
inline constexpr std::string_view kDialogAnswersOp = "automation/dialog_answers";
// The tests' reading of the installed menu bar, with the activation of one item; it exists
// only with the automation switch on.
inline constexpr std::string_view kMenuAutomationOp = "automation/menu";

// Runs the operation `op` ("window/set_title") for the page of `window` and answers it. A
// refused argument (a key given twice) fails the operation before anything is done.
void shell_operation(App& app, Window& window, std::string_view op, const nlohmann::json& args,
                     const std::optional<RefusedArgument>& refused, Responder responder);

}  // namespace ulvo::shell
