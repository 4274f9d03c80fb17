/*
 * Checks the slot table alone, without engines: which slot alloc hands out, and what free leaves
 * behind.
 */
#include <gtest/gtest.h>

#include "app/backend/pool/slots.hpp"

namespace ulvo::pool {
namespace {

TEST(SlotTable, AllocTakesLowestFreeSlotOrGrows) {
  struct Case {
    std::vector<bool> before;
    std::size_t slot;
    std::vector<bool> after;
  };
  // Each row gives the flags before, the slot expected and the flags after. The table grows only
  // when no flag is false.
  const Case cases[] = {
      {{}, 0, {true}},
      {{true, false, true}, 1, {true, true, true}},
      {{true, true}, 2, {true, true, true}},
      {{false, false}, 0, {true, false}},
  };
  for (const auto& c : cases) {
    SlotTable table(c.before);
    EXPECT_EQ(table.alloc(), c.slot);
    EXPECT_EQ(table.flags(), c.after);
  }
}

TEST(SlotTable, FreedSlotIsReusedAndSlotsBeyondTheTableAreIgnored) {
  SlotTable table;
  EXPECT_EQ(table.alloc(), 0u);
  EXPECT_EQ(table.alloc(), 1u);
  EXPECT_EQ(table.alloc(), 2u);
  table.free(1);
  // Slot 7 was never handed out. Freeing it must neither fail nor lengthen the table.
  table.free(7);
  EXPECT_EQ(table.flags(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(table.alloc(), 1u);
  // Slot 1 is taken again by now, so the table is full and grows.
  EXPECT_EQ(table.alloc(), 3u);
}

}  // namespace
}  // namespace ulvo::pool
