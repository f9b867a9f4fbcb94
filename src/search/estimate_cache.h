// The attacker's checks estimated after a defence, kept by the position the defence is played in and
// the move. A node expanded again builds its defences afresh and would work their estimates out again:
// in No. 100's first search for a shorter mate, half of the 21 M estimates were at nodes expanded
// before. The estimate depends on nothing but that position and the move, so a kept value is never
// stale; a slot holds the last one filed there. A third of the lookups find their value there; with
// sixteen times the slots it is under a half and the run is no faster: most estimates are asked for
// once only. (The position after the move would not do as the key: taking a tokin and taking a pawn
// leave the same position behind, but the attacks of the piece taken are part of the estimate.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rules/move.h"

namespace nagare {

class EstimateCache {
  public:
    // The estimate for `move` played in the position keyed `key`, from `estimate` when no slot holds it.
    template <typename Estimate>
    int32_t get(uint64_t key, Move move, Estimate estimate) {
        // The low bits of a slot carry the value; the rest of the mixed key tells whose it is. An empty
        // slot (0) matches nothing: at worst a value is worked out again.
        const uint64_t tag = tagOf(key, move);
        uint64_t& slot = slots_[(tag >> INDEX_SHIFT) & (SLOTS - 1)];
        if (slot != 0 && (slot | VALUE_MASK) == tag) return static_cast<int32_t>(slot & VALUE_MASK);
        const int32_t value = std::clamp<int32_t>(estimate(), 0, VALUE_MASK);
        slot = (tag & ~VALUE_MASK) | static_cast<uint64_t>(value);
        return value;
    }

    // Starts reading the slot of `move` in the position keyed `key`, for a get() soon after: the memo
    // is too large for the nearer caches while the search runs, and the lookup in the position
    // table that comes first takes long enough to hide the read.
    [[gnu::always_inline]] void prefetch(uint64_t key, Move move) const {
        __builtin_prefetch(&slots_[(tagOf(key, move) >> INDEX_SHIFT) & (SLOTS - 1)]);
    }

  private:
    static uint64_t tagOf(uint64_t key, Move move) {
        return (key ^ uint64_t(move.packed()) * 0x9e3779b97f4a7c15) | VALUE_MASK;
    }
    static constexpr size_t SLOTS = size_t(1) << 16;
    static constexpr int INDEX_SHIFT = 20;
    static constexpr uint64_t VALUE_MASK = 0xffff;
    std::vector<uint64_t> slots_ = std::vector<uint64_t>(SLOTS);
};

}  // namespace nagare
