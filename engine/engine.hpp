#pragma once
// The engine's whole state, the outcome of one request and the argument readers every
// request handler uses.
#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "engine/args.hpp"
#include "engine/document/files.hpp"
#include "engine/document/views.hpp"
#include "engine/lok/lok.hpp"
#include "engine/output.hpp"
#include "engine/protocol/requests.hpp"

namespace ulvo::engine {

// A value behind a lock of its own.
template <class T>
struct Locked {
  std::mutex lock;
  T value{};
};

// Someone waiting for the result of a UNO command: signalled (and removed) by the document
// callback when a result of `command` arrives. The receiving side may be gone already.
struct UnoWaiter {
  std::string command;
  std::promise<void> signal;
};

// A request answered later, by the first result of `command`: a save in place of the
// document at `path`, whose lock file LibreOffice wrote as `lock` holds.
struct DeferredRequest {
  nlohmann::json id;
  std::string command;
  std::string path;
  std::optional<LockCopy> lock;
};

using PendingPassword = Locked<std::optional<std::string>>;
using UnoWaiters = Locked<std::vector<UnoWaiter>>;
using DeferredRequests = Locked<std::deque<DeferredRequest>>;

// What one request produced.
struct Reply {
  nlohmann::json result;  // an object; the loop adds "id" and "ok"
  std::string bytes;      // the frame's binary part
};
struct Failure {
  std::string error;
};
struct Deferred {};
using HandleOutcome = std::variant<Reply, Failure, Deferred>;

inline HandleOutcome reply(nlohmann::json result = nlohmann::json::object(),
                           std::string bytes = {}) {
  return Reply{std::move(result), std::move(bytes)};
}
inline HandleOutcome failure(std::string error) { return Failure{std::move(error)}; }
inline HandleOutcome deferred() { return Deferred{}; }

struct Engine {
  Engine(lok::Office office, SharedWriter writer, Args configuration)
      : office_instance(std::move(office)),
        frame_writer(std::move(writer)),
        config(std::move(configuration)) {}

  lok::Office office_instance;
  std::optional<lok::Document> document;
  // The loaded document's views: the user's, and in presentations and drawings a second one.
  Views views;
  SharedWriter frame_writer;
  Args config;
  std::shared_ptr<PendingPassword> pending_password = std::make_shared<PendingPassword>();
  std::shared_ptr<std::atomic<bool>> password_asked = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::string> load_password;
  // Where the document is (the system's bytes): the path it was loaded from, then the last
  // save-as target.
  std::string document_path;
  std::shared_ptr<UnoWaiters> uno_waiters = std::make_shared<UnoWaiters>();
  std::shared_ptr<DeferredRequests> deferred_requests = std::make_shared<DeferredRequests>();
  nlohmann::json current_id;
  std::optional<std::string> profile_url;

  // Runs one request on the loop's thread.
  HandleOutcome handle(const nlohmann::json& request, const std::string& bytes);
  // The loaded document, or the failure "aucun document chargé".
  ulvo::Result<lok::Document*> doc();
  // Destroys the document, flushes the output and ends the process with status 0.
  [[noreturn]] void shutdown();
};

// Argument readers: the list's (protocol/requests.hpp); they look `key` up in the request
// object and never fail.
using protocol::read_bool;
using protocol::read_count;
using protocol::read_int;
using protocol::read_non_negative;
using protocol::read_string;
// Any JSON number as a double; `fallback` otherwise.
double read_number(const nlohmann::json& request, std::string_view key, double fallback);

// The request names of the list, each with what it needs of the document.
using Needs = protocol::Needs;
struct RequestName {
  std::string_view name;
  Needs needs;
};
const std::vector<RequestName>& request_names();

}  // namespace ulvo::engine
