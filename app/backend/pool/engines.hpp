#pragma once
// Engines: the engine of every open office document, the profile slots they occupy, one
// spare engine started ahead of need so that opening a document skips the office start-up,
// and the counter that numbers documents.
//
// Each table has its own lock, held around one table operation and never while an engine
// starts, answers or stops (killing one, a signal, is no wait). The one nesting: the slot table is locked inside the
// document-slot lock (release_doc_slot), never the other way round.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/pool/slots.hpp"
#include "common/result.hpp"
#include "engine/client/engine.hpp"

namespace ulvo::pool {

using EnginePtr = std::shared_ptr<client::Engine>;

// What the pool needs from the application around it.
struct Host {
  // The engine configuration for a profile slot and a grammar flag.
  std::function<Result<client::EngineConfig>(std::size_t slot, bool grammar)> engine_config;
  // The proofreading address an engine of this process gets for a grammar flag (none when
  // the flag is false), from the proofreading state as it is now: engine_config's rule.
  std::function<std::optional<std::string>(bool grammar)> grammar_address;
  // The grammar flag spares are configured with: true in a writer process.
  std::function<bool()> spare_grammar;
  // Sends the application event "engine" to the page; any thread.
  std::function<void(nlohmann::json)> emit;
  // Runs a job on the blocking pool, nobody waiting for it; any thread.
  std::function<void(std::function<void()>)> spawn_blocking;
  // True on the thread that runs the event loop. Dropping a live engine shuts it down
  // (seconds when it does not answer), so there the release moves to a thread of its own.
  std::function<bool()> on_main_thread;
  // Start-up and shutdown time limits of the engines.
  client::Timeouts timeouts;
};

// An engine handed to a document and the profile slot it occupies.
struct Taken {
  EnginePtr engine;
  std::size_t slot = 0;
};

class Engines {
 public:
  explicit Engines(Host host);
  ~Engines();
  Engines(const Engines&) = delete;
  Engines& operator=(const Engines&) = delete;

  // A new document id: 1 for the first, never reused (office and PDF documents alike).
  std::uint64_t next_doc_id();

  // The engine of an open document, or "document fermé".
  Result<EnginePtr> get(std::uint64_t doc) const;

  std::size_t alloc_slot();
  void free_slot(std::size_t slot);

  // An engine for document `doc` (blocking: runs on a blocking worker): the spare when it
  // is alive and was started with the proofreading address the document needs now, else a
  // new one. The engine's events reach the page with `doc` from the moment it returns.
  // On failure no slot stays taken and the spare is untouched.
  Result<Taken> take_engine(std::uint64_t doc, bool grammar);

  // Starts a spare engine on the blocking pool unless there is one; returns at once and
  // reports nothing.
  void prepare_spare();

  // Takes the spare out; on the blocking pool shuts it down, frees its slot, then runs
  // `then` (for a change of the proofreading setting: `then` starts the next spare).
  void replace_spare(std::function<void()> then = {});

  // Tables of the document commands.
  void set_doc_slot(std::uint64_t doc, std::size_t slot);
  // Removes the document's slot entry and frees that slot, under the document-slot lock.
  void release_doc_slot(std::uint64_t doc);
  void insert_doc(std::uint64_t doc, EnginePtr engine);
  // Removes the document's engine (and its path); null when it was not open.
  EnginePtr remove_doc(std::uint64_t doc);
  // Where an open document is: the path it was opened from, then its last save-as target;
  // for the texts that name it and the files its engine may leave beside it.
  void set_doc_path(std::uint64_t doc, std::string path);
  std::optional<std::string> doc_path(std::uint64_t doc) const;

  // Openings in flight: a doc_open between its id and its answer, so that the user can
  // give it up. begin_opening records it; opening_engine hands it its engine (false when it
  // was cancelled already: the caller ends the engine); end_opening removes it and tells
  // whether it was cancelled. cancel_openings marks every opening of the path cancelled and
  // kills the engines they hold; it answers how many there were.
  void begin_opening(std::uint64_t doc, std::string path);
  bool opening_engine(std::uint64_t doc, EnginePtr engine);
  bool end_opening(std::uint64_t doc);
  std::size_t cancel_openings(const std::string& path);

  // Exit collection: every document's engine (tables emptied), then the spare's.
  std::vector<EnginePtr> collect();

  // For tests and diagnostics.
  std::vector<bool> slot_flags() const;
  bool has_spare() const;
  EnginePtr spare_engine() const;
  std::optional<std::size_t> doc_slot(std::uint64_t doc) const;
  std::size_t open_count() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Shuts the engines down one after another, in list order, letting go of each once it
// has ended (the exit step, after the exit collection).
void shutdown_in_order(std::vector<EnginePtr> engines);

}  // namespace ulvo::pool
