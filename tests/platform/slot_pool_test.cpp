// The pool that the spectra of every State come from.

#include "platform/slot_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace tavo {
namespace {

TEST(SlotPool, SlotsOfSeveralBlocksAreAlignedApartAndReusedWhenGivenBack) {
    // An odd size, so that the stride must be rounded up to the alignment;
    // 500 slots need three blocks of 2 MB.
    constexpr std::size_t size = 10'413, alignment = 64;
    SlotPool pool(size, alignment);
    std::vector<char*> slots;
    for (int i = 0; i < 500; ++i) slots.push_back(static_cast<char*>(pool.take()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[i]) % alignment, 0u);
        std::memset(slots[i], static_cast<int>(i & 0xff), size);
    }
    // No slot overlaps another: each still holds its own bytes.
    for (std::size_t i = 0; i < slots.size(); ++i)
        ASSERT_TRUE(std::all_of(slots[i], slots[i] + size, [&](char c) { return c == static_cast<char>(i & 0xff); }))
            << "slot " << i;
    const std::set<char*> first(slots.begin(), slots.end());
    EXPECT_EQ(first.size(), slots.size());

    for (char* slot : slots) pool.give_back(slot);
    std::set<char*> again;
    for (std::size_t i = 0; i < slots.size(); ++i) again.insert(static_cast<char*>(pool.take()));
    EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace tavo
