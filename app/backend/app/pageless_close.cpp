/*
 * Decides whether a window with an unresponsive page may close, by asking a native question when
 * documents hold unsaved changes. decide_close_without_page() takes the list of unsaved documents,
 * shows the question and maps the chosen button's text to close, stay or save. Saving then walks
 * the list: a document is either saved in place or goes through a save dialog first, the engine
 * request runs on the blocking pool, and its result is posted back to the main loop before the
 * next one starts. Documents written before a later one fails or is given up stay written.
 */
#include "app/backend/app/pageless_close.hpp"

#include <iostream>
#include <memory>

#include "app/backend/apps/state.hpp"
#include "app/backend/documents/documents.hpp"
#include "app/backend/documents/open_list.hpp"
#include "app/backend/recents/recents.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/dialogs.hpp"
#include "app/backend/shell/window.hpp"
#include "engine/protocol/requests.hpp"

namespace ulvo::app {

namespace {

using Json = nlohmann::json;

// The result is a view into `path` and must not outlive it. A path ending in a slash gives an
// empty name.
std::string_view file_name(std::string_view path) {
  auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of the file name in lower case, without the dot; empty when it has none.
std::string extension_of(std::string_view path) {
  std::string_view name = file_name(path);
  auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".notes" gives "", while "a.tar.GZ" gives
  // "gz".
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ext(name.substr(dot + 1));
  // The ASCII conversion ignores the locale and leaves the bytes of accented UTF-8 letters alone.
  for (char& c : ext) c = static_cast<char>(g_ascii_tolower(c));
  return ext;
}

// The chosen answer of a message or save dialog: its text, none for null or a failure.
std::optional<std::string> answered_text(const shell::Answer& answer) {
  if (answer.kind != shell::Answer::Kind::json) return std::nullopt;
  // Parsing with exceptions off turns malformed text into a discarded value, which is not a string
  // and so counts as no answer.
  Json value = Json::parse(answer.text, nullptr, false);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// Saves the documents one after another, each request on the blocking pool and each next
// step back on the main loop; `done(true)` once all are written, `done(false)` at the first
// save dialog given up or the first failure (told in a message).
class Saving : public std::enable_shared_from_this<Saving> {
 public:
  Saving(shell::App& app, std::string label, std::vector<documents::OpenDocument> docs,
         std::function<void(bool)> done)
      : app_(app), label_(std::move(label)), docs_(std::move(docs)), done_(std::move(done)) {}

  void next() {
    shell::Window* window = app_.window(label_);
    if (!window) return;
    // at_ is the index of the document being saved; reaching the size means that all before it
    // were written.
    if (at_ == docs_.size()) return done_(true);
    const documents::OpenDocument& doc = docs_[at_];
    auto proposal = save_as_proposal(doc.info);
    if (!proposal) return request(protocol::request_message(protocol::requests::save_in_place{}));
    Json args = {{"title", "Enregistrer « " + shown_name(doc.path()) + " »"}, {"defaultPath", *proposal}};
    // The callbacks hold the object: decide_close_without_page() keeps no pointer to it, so
    // without `self` it would be destroyed while the dialog is open.
    auto self = shared_from_this();
    shell::save_dialog(window->gtk(), args, shell::Responder([self, proposal = *proposal](shell::Answer answer) {
                         auto chosen = answered_text(answer);
                         if (!chosen) return self->done_(false);
                         self->request(protocol::request_message(
                             protocol::requests::save_as_location{.path = with_extension(*chosen, proposal)}));
                       }),
                       window->dialog_answers());
  }

 private:
  void request(Json req) {
    auto self = shared_from_this();
    // The document id is read here, before the work leaves the main thread; the task itself never
    // touches at_ or docs_.
    std::uint64_t doc = docs_[at_].doc();
    app_.spawn_blocking([self, doc, req = std::move(req)]() mutable {
      auto reply = documents::doc_call(self->app_.state<pool::Engines>(), doc, std::move(req));
      std::string error = reply ? "" : reply.error();
      // The answer returns to the main loop because the next step uses windows and dialogs. An
      // empty text stands for success.
      self->app_.post([self, error] { self->answered(error); });
    });
  }

  void answered(const std::string& error) {
    if (error.empty()) {
      // Advances only after a success, so in the failure branch below docs_[at_] is still the
      // document to name.
      ++at_;
      return next();
    }
    shell::Window* window = app_.window(label_);
    if (!window) return;
    std::string product(apps::product_name(app_.state<apps::AppState>().kind()));
    Json args = {{"title", product},
                 {"kind", "error"},
                 {"message", "L'enregistrement de « " + shown_name(docs_[at_].path()) + " » a échoué.\n\n" + error}};
    // Nothing depends on the answer to this message; done_(false) follows without waiting for it
    // to be dismissed.
    shell::message_dialog(window->gtk(), args, shell::Responder([](shell::Answer) {}), window->dialog_answers());
    done_(false);
  }

  shell::App& app_;
  std::string label_;
  std::vector<documents::OpenDocument> docs_;
  std::size_t at_ = 0;
  std::function<void(bool)> done_;
};

}  // namespace

QuitQuestion unsaved_quit_question(apps::AppKind kind, const std::vector<std::string>& names) {
  QuitQuestion q;
  q.title = "Quitter " + std::string(apps::product_name(kind));
  if (names.size() == 1) {
    q.text = "Les modifications de « " + names.front() + " » ne sont pas enregistrées.";
  } else {
    q.text = "Les modifications de ces documents ne sont pas enregistrées :";
    for (const auto& name : names) q.text += "\n« " + name + " »";
  }
  q.text += "\n\nL'affichage ne répond plus. Voulez-vous les enregistrer avant de quitter ?";
  // The answer comes back as the button's text and is compared with these same constants, so a
  // label must be changed in the constant, never here alone.
  q.buttons = {std::string(kQuitSave), std::string(kQuitDiscard), std::string(kQuitCancel)};
  return q;
}

std::string shown_name(std::string_view path) {
  return recents::is_untitled_path(path) ? "Sans titre" : std::string(file_name(path));
}

std::optional<std::string> save_as_proposal(const Json& info) {
  std::string path = info.value("path", "");
  std::string ext = extension_of(path);
  bool untitled = recents::is_untitled_path(path);
  // The office writes drawings back only in its own formats.
  bool foreign_drawing = info.value("type", "") == "drawing" && ext != "odg" && ext != "fodg" && ext != "otg";
  auto read_only = info.find("read_only");
  // Comparing the JSON value with true, instead of converting it, makes a value of another type
  // count as not read-only without throwing.
  bool locked = read_only != info.end() && *read_only == true;
  if (!untitled && !foreign_drawing && !locked) return std::nullopt;
  // A drawing "/a/plan.svg" is thus proposed as "/a/plan.odg".
  if (foreign_drawing) ext = "odg";
  std::string name = untitled ? std::string("Sans titre") : std::string(file_name(path));
  if (!untitled) {
    auto dot = name.rfind('.');
    // Same rule as extension_of(): a name whose only dot comes first is kept whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  if (!ext.empty()) name += "." + ext;
  // An untitled document gets a bare name without a folder, since its own path is not one the user
  // chose.
  if (untitled) return name;
  // Puts the original folder back in front. A read-only text "/srv/Bilan.ODT" is proposed as
  // "/srv/Bilan.odt": same folder, extension in lower case.
  return path.substr(0, path.size() - file_name(path).size()) + name;
}

std::string with_extension(const std::string& chosen, const std::string& proposal) {
  std::string ext = extension_of(proposal);
  // With the proposal "/a/plan.odg", "/b/essai" becomes "/b/essai.odg", but "/b/essai.txt" stays
  // as typed.
  if (ext.empty() || !extension_of(chosen).empty()) return chosen;
  return chosen + "." + ext;
}

void decide_close_without_page(shell::App& app, shell::Window& window, std::function<void(bool close)> done) {
  // The list may not be registered; that is treated as having nothing unsaved.
  auto* open = app.try_state<documents::OpenDocuments>();
  std::vector<documents::OpenDocument> unsaved = open ? open->unsaved() : std::vector<documents::OpenDocument>{};
  if (unsaved.empty()) return done(true);
  std::vector<std::string> names;
  for (const auto& doc : unsaved) names.push_back(shown_name(doc.path()));
  QuitQuestion q = unsaved_quit_question(app.state<apps::AppState>().kind(), names);
  std::cerr << "UlvoOffice : l'affichage ne répond plus ; " << unsaved.size()
            << " document(s) non enregistré(s), question posée avant de quitter" << std::endl;
  Json args = {{"title", q.title}, {"message", q.text}, {"kind", "warning"}, {"buttons", q.buttons}};
  // The callbacks run later, so they carry the label and look the window up again instead of
  // keeping a reference to it.
  std::string label = window.label();
  shell::message_dialog(
      window.gtk(), args,
      shell::Responder([&app, label, unsaved = std::move(unsaved), done](shell::Answer answer) mutable {
        auto choice = answered_text(answer);
        if (choice == kQuitDiscard) return done(true);
        // A dialog dismissed without a choice gives no text, which differs from the save label
        // too, so the window stays open.
        if (choice != kQuitSave) return done(false);
        // The message dialog answers from inside its own signal: start once it has gone.
        app.post([&app, label, unsaved = std::move(unsaved), done]() mutable {
          std::make_shared<Saving>(app, label, std::move(unsaved), std::move(done))->next();
        });
      }),
      window.dialog_answers());
}

}  // namespace ulvo::app
