#pragma once
// The office document commands: open a document in an engine, drive it, paint it, close
// it, and have a spare engine ready before the first open.
//
// doc_open, doc_close, doc_call and doc_paint block (engine start, requests, shutdown): call
// them on a blocking worker, never on the main thread. They hold no lock of the pool while
// they wait. warm_engine returns at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/backend/pool/engines.hpp"
#include "common/result.hpp"

namespace ulvo::documents {

struct OpenArgs {
  std::string path;
  bool ignore_lock = false;
  std::optional<std::string> password;
};

// The engine's reply to "load" with "doc", "path" and "libreoffice" set, or the error of
// the engine start or of the load (the engine then shut down and its slot freed). A path
// that names no readable regular file fails first, with "{path} : {system error text}" (or
// "{path} n'est pas un fichier"), before an engine is taken; it still uses up an id.
Result<nlohmann::json> doc_open(pool::Engines& engines, const OpenArgs& args);

// What doc_open answers for an opening given up with doc_cancel.
inline constexpr std::string_view open_cancelled = "ouverture annulée";

// Gives up the openings of `path` in flight: their engines are killed at once (those still
// starting, as soon as they are there), and each doc_open answers open_cancelled. Open
// documents are not touched. Returns at once.
void doc_cancel(pool::Engines& engines, const std::string& path);

// Ends the document's engine and frees its slot; answers once the engine has ended, and
// removes what the engine's office left beside the document when it was killed. An id
// that is not open (or whose engine another close is already ending) changes nothing.
void doc_close(pool::Engines& engines, std::uint64_t doc);

// Starts a spare engine in the background unless there is one.
void warm_engine(pool::Engines& engines);

// Sends `req` unchanged to the document's engine; the whole reply message. When the engine
// has ended, the failure names the document (engine_lost_text) and what its office left
// beside the document and the request's "path" is removed.
Result<nlohmann::json> doc_call(pool::Engines& engines, std::uint64_t doc, nlohmann::json req);

// Sends `req` as "paint" (or "paint_window" when it has "window"); the reply's pixels.
Result<std::string> doc_paint(pool::Engines& engines, std::uint64_t doc, nlohmann::json req);

// "{path} : le moteur de ce document s'est arrêté ; rouvrez le document depuis le disque"
// with the path (as the page carries it) as a person reads it; without it when not known.
std::string engine_lost_text(const std::optional<std::string>& path);

// The "load" request message for these arguments.
nlohmann::json load_request(const OpenArgs& args);

// What doc_open answers for a path that open_regular_file refused, in French whatever the
// locale: "{path} : ce fichier n'existe pas", "{path} : c'est un dossier, pas un document",
// "{path} n'est pas un fichier", else "{path} : lecture impossible ({errno_text})".
Error open_refusal(const std::string& path, Error error);

}  // namespace ulvo::documents
