#pragma once
// The documents the page has open, as the back end sees them: each one's description as
// doc_open or pdf_open answered it (its path kept up with save_as_location), whether its
// engine last reported unsaved changes, and whether that engine has ended. It outlives the
// page: a page loaded again after its web process ended asks for it to show the same tabs,
// and a window whose page cannot answer any more asks for the unsaved office documents
// before it closes.
//
// Any thread: the commands update it from the blocking pool, the engines' reader threads
// report their events, the main thread reads it. One lock, held around each operation.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ulvo::documents {

struct OpenDocument {
  // The DocumentInfo of doc_open or pdf_open; "path" follows a save under a new name.
  nlohmann::json info;
  // The engine's last ".uno:ModifiedStatus" state: true while changes are unsaved.
  bool modified = false;
  // The engine has ended: nothing of the document is left to show or to save.
  bool lost = false;

  std::uint64_t doc() const;
  std::string path() const;
  bool is_pdf() const;
};

class OpenDocuments {
 public:
  // A document whose open succeeded (its "doc" and "path" set); a repeated id replaces.
  void opened(nlohmann::json info);
  void closed(std::uint64_t doc);
  // After a save under a new name: the path, and the document is no longer read-only or
  // locked by someone else (as the page records it).
  void saved_as(std::uint64_t doc, const std::string& path);
  // An "engine" event as it goes to the page ({"doc", "event", ...}): the modified state
  // of "state_changed" callbacks, and "engine_exited". Events of other ids are ignored.
  void observe(const nlohmann::json& event);

  // The documents whose engine runs (PDF files have none and always count), in the order
  // they were opened.
  std::vector<OpenDocument> open() const;
  // The office documents among them with unsaved changes.
  std::vector<OpenDocument> unsaved() const;

 private:
  mutable std::mutex lock_;
  std::vector<OpenDocument> docs_;
};

// The page's record of an open document: {"info", "modified"}.
nlohmann::json page_record(const OpenDocument& document);

}  // namespace ulvo::documents
