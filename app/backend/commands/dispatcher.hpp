#pragma once
// The command dispatcher: recognises the commands of commands.def by name (exactly, letter
// case included), decodes each argument by its key in the list's order, and runs the
// handler on the main thread or on the blocking pool as the list says. Every call it takes
// is answered exactly once.
#include <memory>
#include <vector>

#include "app/backend/commands/commands.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/call.hpp"

namespace ulvo::commands {

class Dispatcher {
 public:
  explicit Dispatcher(const Registry& registry);
  ~Dispatcher();
  // Handles one call: false (the call untouched) when the name is not one of the list's.
  bool dispatch(shell::App& app, shell::Call&& call, shell::Responder responder) const;

  struct Entry;

 private:
  std::shared_ptr<const std::vector<Entry>> entries_;
};

}  // namespace ulvo::commands
