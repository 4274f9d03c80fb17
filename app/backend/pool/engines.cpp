/*
 * Supplies documents with running engines, preferring a spare started beforehand over a fresh
 * start. take_engine gives an engine and its slot; the caller then files them through insert_doc
 * and set_doc_slot, and undoes that with remove_doc and release_doc_slot, two separate steps so
 * that a slot can stay taken while its engine ends. Engine events pass through forward, which
 * stamps the document id on them. The state sits in one Shared block held by shared_ptr, because
 * jobs on the blocking pool may outlast the Engines object.
 */
#include "app/backend/pool/engines.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace ulvo::pool {

namespace {

using Cell = std::shared_ptr<std::atomic<std::uint64_t>>;

// `target` is shared with the spare's event handler: it holds 0 while no document owns the engine,
// and storing an id there routes later events to that document. The handler itself is never
// replaced.
struct Spare {
  EnginePtr engine;
  Cell target;
  std::size_t slot = 0;
  // The proofreading address the spare was started with.
  std::optional<std::string> grammar_url;
};

// Sets "doc" on an engine message and sends it to the page. Messages that are not
// objects carry nothing the page could route; they are dropped.
void forward(const std::function<void(nlohmann::json)>& emit, std::uint64_t doc,
             nlohmann::json message) {
  // Setting a key on a JSON array, string or number would throw, here on the thread that delivers
  // the event.
  if (!message.is_object() || !emit) return;
  message["doc"] = doc;
  emit(std::move(message));
}

}  // namespace

struct Engines::Shared {
  explicit Shared(Host h) : host(std::move(h)) {}

  Host host;

  mutable std::mutex docs_lock;
  std::map<std::uint64_t, EnginePtr> docs;
  std::map<std::uint64_t, std::string> doc_paths;  // under docs_lock too

  mutable std::mutex spare_lock;
  std::optional<Spare> spare;

  SlotTable slots;

  // Last id given out. fetch_add answers the old value, so next_doc_id adds 1: the first id is 1,
  // which leaves 0 free to mean "no document" in a spare's target.
  std::atomic<std::uint64_t> next_doc{0};

  mutable std::mutex doc_slots_lock;
  std::map<std::uint64_t, std::size_t> doc_slots;

  // `engine` is null until opening_engine supplies it. A cancelled entry stays in the table until
  // end_opening, which is how the opening learns of the cancellation.
  struct Opening {
    std::string path;
    EnginePtr engine;
    bool cancelled = false;
  };
  std::mutex openings_lock;
  std::map<std::uint64_t, Opening> openings;

  // Without a spawn_blocking the job runs right here, so prepare_spare and replace_spare then
  // block their caller.
  void run_blocking(std::function<void()> job) {
    if (host.spawn_blocking) host.spawn_blocking(std::move(job));
    else job();
  }

  // Wraps a new engine so that its last reference, dropped on the main thread while the
  // engine still runs, is released on a thread of its own: that release shuts the engine
  // down, for seconds when it does not answer. (Nobody else is inside shutdown() then,
  // since that caller would hold a reference, so is_alive answers at once.) A thread, not
  // the blocking pool: the pool may already be gone when the application winds down.
  EnginePtr share(std::unique_ptr<client::Engine> engine) {
    // Copied out of the host because the deleter can run after Shared is gone.
    auto on_main = host.on_main_thread;
    return EnginePtr(engine.release(), [on_main](client::Engine* raw) {
      std::unique_ptr<client::Engine> owned(raw);
      if (!on_main || !on_main() || !owned->is_alive()) return;
      try {
        std::thread([owned = std::move(owned)]() mutable { owned.reset(); }).detach();
      } catch (const std::system_error&) {
        // No thread to be had: released here after all.
      }
    });
  }

  // Leaves the slot alone: on failure the caller must free it.
  Result<EnginePtr> start(std::size_t slot, bool grammar, client::EventHandler handler,
                          std::optional<std::string>* grammar_url = nullptr) {
    if (!host.engine_config) return fail("configuration du moteur indisponible");
    auto config = host.engine_config(slot, grammar);
    if (!config) return std::move(config).take_error();
    // Taken from the configuration the engine really gets, since the proofreading state may change
    // during the start; take_engine compares against this value.
    if (grammar_url) *grammar_url = config->grammar_url;
    auto engine = client::Engine::spawn(*config, std::move(handler), host.timeouts);
    if (!engine) return std::move(engine).take_error();
    return share(std::move(engine).value());
  }
};

Engines::Engines(Host host) : shared_(std::make_shared<Shared>(std::move(host))) {}

Engines::~Engines() = default;

