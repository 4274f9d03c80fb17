#pragma once
// Profile slots: slot n is the office profile folder "profil-n" of one engine. Handed out
// lowest first; the table only grows; a freed slot goes to the next engine.
#include <cstddef>
#include <mutex>
#include <vector>

namespace ulvo::pool {

class SlotTable {
 public:
  SlotTable() = default;
  explicit SlotTable(std::vector<bool> flags) : flags_(std::move(flags)) {}

  // The lowest free slot, now taken; a new one at the end when all are taken.
  std::size_t alloc();
  // Marks the slot free; a slot beyond the table is ignored.
  void free(std::size_t slot);
  // A copy of the flags (true: taken).
  std::vector<bool> flags() const;

 private:
  mutable std::mutex lock_;
  std::vector<bool> flags_;
};

}  // namespace ulvo::pool
