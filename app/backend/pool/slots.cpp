/*
 * Keeps one taken flag per slot under a lock. With flags taken, free, taken, alloc returns 1;
 * called again, it appends and returns 3.
 */
#include "app/backend/pool/slots.hpp"

namespace ulvo::pool {

std::size_t SlotTable::alloc() {
  std::lock_guard guard(lock_);
  for (std::size_t i = 0; i < flags_.size(); ++i) {
    if (!flags_[i]) {
      flags_[i] = true;
      return i;
    }
  }
  flags_.push_back(true);
  return flags_.size() - 1;
}

void SlotTable::free(std::size_t slot) {
  std::lock_guard guard(lock_);
  if (slot < flags_.size()) flags_[slot] = false;
}

std::vector<bool> SlotTable::flags() const {
  std::lock_guard guard(lock_);
  return flags_;
}

}  // namespace ulvo::pool
