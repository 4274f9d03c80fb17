/*
 * Shows the GTK file choosers and message box for a call and answers that call later, from the
 * dialog's "response" signal. A dialog function first offers the call to the test queue, when it
 * is given one; if the queue takes it, no widget is built. Otherwise it builds the dialog from
 * lenient JSON arguments, moves the responder into a heap-allocated Pending, shows the dialog and
 * returns at once. The matching response handler takes that Pending back, answers through it and
 * destroys the dialog.
 */
#include "app/backend/shell/dialogs.hpp"

#include <memory>
#include <vector>

#include "common/path_text.hpp"
#include "common/text.hpp"

namespace ulvo::shell {

namespace {

// Arguments are read leniently: a missing key or a value of another type gives the fallback, not
// an error. contains() has to come before args[key], because on a const nlohmann object operator[]
// requires the key to exist.
std::string text_of(const nlohmann::json& args, const char* key, std::string fallback = "") {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return fallback;
}

bool flag_of(const nlohmann::json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

// Malformed entries are skipped one by one, so a bad filter or extension does not stop the dialog
// from opening. A new GtkFileFilter is a floating object and the chooser takes it over in
// add_filter, hence no unref here.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const auto& f : args["filters"]) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_of(f, "name").c_str());
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const auto& e : f["extensions"])
        if (e.is_string()) gtk_file_filter_add_pattern(filter, extension_pattern(e.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// What a dialog needs once its function has returned. It is allocated with new when the dialog is
// shown and owned by the response handler from then on. The labels serve message boxes; file
// choosers leave them empty.
struct Pending {
  Responder responder;
  std::vector<std::string> labels;
};

}  // namespace

// Checks the whole list before queueing any of it, so a refused list leaves the queue as it was.
// An answer may be any JSON value, null included, but its key must be present. The replace handler
// in dump() keeps invalid UTF-8 in the refused entry from throwing while the error text is built.
Result<void> DialogAnswers::add(const nlohmann::json& answers) {
  if (!answers.is_array()) return fail("réponses de test invalides : une liste est attendue");
  for (const auto& a : answers) {
    bool known = a.is_object() && a.contains("dialog") && a["dialog"].is_string() && a.contains("answer");
    std::string dialog = known ? a["dialog"].get<std::string>() : "";
    if (dialog != "open" && dialog != "save" && dialog != "message")
      return fail("réponses de test invalides : " + a.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  for (const auto& a : answers) queue_.push_back(a);
  return {};
}

// True means the responder has been used, with an answer or with an error, so the caller must
// neither show its dialog nor answer again. The entry leaves the queue in both cases, but a
// mismatched one is not recorded in asked_. The direct reads of "dialog" and "answer" rely on the
// checks made by add().
bool DialogAnswers::answer(std::string_view dialog, const nlohmann::json& args, const Responder& responder) {
  if (queue_.empty()) return false;
  nlohmann::json next = std::move(queue_.front());
  queue_.pop_front();
  const std::string meant = next["dialog"].get<std::string>();
  if (meant != dialog) {
    responder.error("réponse de test prévue pour « " + meant + " » et non pour « " + std::string(dialog) + " »");
    return true;
  }
  asked_.push_back({{"dialog", meant}, {"args", args}, {"answer", next["answer"]}});
  responder.json(next["answer"]);
  return true;
}

nlohmann::json DialogAnswers::take_asked() {
  nlohmann::json out = std::move(asked_);
  // Set back to an empty array because moving from a JSON value leaves it null; a second call with
  // nothing asked in between then gives [] and not null.
  asked_ = nlohmann::json::array();
  return out;
}

// GTK matches these patterns with regard to case, so each ASCII letter becomes a two-letter set:
// "7z" gives "*.7[zZ]". Other characters, accented letters included, are copied as they are and
// match in that form alone.
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Glob characters go into a set of one, so they match themselves: "a?" gives "*.[aA][?]".
      // The "*" that stands for every file was handled above.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Shared by the open and save dialogs, which it tells apart by the chooser's action. The
// unique_ptr frees the Pending on every path. Any response other than accept, such as closing the
// window, counts as a cancel.
static void chooser_answered(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  bool save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
  if (response != GTK_RESPONSE_ACCEPT) {
    pending->responder.json(nullptr);
  } else if (save) {
    g_autofree gchar* path = gtk_file_chooser_get_filename(chooser);
    pending->responder.json(path ? nlohmann::json(path_text(path)) : nlohmann::json());
  } else {
    nlohmann::json paths = nlohmann::json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) paths.push_back(path_text(static_cast<char*>(f->data)));
    // GTK hands over both the list and the strings in it, so both are freed once path_text() has
    // been applied to each name.
    g_slist_free_full(files, g_free);
    pending->responder.json(paths);
  }
  // GtkDialog does not close itself on a button's response; without this call the dialog would
  // stay on screen.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void open_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder,
                 DialogAnswers* answers) {
  if (answers && answers->answer("open", args, responder)) return;
  bool directory = flag_of(args, "directory");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      text_of(args, "title", directory ? "Choisir un dossier" : "Ouvrir").c_str(), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Annuler",
      GTK_RESPONSE_CANCEL, "_Ouvrir", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, flag_of(args, "multiple"));
  // A default path that path_bytes() cannot convert is treated like a missing one, and the chooser
  // picks its own starting folder.
  std::string start = path_bytes(text_of(args, "defaultPath")).value_or("");
  if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
  add_filters(chooser, args);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* pending = new Pending{std::move(responder), {}};
  g_signal_connect(dialog, "response", G_CALLBACK(chooser_answered), pending);
  gtk_widget_show(dialog);
}

void save_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder,
                 DialogAnswers* answers) {
  if (answers && answers->answer("save", args, responder)) return;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      text_of(args, "title", "Enregistrer").c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
      "_Annuler", GTK_RESPONSE_CANCEL, "_Enregistrer", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::string path = path_bytes(text_of(args, "defaultPath")).value_or("");
  if (!path.empty()) {
    g_autofree gchar* dir = g_path_get_dirname(path.c_str());
    g_autofree gchar* base = g_path_get_basename(path.c_str());
    // An existing folder is opened with no name proposed. Otherwise the path is split:
    // "/tmp/a.pdf" opens /tmp and proposes "a.pdf". A relative "a.pdf" has "." as its directory,
    // so just the name is used.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
      // The name field holds text: a name from another system shows as it reads.
      gtk_file_chooser_set_current_name(chooser, lossy_utf8(base).c_str());
    }
  }
  add_filters(chooser, args);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* pending = new Pending{std::move(responder), {}};
  g_signal_connect(dialog, "response", G_CALLBACK(chooser_answered), pending);
  gtk_widget_show(dialog);
}

static void message_answered(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Response ids from 0 up are label indexes, while GTK's own, such as the one for closing the
  // window, are negative. With labels "Oui" and "Non", response 1 answers "Non".
  if (response >= 0 && static_cast<std::size_t>(response) < pending->labels.size())
    pending->responder.json(pending->labels[static_cast<std::size_t>(response)]);
  else
    pending->responder.json(nullptr);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_dialog(GtkWindow* parent, const nlohmann::json& args, Responder responder,
                    DialogAnswers* answers) {
  if (answers && answers->answer("message", args, responder)) return;
  std::string kind = text_of(args, "kind", "info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  // Buttons beyond the third and those that are not strings are dropped. With none left a single
  // "OK" is added, since the dialog is created without buttons.
  std::vector<std::string> labels;
  if (args.is_object() && args.contains("buttons") && args["buttons"].is_array())
    for (const auto& b : args["buttons"])
      if (b.is_string() && labels.size() < 3) labels.push_back(b.get<std::string>());
  if (labels.empty()) labels.push_back("OK");
  // The message goes through "%s" because this parameter is a printf format; a "%" in the text is
  // then shown literally.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             text_of(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_of(args, "title").c_str());
  for (std::size_t i = 0; i < labels.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<gint>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  auto* pending = new Pending{std::move(responder), labels};
  g_signal_connect(dialog, "response", G_CALLBACK(message_answered), pending);
  gtk_widget_show(dialog);
}

}  // namespace ulvo::shell
