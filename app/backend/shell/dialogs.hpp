#pragma once
// Native dialogs, answered asynchronously through the call's responder:
//   open    {title?, multiple?, directory?, defaultPath?, filters?: [{name, extensions}]}
//           -> list of paths, or null when cancelled
//   save    {title?, defaultPath?, filters?} -> path or null (overwrite is confirmed)
//   message {title?, message, kind?: "info"|"warning"|"error", buttons?: [up to 3 labels]}
//           -> the chosen label, or null when the dialog was closed without a choice
//
// For tests only, with the automation switch on (ULVO_AUTOMATION, as for WebDriver), a window
// keeps a queue of answers: while it holds one, the next dialog gives it at once instead of
// showing itself, and records what it was asked.
#include <deque>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "app/backend/shell/call.hpp"
#include "common/result.hpp"

namespace ulvo::shell {

// Answers queued by a test for the next native dialogs. Main thread only.
class DialogAnswers {
 public:
  // Appends answers, each {"dialog": "open"|"save"|"message", "answer": what that dialog
  // answers}; a list holding anything else is refused whole with a French text.
  Result<void> add(const nlohmann::json& answers);
  // Answers the dialog `dialog` asked with `args` from the queue; false when it is empty. An
  // answer meant for another kind of dialog is dropped and fails the dialog.
  bool answer(std::string_view dialog, const nlohmann::json& args, const Responder& responder);
  // The dialogs answered since the last call, each {dialog, args, answer}, oldest first.
  nlohmann::json take_asked();
  std::size_t pending() const { return queue_.size(); }

 private:
  std::deque<nlohmann::json> queue_;
  nlohmann::json asked_ = nlohmann::json::array();
};

// `answers` (none outside tests) may answer in the dialog's place.
void open_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder,
                 DialogAnswers* answers = nullptr);
void save_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder,
                 DialogAnswers* answers = nullptr);
void message_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder,
                    DialogAnswers* answers = nullptr);

// File pattern matching `extension` whatever its letter case ("pdf" -> "*.[pP][dD][fF]");
// "*" matches every file.
std::string extension_pattern(std::string_view extension);

}  // namespace ulvo::shell
