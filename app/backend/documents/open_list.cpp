/*
 * Keeps a locked list of open documents up to date from command results and engine events, and
 * hands out copies of it. An entry is found by the id inside its JSON description, so that id must
 * stay unchanged while the entry is listed. An engine's end only marks the entry, which stays
 * until it is closed or its id is opened again.
 */
#include "app/backend/documents/open_list.hpp"

#include <algorithm>
#include <string_view>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include "engine/protocol/events.hpp"
#include "engine/protocol/messages.hpp"

namespace ulvo::documents {

namespace {

using Json = nlohmann::json;

// Gives 0 for an id that is missing, negative or not an integer. As opened refuses 0, such an
// event matches no entry.
std::uint64_t doc_of(const Json& value) {
  auto it = value.find("doc");
  if (it == value.end() || !it->is_number_integer()) return 0;
  if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return 0;
  return it->get<std::uint64_t>();
}

// The modified state a "state_changed" callback reports, when it is that command's.
std::optional<bool> modified_state(const Json& event) {
  if (event.value("name", "") != protocol::callback_name(LOK_CALLBACK_STATE_CHANGED)) return std::nullopt;
  auto payload = event.find("payload");
  if (payload == event.end() || !payload->is_string()) return std::nullopt;
  constexpr std::string_view prefix = ".uno:ModifiedStatus=";
  std::string_view text = payload->get_ref<const std::string&>();
  if (!text.starts_with(prefix)) return std::nullopt;
  // ".uno:ModifiedStatus=true" gives true; any other ending gives false, not nullopt, and so
  // clears the mark.
  return text.substr(prefix.size()) == "true";
}

}  // namespace

std::uint64_t OpenDocument::doc() const { return doc_of(info); }

std::string OpenDocument::path() const { return info.value("path", ""); }

bool OpenDocument::is_pdf() const { return info.value("type", "") == "pdf"; }

void OpenDocuments::opened(Json info) {
  if (!info.is_object()) return;
  std::uint64_t doc = doc_of(info);
  if (doc == 0) return;
  std::lock_guard guard(lock_);
  // A repeated id moves to the end of the list and starts again as unmodified and not lost.
  std::erase_if(docs_, [doc](const OpenDocument& d) { return d.doc() == doc; });
  docs_.push_back(OpenDocument{std::move(info)});
}

void OpenDocuments::closed(std::uint64_t doc) {
  std::lock_guard guard(lock_);
  std::erase_if(docs_, [doc](const OpenDocument& d) { return d.doc() == doc; });
}

void OpenDocuments::saved_as(std::uint64_t doc, const std::string& path) {
  std::lock_guard guard(lock_);
  for (auto& d : docs_) {
    if (d.doc() != doc) continue;
    d.info["path"] = path;
    d.info["read_only"] = false;
    d.info["locked_by"] = nullptr;
  }
}

void OpenDocuments::observe(const Json& event) {
  if (!event.is_object()) return;
  auto name = protocol::event_name(event);
  if (!name) return;
  std::optional<bool> modified;
  bool exited = *name == protocol::events::engine_exited;
  if (*name == protocol::events::callback) modified = modified_state(event);
  // Events that change nothing return before the lock is taken.
  if (!exited && !modified) return;
  std::uint64_t doc = doc_of(event);
  std::lock_guard guard(lock_);
  for (auto& d : docs_) {
    if (d.doc() != doc) continue;
    if (exited) d.lost = true;
    if (modified) d.modified = *modified;
  }
}

std::vector<OpenDocument> OpenDocuments::open() const {
  std::lock_guard guard(lock_);
  std::vector<OpenDocument> out;
  for (const auto& d : docs_)
    if (!d.lost) out.push_back(d);
  return out;
}

std::vector<OpenDocument> OpenDocuments::unsaved() const {
  // open() takes and releases the lock itself. Holding it here too would deadlock, as std::mutex
  // is not recursive; the filter below works on the copy.
  std::vector<OpenDocument> out = open();
  std::erase_if(out, [](const OpenDocument& d) { return d.is_pdf() || !d.modified; });
  return out;
}

Json page_record(const OpenDocument& document) {
  return {{"info", document.info}, {"modified", document.modified}};
}

}  // namespace ulvo::documents
