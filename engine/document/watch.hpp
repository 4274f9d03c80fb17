#pragma once
// What the document handlers learn from the loaded document's own callbacks: the last
// modified state LibreOffice reported, the outcome of the last ".uno:SaveAs" and whether
// the text cursor is shown. The watch sits in front of the engine's document callback,
// which still sees every call.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/lok/lok.hpp"

namespace ulvo::engine {

struct DocumentWatch {
  std::mutex lock;
  std::optional<bool> modified;    // from ".uno:ModifiedStatus=…" state changes
  std::optional<bool> save_as_ok;  // "success" of the last ".uno:SaveAs" result
  // The last cursor_visible state: in a presentation or a drawing the text cursor is shown
  // exactly while a text is being edited.
  bool cursor_visible = false;
};

// The watch of the document this engine has loaded (one document per engine).
std::shared_ptr<DocumentWatch> current_watch();

// Starts a new watch for a newly loaded document and returns the callback to register:
// it updates the watch, then hands every call on to `next`.
lok::Callback watch_document(lok::Callback next);

}  // namespace ulvo::engine
