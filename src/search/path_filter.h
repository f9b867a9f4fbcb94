// A quick test for repetitions on the current search path: counts of the positions on the path by
// a few bits of their keys. A position whose buckets hold nothing but itself cannot repeat an
// ancestor, so the walk up the path is needed only when a bucket is shared. A position is counted
// under two sets of key bits, and the walk is needed only when both its buckets are shared: with one
// set of 2^16 buckets, paths of a few hundred plies shared a bucket by chance at about one first
// visit in a hundred, and each such walk went up more than a hundred ancestors (No. 100: 102 k walks,
// 12.5 M steps, 2.9 k repetitions found). Two sets of 2^14 share by chance less often still, and
// their counts (96 KB with the boards') stay in the nearer caches, where every node entered and left
// updates them.
//
// The path's keys are also kept by ply, so that the walk, when it is needed, reads arrays instead of
// following parent links through records two kilobytes apart (a walk went up more than two hundred
// ancestors on No. 100's first shorter search, and every step missed the caches).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "rules/position.h"

namespace nagare {

class PathFilter {
  public:
    // The lowest ply on the path of the search about to run: keys below it are another search's.
    // Returns the previous floor, to be set again when that search ends.
    int setFloor(int ply) { return std::exchange(floorPly_, ply); }

    void add(const Position& p) {
        if (keepsPly(p)) {
            keys_[p.ply] = p.key;
            boardKeys_[p.ply] = p.boardKey;
            positions_[p.ply] = &p;
        }
        ++keyCount_[bucket(p.key)];
        ++keyCountHigh_[bucket(p.key >> HIGH_SHIFT)];
        ++boardCount_[bucket(p.boardKey)];
    }
    void remove(const Position& p) {
        --keyCount_[bucket(p.key)];
        --keyCountHigh_[bucket(p.key >> HIGH_SHIFT)];
        --boardCount_[bucket(p.boardKey)];
    }
    // Whether another position on the path may hold the same key as `p`, which is on the path itself
    // (or, under hand economy, the same board).
    bool mayRepeat(const Position& p, bool handEconomy) const {
        return (keyCount_[bucket(p.key)] > 1 && keyCountHigh_[bucket(p.key >> HIGH_SHIFT)] > 1) ||
               (handEconomy && boardCount_[bucket(p.boardKey)] > 1);
    }

    // The nearest position two, four, ... plies above `p`, which is on the path, that `p` repeats:
    // the same key or, under hand economy, the same board with a hand of the economised side no
    // smaller than p's. Null when there is none.
    // Only a position whose key or board matches is read.
    const Position* repeatedAncestor(const Position& p, const NodeRules& rules) const {
        for (int k = p.ply - 2; k >= floorPly_; k -= 2) {
            const bool candidate = keys_[k] == p.key || (rules.handEconomy && boardKeys_[k] == p.boardKey);
            if (candidate && repeatsEarlier(*positions_[k], p, rules)) return positions_[k];
        }
        return nullptr;
    }
    // Whether repeatedAncestor can answer for `p`: a ply beyond the kept keys is left to the walk.
    bool keepsPly(const Position& p) const { return p.ply >= 0 && p.ply < static_cast<int>(keys_.size()); }

  private:
    static constexpr int BUCKET_BITS = 14;
    static constexpr int HIGH_SHIFT = 40;
    static size_t bucket(uint64_t key) { return static_cast<size_t>(key & ((1u << BUCKET_BITS) - 1)); }
    std::array<uint16_t, 1u << BUCKET_BITS> keyCount_{};
    std::array<uint16_t, 1u << BUCKET_BITS> keyCountHigh_{};
    std::array<uint16_t, 1u << BUCKET_BITS> boardCount_{};
    // The path by ply, from the floor to the position last added. The keys are apart from the
    // positions, so that a scan reads only what it compares.
    std::array<uint64_t, MAX_PLY + 1> keys_{};
    std::array<uint64_t, MAX_PLY + 1> boardKeys_{};
    std::array<const Position*, MAX_PLY + 1> positions_{};
    int floorPly_ = 0;
};

}  // namespace nagare
