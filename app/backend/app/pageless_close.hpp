#pragma once
// Closing a window whose page cannot answer any more (its web process ended and was not, or
// not yet, brought back): the engines may still hold unsaved changes the user made, so the
// program asks itself, natively, before it ends them. The question offers what closing a
// document in the page offers: save, leave the changes, or keep the window. Saving saves
// each modified document in place, or under a name chosen in the native save dialog where
// the page would ask for one too (untitled, read-only, a drawing in a format the office does
// not write); the window closes only once all are written.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/apps/kind.hpp"

namespace ulvo::shell {
class App;
class Window;
}  // namespace ulvo::shell

namespace ulvo::app {

struct QuitQuestion {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // save, discard, cancel
};
inline constexpr std::string_view kQuitSave = "Enregistrer";
inline constexpr std::string_view kQuitDiscard = "Quitter sans enregistrer";
inline constexpr std::string_view kQuitCancel = "Annuler";

// The question for these documents (their shown names, at least one).
QuitQuestion unsaved_quit_question(apps::AppKind kind, const std::vector<std::string>& names);

// The name a document is shown by: "Sans titre" for an untitled one, else its file name.
std::string shown_name(std::string_view path);

// Where saving the document (its DocumentInfo) must ask for a file, the path the save dialog
// proposes; none when it is saved in place.
std::optional<std::string> save_as_proposal(const nlohmann::json& info);

// The chosen path, with the proposal's extension added when its file name has none.
std::string with_extension(const std::string& chosen, const std::string& proposal);

// The App's pageless-close decision: no unsaved office document closes at once; otherwise
// the question above, then what the answer says.
void decide_close_without_page(shell::App& app, shell::Window& window, std::function<void(bool close)> done);

}  // namespace ulvo::app
