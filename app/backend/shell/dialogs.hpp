#pragma once
// Native dialogs, answered asynchronously through the call's responder:
//   open    {title?, multiple?, directory?, defaultPath?, filters?: [{name, extensions}]}
//           -> list of paths, or null when cancelled
//   save    {title?, defaultPath?, filters?} -> path or null (overwrite is confirmed)
//   message {title?, message, kind?: "info"|"warning"|"error", buttons?: [up to 3 labels]}
//           -> the chosen label, or null when the dialog was closed without a choice
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "app/backend/shell/call.hpp"

namespace ulvo::shell {

void open_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder);
void save_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder);
void message_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder);

// File pattern matching `extension` whatever its letter case ("pdf" -> "*.[pP][dD][fF]");
// "*" matches every file.
std::string extension_pattern(std::string_view extension);

}  // namespace ulvo::shell
