#pragma once
// The engine's memory bound. limit_memory caps the process's data (heap and private writable
// mappings, RLIMIT_DATA: the office library's code and mapped files do not count) before the
// office library starts, and turns running out of it into an answer instead of a crash: the
// first allocation that fails writes one line on standard error, fails the request being
// handled with memory_exhausted_text (when the frame writer can be had), and ends the process
// with exit_memory_exhausted. Nothing in that path allocates.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "engine/output.hpp"

namespace ulvo::engine {

// Exit status of an engine that ran out of its memory.
inline constexpr int exit_memory_exhausted = 3;

// "3,8 Gio", "512 Mio": a bound as the user reads it.
std::string memory_text(std::uint64_t mib);

// The answer to a request that ran the engine out of memory.
std::string memory_exhausted_text(std::uint64_t mib);

// Caps the data at `mib` MiB (or the hard limit already in force, when lower) and installs
// the handler above, which writes its answer as a frame on `protocol_fd` under `writer`'s
// lock. Fails with the system's text when the limit cannot be set; the handler is then not
// installed either.
Result<void> limit_memory(std::uint64_t mib, SharedWriter writer, int protocol_fd);

// The id of the request being handled, for the answer of the handler (the loop calls it
// before each request). Ids that are not non-negative integers give none.
void note_request(const nlohmann::json& id);

}  // namespace ulvo::engine
