#pragma once
// What the document handlers learn from the loaded document's own callbacks: the last
// modified state LibreOffice reported, the outcome of the last ".uno:SaveAs", whether the
// text cursor is shown, and the errors it reports while a save is under way. The watch sits
// in front of the engine's document callback, which sees every other call. An error reported
// during a save is held back: the save's own failure tells it, with the file's path, in one
// message; after a save that worked, it goes on as it came. An error LibreOffice marks as a
// save's, which may come once the save is over, is not passed on either. Other errors go on
// with their message in French when their code names a cause.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/lok/lok.hpp"

namespace ulvo::engine {

struct DocumentWatch {
  std::mutex lock;
  std::optional<bool> modified;    // from ".uno:ModifiedStatus=…" state changes
  std::optional<bool> save_as_ok;  // "success" of the last ".uno:SaveAs" result
  // The last cursor_visible state: in a presentation or a drawing the text cursor is shown
  // exactly while a text is being edited.
  bool cursor_visible = false;
  int saves = 0;                   // saves under way
  std::vector<std::string> held;   // payloads of the errors reported during them
};

// The watch of the document this engine has loaded (one document per engine).
std::shared_ptr<DocumentWatch> current_watch();

// Starts a new watch for a newly loaded document and returns the callback to register:
// it updates the watch, then hands the call on to `next` (errors as said above).
lok::Callback watch_document(lok::Callback next);

// A save starts: errors are held from now on.
void begin_save(DocumentWatch& watch);
// A save ended: the error payloads held during it (all that were held once no other save
// is under way, none before).
std::vector<std::string> end_save(DocumentWatch& watch);

}  // namespace ulvo::engine