std::uint64_t Engines::next_doc_id() { return shared_->next_doc.fetch_add(1) + 1; }

// Answers a reference of its own, so the engine outlives a remove_doc on another thread while the
// caller uses it.
Result<EnginePtr> Engines::get(std::uint64_t doc) const {
  std::lock_guard guard(shared_->docs_lock);
  auto it = shared_->docs.find(doc);
  if (it == shared_->docs.end()) return fail("document fermé");
  return it->second;
}

std::size_t Engines::alloc_slot() { return shared_->slots.alloc(); }

void Engines::free_slot(std::size_t slot) { shared_->slots.free(slot); }

Result<Taken> Engines::take_engine(std::uint64_t doc, bool grammar) {
  Shared& s = *shared_;
  // Stays empty when grammar is off, and so matches only a spare started without an address.
  std::optional<std::string> wanted;
  if (grammar && s.host.grammar_address) wanted = s.host.grammar_address(true);

  std::optional<Spare> spare;
  {
    std::lock_guard guard(s.spare_lock);
    // Taken out under the lock, so two documents can't get the same spare. One with another
    // address stays in place.
    if (s.spare && s.spare->grammar_url == wanted) spare = std::exchange(s.spare, std::nullopt);
  }
  if (spare) {
    if (spare->engine->is_alive()) {
      spare->target->store(doc);
      return Taken{std::move(spare->engine), spare->slot};
    }
    // Freed before alloc_slot below, so the new engine can reuse it: with slots 0 and 1 taken and
    // a dead spare in 2, the new engine gets 2 rather than 3.
    free_slot(spare->slot);
    spare.reset();  // already dead: no shutdown, and we are on a blocking worker
  }

  std::size_t slot = alloc_slot();
  auto emit = s.host.emit;
  auto engine = s.start(slot, grammar, [emit, doc](nlohmann::json message) {
    forward(emit, doc, std::move(message));
  });
  if (!engine) {
    free_slot(slot);
    return std::move(engine).take_error();
  }
  return Taken{std::move(engine).value(), slot};
}

void Engines::prepare_spare() {
  // A weak reference, so a job still queued does not keep the pool's state alive; once it runs, it
  // holds the state until it ends.
  std::weak_ptr<Shared> weak = shared_;
  shared_->run_blocking([weak] {
    auto s = weak.lock();
    if (!s) return;
    {
      std::lock_guard guard(s->spare_lock);
      // Only saves a needless start. The lock is not held while the engine starts, so the check is
      // made again before storing.
      if (s->spare) return;
    }
    std::size_t slot = s->slots.alloc();
    Cell target = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto emit = s->host.emit;
    std::optional<std::string> grammar_url;
    bool grammar = s->host.spare_grammar && s->host.spare_grammar();
    auto engine = s->start(slot, grammar,
                           [emit, target](nlohmann::json message) {
                             std::uint64_t doc = target->load();
                             if (doc != 0) forward(emit, doc, std::move(message));
                           },
                           &grammar_url);
    if (!engine) {
      s->slots.free(slot);
      return;
    }
    {
      std::lock_guard guard(s->spare_lock);
      if (!s->spare) {
        s->spare = Spare{std::move(engine).value(), target, slot, std::move(grammar_url)};
        return;
      }
    }
    // Another run stored its spare meanwhile: this one is surplus.
    (*engine)->shutdown();
    // Only after the shutdown: freed earlier, the slot could go to a new engine while this one
    // still uses the profile.
    s->slots.free(slot);
  });
}

void Engines::replace_spare(std::function<void()> then) {
  std::optional<Spare> spare;
  {
    std::lock_guard guard(shared_->spare_lock);
    // Emptied before the job is queued, so a take_engine after this call returns can't pick up the
    // old spare.
    spare = std::exchange(shared_->spare, std::nullopt);
  }
  auto s = shared_;
  // The job's captures are const and std::function may copy them; through the holder, all copies
  // share one Spare that the job can reset.
  auto holder = std::make_shared<std::optional<Spare>>(std::move(spare));
  shared_->run_blocking([s, holder, then = std::move(then)] {
    if (*holder) {
      (*holder)->engine->shutdown();
      s->slots.free((*holder)->slot);
      holder->reset();
    }
    // Runs even when there was no spare to stop.
    if (then) then();
  });
}

void Engines::set_doc_slot(std::uint64_t doc, std::size_t slot) {
  std::lock_guard guard(shared_->doc_slots_lock);
  shared_->doc_slots[doc] = slot;
}

void Engines::release_doc_slot(std::uint64_t doc) {
  std::lock_guard guard(shared_->doc_slots_lock);
  auto it = shared_->doc_slots.find(doc);
  // A second release stops here; freeing again could release a slot already handed to another
  // document.
  if (it == shared_->doc_slots.end()) return;
  shared_->slots.free(it->second);
  shared_->doc_slots.erase(it);
}

void Engines::insert_doc(std::uint64_t doc, EnginePtr engine) {
  std::lock_guard guard(shared_->docs_lock);
  shared_->docs[doc] = std::move(engine);
}

EnginePtr Engines::remove_doc(std::uint64_t doc) {
  std::lock_guard guard(shared_->docs_lock);
  auto it = shared_->docs.find(doc);
  if (it == shared_->docs.end()) return nullptr;
  // Moved out so that the engine is let go by the caller, not under docs_lock.
  EnginePtr engine = std::move(it->second);
  shared_->docs.erase(it);
  shared_->doc_paths.erase(doc);
  return engine;
}

void Engines::begin_opening(std::uint64_t doc, std::string path) {
  std::lock_guard guard(shared_->openings_lock);
  shared_->openings[doc] = Shared::Opening{std::move(path), nullptr, false};
}

bool Engines::opening_engine(std::uint64_t doc, EnginePtr engine) {
  std::lock_guard guard(shared_->openings_lock);
  auto it = shared_->openings.find(doc);
  // Shares its lock with cancel_openings, so a cancellation either comes first and is seen here,
  // or comes later and finds the engine to kill.
  if (it == shared_->openings.end() || it->second.cancelled) return false;
  it->second.engine = std::move(engine);
  return true;
}

bool Engines::end_opening(std::uint64_t doc) {
  std::lock_guard guard(shared_->openings_lock);
  auto it = shared_->openings.find(doc);
  if (it == shared_->openings.end()) return false;
  bool cancelled = it->second.cancelled;
  shared_->openings.erase(it);
  return cancelled;
}

std::size_t Engines::cancel_openings(const std::string& path) {
  std::size_t count = 0;
  std::lock_guard guard(shared_->openings_lock);
  for (auto& [doc, opening] : shared_->openings) {
    // Skips those already cancelled: with two openings of one path, a first call answers 2 and a
    // repeat 0. Paths are compared as plain text.
    if (opening.path != path || opening.cancelled) continue;
    opening.cancelled = true;
    if (opening.engine) opening.engine->kill();
    ++count;
  }
  return count;
}

void Engines::set_doc_path(std::uint64_t doc, std::string path) {
  std::lock_guard guard(shared_->docs_lock);
  shared_->doc_paths[doc] = std::move(path);
}

std::optional<std::string> Engines::doc_path(std::uint64_t doc) const {
  std::lock_guard guard(shared_->docs_lock);
  auto it = shared_->doc_paths.find(doc);
  if (it == shared_->doc_paths.end()) return std::nullopt;
  return it->second;
}

std::vector<EnginePtr> Engines::collect() {
  std::vector<EnginePtr> all;
  {
    std::lock_guard guard(shared_->docs_lock);
    // Ascending document id, the order shutdown_in_order then follows. Slots and their document
    // entries are left as they are.
    for (auto& [doc, engine] : shared_->docs) all.push_back(std::move(engine));
    shared_->docs.clear();
    shared_->doc_paths.clear();
  }
  {
    std::lock_guard guard(shared_->spare_lock);
    if (shared_->spare) all.push_back(std::move(shared_->spare->engine));
    shared_->spare.reset();
  }
  return all;
}

std::vector<bool> Engines::slot_flags() const { return shared_->slots.flags(); }

// Tells that a spare is stored, not that it is still alive; take_engine checks that.
bool Engines::has_spare() const {
  std::lock_guard guard(shared_->spare_lock);
  return shared_->spare.has_value();
}

EnginePtr Engines::spare_engine() const {
  std::lock_guard guard(shared_->spare_lock);
  return shared_->spare ? shared_->spare->engine : nullptr;
}

std::optional<std::size_t> Engines::doc_slot(std::uint64_t doc) const {
  std::lock_guard guard(shared_->doc_slots_lock);
  auto it = shared_->doc_slots.find(doc);
  if (it == shared_->doc_slots.end()) return std::nullopt;
  return it->second;
}

std::size_t Engines::open_count() const {
  std::lock_guard guard(shared_->docs_lock);
  return shared_->docs.size();
}

// The list must hold no null pointers.
void shutdown_in_order(std::vector<EnginePtr> engines) {
  for (auto& engine : engines) {
    engine->shutdown();
    engine.reset();
  }
}

}  // namespace ulvo::pool
