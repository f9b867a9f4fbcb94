/*
 * Tests of the position table: how many slots a memory size gives, the probe sequence a key walks,
 * which slot and victim each kind of store takes, which entries each probe accepts, generations,
 * purges, and tables restored from a copied image or grown while in use. Most tests plant raw
 * entries at chosen probe indices of one key through the fixture's `at`, then call `recount()` so
 * `usedCount` agrees with what was written behind the table's back. After that they call `store`
 * or a probe and check the slot reached, the entry's fields, the walk-limit counters and the used
 * count. Without that `recount`, every check of `usedCount` would start from a stale number.
 */
#include "table/position_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/sfen.h"
#include "table_test_support.h"

namespace nagare {
namespace {

using namespace nagare::testing;

// Every store test fills up to 100 probes of one key, so the table must hold that many distinct
// slots on one walk.
constexpr uint64_t SMALL_TABLE = 1009;  // prime: a walk visits distinct slots
// Neither the current nor the previous generation set in the store cases, so entries stamped with
// it get no generation protection when a victim is chosen.
constexpr int OLD_GENERATION = 9;
// With the previous generation below, these are the two generations whose open entries an open
// store spares.
constexpr int CURRENT_GENERATION = 3;
constexpr int PREVIOUS_GENERATION = 2;

// Each test starts from a fresh table of `SMALL_TABLE` slots whose `console` points at the
// fixture's `out`.
class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // `createSlots` reports failure through its result, so a table that cannot be made stops
        // the test here.
        ASSERT_TRUE(table.createSlots(SMALL_TABLE));
        table.console = &out;
    }
    // The slot of probe `i` of `key`, so that a test can plant an entry at a chosen place on the
    // walk or compare an entry's address with it. Writing through it leaves `usedCount` untouched.
    TableEntry& at(uint64_t key, int i) { return table.entries[probeSlot(key, i, table.tableSize)]; }
    // Inverse of `at` over probe indices 0 through `TABLE_STORE_PROBES`, or -1 when `e` lies on
    // none of them, so a test can state where a store landed as an index.
    int indexOf(uint64_t key, const TableEntry* e) {
        for (int i = 0; i < TABLE_STORE_PROBES + 1; ++i)
            if (&at(key, i) == e) return i;
        return -1;
    }

    PositionTable table;
    CaptureConsole out;
};

// --- creation ---

struct SizeCase {
    // The memory option in megabytes, and the slot count `slotCountFor` is expected to give for
    // it.
    uint64_t megabytes;
    uint64_t slots;
};

// Each expected count is one less than a whole number of blocks of 2^20 entries, and a 20-byte
// entry follows from the last check. For 1024 MB that is 53687091 entries, or 51 whole blocks, so
// 51·2^20−1 = 53477375. At 39 MB there is still one block, and 40 MB makes exactly two. Sizes too
// small for one block, such as 1 MB, get one block.
TEST(TableCreate, SlotCountsFollowTheMemoryOption) {
    const SizeCase cases[] = {{1, 1048575},  {20, 1048575},    {39, 1048575},
                              {40, 2097151}, {1024, 53477375}, {20480, 1073741823}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(PositionTable::slotCountFor(c.megabytes), c.slots);
    }
    // 20 GB: one more entry than the addressable slots fills the memory exactly, in 64-bit arithmetic.
    EXPECT_EQ((PositionTable::slotCountFor(20480) + 1) * sizeof(TableEntry), uint64_t{20480} << 20);
}

// Checks the derived fields of a new table. For 20 MB (1048575 slots) `recoveryLimit` is 80% of
// the slots (838860) and `generationPeriod` is slots/15 (69905).
TEST(TableCreate, CreatesAClearedTableOfTheRightSize) {
    for (uint64_t megabytes : {uint64_t{20}, uint64_t{39}, uint64_t{40}}) {
        SCOPED_TRACE(megabytes);
        PositionTable t;
        ASSERT_TRUE(t.create(megabytes));
        uint64_t slots = PositionTable::slotCountFor(megabytes);
        EXPECT_EQ(t.tableSize, slots);
        EXPECT_EQ(t.usedCount, 0u);
        EXPECT_EQ(t.recoveryLimit, static_cast<uint64_t>(slots * 0.8));
        EXPECT_EQ(t.generationPeriod, slots / 15);
        EXPECT_EQ(t.generation, 1);
        EXPECT_EQ(t.previousGeneration, 0);
        // Index `slots` is checked as well: the array holds one entry past `tableSize`, and it too
        // starts virgin.
        for (uint64_t i : {uint64_t{0}, slots / 2, slots - 1, slots}) EXPECT_TRUE(t.entries[i].isVirgin());
        EXPECT_EQ(t.finalDepthBound, NO_PLY);
        EXPECT_EQ(t.openPlyBound, 0);
    }
}

// A slot count whose bytes cannot be allocated makes `createSlots` return false instead of
// throwing. The table is left with no entries and size 0, and a store into it returns nullptr.
TEST(TableCreate, ReportsAnImpossibleSizeInsteadOfThrowing) {
    PositionTable t;
    EXPECT_FALSE(t.createSlots(SIZE_MAX / sizeof(TableEntry)));
    EXPECT_EQ(t.entries, nullptr);
    EXPECT_EQ(t.tableSize, 0u);
    EXPECT_EQ(t.store(provedNode(0x1234567890abcdefULL), 3), nullptr);
}

// `clear` empties the slots and resets the window bounds to `NO_PLY` and 0. It keeps `generation`
// and `provenProbeMax`, so a later probe still walks as far as before.
TEST_F(TableTest, ClearKeepsGenerationsAndProbeMaxima) {
    table.store(provedNode(0x1234567890abcdefULL), 3);
    table.generation = 7;
    table.provenProbeMax = 4;
    table.finalDepthBound = 5;
    table.openPlyBound = 6;
    table.clear();
    EXPECT_EQ(table.usedCount, 0u);
    EXPECT_EQ(table.generation, 7);
    EXPECT_EQ(table.provenProbeMax, 4);
    EXPECT_EQ(table.finalDepthBound, NO_PLY);
    EXPECT_EQ(table.openPlyBound, 0);
    EXPECT_EQ(table.probeProven(provedNode(0x1234567890abcdefULL)), nullptr);
}

// A line's proof is protected in the table itself, not in the copy a probe hands out for a shorter
// proof lent across hands: the purges of the solution walk spare only what is marked in the table.
TEST(TableProtect, ProtectsTheKeptProofWhenAShorterOneIsLent) {
    // The table itself must carry the protection mark, because a probe may hand out another
    // position's shorter proof.
    PositionTable t;
    ASSERT_TRUE(t.createSlots(1 << 12));
    // Lets a proof stored for one hand serve a position whose hand it covers, which is what lets
    // the rich position see the poor one's proof.
    t.handDominance = true;
    Position rich = test::positionFromSfen("7nk/7nn/9/9/9/9/9/9/9 b 2N 1");
    Position poor = test::positionFromSfen("7nk/7nn/9/9/9/9/9/9/9 b N 1");
    for (Position* p : {&rich, &poor}) {
        p->pn = 0;
        p->dn = PN_INFINITE;
        p->loopPly = NO_PLY;
        p->treeSize = 1;
    }
    // The rich position's own proof, depth 9, under bounds that match only its own hands.
    ASSERT_NE(t.store(rich, 9, exactBounds(rich)), nullptr);
    HandBounds oneKnight;
    oneKnight.first[KNIGHT] = 1;
    oneKnight.second.fill(ANY_COUNT);
    // The poor position's proof, depth 5, holds for any first-player hand with at least one knight
    // and any second-player hand. It therefore covers the rich position's two knights.
    ASSERT_NE(t.store(poor, 5, oneKnight), nullptr);
    // `probeProven` on the rich position returns the shorter proof lent from the poor one, not the
    // rich position's own entry.
    const TableEntry* lent = t.probeProven(rich);
    ASSERT_NE(lent, nullptr);
    ASSERT_EQ(lent->depth, 5);

    // 10 finds no proof to mark and returns false. 9 marks the rich position's own depth-9 entry,
    // which is then found through `probeFinal` with the mark set, while the lent entry plays no
    // part.
    EXPECT_FALSE(t.protectProof(rich, 10));
    EXPECT_TRUE(t.protectProof(rich, 9));
    const TableEntry* kept = t.probeFinal(rich, 9);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->depth, 9);
    EXPECT_TRUE(kept->isProtected());
}

// --- the probe sequence ---

struct SequenceCase {
    // `tableSize` and `key` set the walk. `maxIndex` is the highest probe index tried, kept below
    // the point where the case's sequence starts repeating slots.
    const char* name;
    uint64_t tableSize;
    uint64_t key;
    int maxIndex;
};

// Whether probe i revisits a slot of an earlier probe: once the 64-bit sum has wrapped, the sequence
// is no longer one arithmetic progression modulo the table size.
bool revisits(uint64_t key, int i, uint64_t tableSize) {
    for (int j = 0; j < i; ++j)
        if (probeSlot(key, j, tableSize) == probeSlot(key, i, tableSize)) return true;
    return false;
}

// For each index `i`, fills probes 0..i−1 with other keys' proofs so that the new proof has to
// pass them and land at probe `i`. The test then checks that `provenProbeMax` records `i`, that a
// probe finds the entry there, and that the used count grew by one.
TEST(TableProbeSequence, StoresAndFindsAlongTheSequence) {
    // `keyAt(start, size, step byte, …)` builds a key from its start slot and the step byte. The
    // wrapping cases use a key near 2^64, so adding steps overflows 64 bits.
    const SequenceCase cases[] = {
        {"step byte 0 walks with step 1", SMALL_TABLE, keyAt(500, SMALL_TABLE, 0x00, 7), 99},
        {"step from key bits 48..55", SMALL_TABLE, keyAt(1000, SMALL_TABLE, 0x37, 9), 99},
        {"the sum wraps past 2^64", SMALL_TABLE, 0xffffffffffffff00ULL, 99},
        {"step larger than the table", 97, 0xffffffffffffff00ULL, 70},
        {"a table of 20 MB", 1048575, 0x80c3000000000000ULL + 1048570, 99},
    };
    for (const SequenceCase& c : cases) {
        // The first few probes, where step arithmetic starts, and a middle and a last index, where
        // it has been added many times.
        for (int i : {0, 1, 2, 3, c.maxIndex / 2, c.maxIndex}) {
            if (revisits(c.key, i, c.tableSize)) continue;
            SCOPED_TRACE(std::string(c.name) + ", probe " + std::to_string(i));
            PositionTable t;
            ASSERT_TRUE(t.createSlots(c.tableSize));
            // Entries of other keys with pn 0, read as proofs, which a new proof passes over.
            for (int j = 0; j < i; ++j)
                t.entries[probeSlot(c.key, j, c.tableSize)] = rawEntry(0x5000 + j, 0x7777, 0, 1, 1, 0, 1);
            // `recount` rebuilds `usedCount` from the slots and returns it, so the entries planted
            // above are counted before the store.
            uint64_t usedBefore = t.recount();
            TableEntry* e = t.store(provedNode(c.key), 5);
            ASSERT_EQ(e, &t.entries[probeSlot(c.key, i, c.tableSize)]);
            EXPECT_EQ(t.provenProbeMax, i);
            EXPECT_EQ(t.probeProven(provedNode(c.key)), e);
            EXPECT_EQ(t.usedCount, usedBefore + 1);
        }
    }
}

// A proof does not displace another key's proof. With all `TABLE_STORE_PROBES` probes holding
// proofs, the store finds no slot, returns nullptr and leaves the count at the 100 planted.
TEST_F(TableTest, AProofFindsNoRoomBehindHundredProofs) {
    uint64_t key = keyAt(3, SMALL_TABLE, 0x11, 1);
    for (int j = 0; j < TABLE_STORE_PROBES; ++j) at(key, j) = rawEntry(0x5000 + j, 0x7777, 0, 1, 1, 0, 1);
    table.recount();
    EXPECT_EQ(table.store(provedNode(key), 5), nullptr);
    EXPECT_EQ(table.usedCount, 100u);
}

// --- each store's choice of slot and victim ---

enum class StoreKind { PROVED, OPEN, LOOP, BOUNDED, DISPROVED };

// An entry planted at a given probe index of `STORE_KEY`, over the default filling.
struct Placed {
    int index;
    TableEntry entry;
};

struct StoreCase {
    const char* name;
    StoreKind kind;
    std::vector<Placed> slots;  // over a default of other positions' proofs on all 100 probes
    int expectIndex;            // -1: nothing stored
    // The walk-limit counter of the stored kind after the store. It is 100 where the store looked
    // at every probe to choose a victim, and the landing index where it took a slot at once.
    int expectProbeMax;
    uint32_t expectPn;
    int16_t expectDepth;
    int16_t expectLoopPly;
};

// Bits 48..55 of this key are 0xaa, the byte the probe step is taken from.
constexpr uint64_t STORE_KEY = 0x05aa00000012cd00ULL;  // step 0xaa
constexpr int16_t NEW_PLY = 6;
constexpr int16_t NEW_LOOP_PLY = 2;
// The value passed to `store`. It becomes the depth of proofs and bounded entries, while open and
// loop entries keep the node's ply and disproofs get `NO_PLY`.
constexpr int16_t NEW_VALUE = 5;
constexpr uint32_t OPEN_PN = 3;
constexpr uint32_t CAP = PN_CAP;
constexpr uint32_t INF = PN_INFINITE;

// An entry of another key (distinguished by `j`) with the given numbers. pn 0 reads as a proof, pn
// `CAP` with dn 0 as bounded, and pn `INF` as a disproof.
TableEntry other(int j, uint32_t pn, uint32_t dn, int16_t depth, uint8_t level, int generation,
                 uint8_t flags = 0) {
    return rawEntry(0x9000 + j, 0x4444, pn, dn, depth, level, generation, flags);
}
// Another key's open entry: pn and dn 2, ply 4. Only `level` and `generation` vary, since those
// decide a victim.
TableEntry otherOpen(int j, uint8_t level, int generation) {
    return other(j, 2, 2, 4, level, generation);
}
// An entry of `STORE_KEY` itself, for the cases where a store meets its own earlier result.
TableEntry same(uint32_t pn, uint32_t dn, int16_t depth, uint8_t level, int generation, uint8_t flags = 0,
                int16_t loopPly = NO_PLY) {
    return rawFor(STORE_KEY, pn, dn, depth, level, generation, flags, loopPly);
}
// A never-written slot. It ends a walk, and a store counts it as unused.
const TableEntry VIRGIN = {0, 0, 0, 0, 0, NO_PLY, 0, 0};

// Each kind of node for `STORE_KEY`, all with work 1<<4. The open node gets pn `OPEN_PN` and the
// loop node gets `NEW_LOOP_PLY`, which the cases expect back in the entry.
Position nodeFor(StoreKind kind) {
    switch (kind) {
        case StoreKind::PROVED:
            return provedNode(STORE_KEY, 1 << 4);
        case StoreKind::OPEN:
            return openNode(STORE_KEY, NEW_PLY, 1 << 4, OPEN_PN, 7);
        case StoreKind::LOOP:
            return loopNode(STORE_KEY, NEW_PLY, NEW_LOOP_PLY, 1 << 4);
        case StoreKind::BOUNDED:
            return boundedNode(STORE_KEY, 1 << 4);
        case StoreKind::DISPROVED:
            return disprovedNode(STORE_KEY, 1 << 4);
    }
    return Position{};
}

// Each kind keeps its own walk limit: proofs in `provenProbeMax`, open entries in `openProbeMax`,
// and loops, bounded entries and disproofs share `nonProofProbeMax`.
int32_t probeMaxFor(const PositionTable& t, StoreKind kind) {
    if (kind == StoreKind::PROVED) return t.provenProbeMax;
    if (kind == StoreKind::OPEN) return t.openProbeMax;
    return t.nonProofProbeMax;
}

// Per the cases: a tombstone or non-proof takes a proof at once. An open store stops at a virgin
// slot or its own entry at the same or a deeper ply. Otherwise it takes the lowest-level open
// entry outside the current and previous generations, first among equals. Loops and non-proofs
// take another key's open entry at once; otherwise their victim is the lowest-level non-proof,
// whatever its generation.
TEST_F(TableTest, EachStoreChoosesItsSlotAndVictim) {
    const int G = CURRENT_GENERATION, P = PREVIOUS_GENERATION, O = OLD_GENERATION;
    const StoreCase cases[] = {
        // A proof passes other proofs and displaces the first non-proof or open entry.
        {"proof over first non-proof",
         StoreKind::PROVED,
         {{4, other(4, CAP, 0, 3, 0, G)}, {7, otherOpen(7, 0, O)}},
         4,
         4,
         0,
         NEW_VALUE,
         NO_PLY},
        {"proof over open entry", StoreKind::PROVED, {{7, otherOpen(7, 9, G)}}, 7, 7, 0, NEW_VALUE, NO_PLY},
        {"proof into tombstone",
         StoreKind::PROVED,
         {{3, TOMBSTONE}, {5, VIRGIN}},
         3,
         3,
         0,
         NEW_VALUE,
         NO_PLY},
        {"proof over own bounded entry",
         StoreKind::PROVED,
         {{2, same(CAP, 0, 9, 30, G)}},
         2,
         2,
         0,
         NEW_VALUE,
         NO_PLY},
        {"proof finds only proofs", StoreKind::PROVED, {}, -1, 0, 0, 0, 0},
        // Open: an empty slot, or its own entry at a deeper or the same ply, at once.
        {"open into virgin slot", StoreKind::OPEN, {{5, VIRGIN}}, 5, 5, OPEN_PN, NEW_PLY, NO_PLY},
        {"open over own deeper entry",
         StoreKind::OPEN,
         {{3, same(2, 2, 8, 0, G)}, {5, VIRGIN}},
         3,
         3,
         OPEN_PN,
         NEW_PLY,
         NO_PLY},
        {"open over own entry at the same ply",
         StoreKind::OPEN,
         {{3, same(2, 2, NEW_PLY, 0, G)}, {5, VIRGIN}},
         3,
         3,
         OPEN_PN,
         NEW_PLY,
         NO_PLY},
        {"own shallower entry is left alone",
         StoreKind::OPEN,
         {{3, same(2, 2, 4, 0, O)}, {5, VIRGIN}},
         5,
         5,
         OPEN_PN,
         NEW_PLY,
         NO_PLY},
        {"own shallower entry is a candidate",
         StoreKind::OPEN,
         {{3, same(2, 2, 4, 2, O)}, {10, otherOpen(10, 1, O)}},
         10,
         100,
         OPEN_PN,
         NEW_PLY,
         NO_PLY},
        {"smallest level, first among equals",
         StoreKind::OPEN,
         {{10, otherOpen(10, 5, O)}, {40, otherOpen(40, 3, O)}, {70, otherOpen(70, 3, O)}},
         40,
         100,
         OPEN_PN,
         NEW_PLY,
         NO_PLY},
        {"protected generations are spared",
         StoreKind::OPEN,
         {{5, otherOpen(5, 0, G)}, {6, otherOpen(6, 0, P)}, {60, otherOpen(60, 4, O)}},
         60,
         100,
         OPEN_PN,
         NEW_PLY,
         NO_PLY},
        {"open finds no victim",
         StoreKind::OPEN,
         {{5, otherOpen(5, 0, G)},
          {8, other(8, CAP, 0, 3, 0, O)},
          {9, other(9, CAP, 0, 3, 0, O, TableEntry::LOOP)}},
         -1,
         100,
         0,
         0,
         0},
        // Loop: other positions' open entries at once; otherwise the non-proof of least work.
        {"loop over another open entry",
         StoreKind::LOOP,
         {{30, otherOpen(30, 0, G)}},
         30,
         30,
         CAP,
         NEW_PLY,
         NEW_LOOP_PLY},
        {"loop victim ignores generations",
         StoreKind::LOOP,
         {{10, other(10, CAP, 0, 3, 4, O)},
          {20, other(20, INF, 0, NO_PLY, 2, G)},
          {50, other(50, CAP, 0, 3, 2, O, TableEntry::LOOP)}},
         20,
         100,
         CAP,
         NEW_PLY,
         NEW_LOOP_PLY},
        {"own open entry is a loop candidate",
         StoreKind::LOOP,
         {{10, other(10, CAP, 0, 3, 3, O)}, {70, same(2, 2, 4, 1, G)}},
         70,
         100,
         CAP,
         NEW_PLY,
         NEW_LOOP_PLY},
        {"own loop entry is a hit",
         StoreKind::LOOP,
         {{40, same(CAP, 0, 3, 6, O, TableEntry::LOOP, 1)}},
         40,
         40,
         CAP,
         3,
         1},
        {"loop passes proofs of any key", StoreKind::LOOP, {{3, same(0, INF, 3, 0, O)}}, -1, 100, 0, 0, 0},
        // Non-proof: other positions' open entries at once; hits on its own final results.
        {"bounded over another open entry",
         StoreKind::BOUNDED,
         {{30, otherOpen(30, 0, G)}},
         30,
         30,
         CAP,
         NEW_VALUE,
         NO_PLY},
        {"own open entry is a non-proof candidate",
         StoreKind::BOUNDED,
         {{10, same(2, 2, 4, 5, G)}, {20, other(20, CAP, 0, 3, 6, O)}},
         10,
         100,
         CAP,
         NEW_VALUE,
         NO_PLY},
        {"own proof is passed over",
         StoreKind::BOUNDED,
         {{5, same(0, INF, 3, 0, O)}, {60, other(60, CAP, 0, 3, 9, O)}},
         60,
         100,
         CAP,
         NEW_VALUE,
         NO_PLY},
        {"own disproof is a hit",
         StoreKind::DISPROVED,
         {{7, same(INF, 0, NO_PLY, 1, O)}},
         7,
         7,
         INF,
         NO_PLY,
         NO_PLY},
        {"own loop entry is a non-proof candidate",
         StoreKind::DISPROVED,
         {{3, same(CAP, 0, 3, 1, O, TableEntry::LOOP, 1)}, {20, other(20, CAP, 0, 3, 2, O)}},
         3,
         100,
         INF,
         NO_PLY,
         NO_PLY},
        {"non-proof finds only proofs", StoreKind::DISPROVED, {}, -1, 100, 0, 0, 0},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh table whose current and previous generations are set, so
        // the `OLD_GENERATION` filling is unprotected.
        ASSERT_TRUE(table.createSlots(SMALL_TABLE));
        table.generation = CURRENT_GENERATION;
        table.previousGeneration = PREVIOUS_GENERATION;
        // By default every probe holds another key's proof. A walk therefore meets no empty slot
        // unless a case places one.
        for (int j = 0; j < TABLE_STORE_PROBES; ++j)
            at(STORE_KEY, j) = other(j, 0, INF, 2, 0, OLD_GENERATION);
        for (const Placed& p : c.slots) at(STORE_KEY, p.index) = p.entry;
        table.recount();
        uint64_t usedBefore = table.usedCount;
        // The used count grows only when the store fills a slot not yet in use (virgin or
        // tombstone). Overwriting a used entry, even another key's, leaves it unchanged.
        bool intoEmpty = c.expectIndex >= 0 && !at(STORE_KEY, c.expectIndex).isUsed();

        TableEntry* e = table.store(nodeFor(c.kind), NEW_VALUE);

        // The counter is checked even when nothing is stored: a failed walk still records how far
        // it went, 100 in those cases.
        EXPECT_EQ(probeMaxFor(table, c.kind), c.expectProbeMax);
        if (c.expectIndex < 0) {
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(table.usedCount, usedBefore);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(indexOf(STORE_KEY, e), c.expectIndex);
        EXPECT_TRUE(holdsKey(*e, STORE_KEY));
        EXPECT_EQ(e->pn, c.expectPn);
        EXPECT_EQ(e->depth, c.expectDepth);
        EXPECT_EQ(e->loopPly, c.expectLoopPly);
        // Only a loop store sets the loop flag. A non-proof stored over its own loop entry clears
        // it.
        EXPECT_EQ(e->isLoop(), c.kind == StoreKind::LOOP);
        EXPECT_FALSE(e->isFree());
        // Every store stamps the current generation, whatever generation the slot held before.
        EXPECT_EQ(e->generation(), CURRENT_GENERATION);
        EXPECT_EQ(table.usedCount, usedBefore + (intoEmpty ? 1 : 0));
        // `countUsed` counts the slots directly, so this checks that the store kept `usedCount` in
        // step with the table.
        EXPECT_EQ(table.usedCount, countUsed(table));
    }
}

// In these cases the level is floor(log2 work) for open, loop and bounded entries, one more for
// the disproof, and two more for proofs. For example a proof of work 1000 gets 9+2 = 11, a bounded
// entry of work 1023 gets 9, and a proof of work 0 or 1 gets 2. Work ~0 gives the open entry 63.
TEST_F(TableTest, LevelsFollowTheWorkAndTheKind) {
    struct LevelCase {
        Position node;
        uint8_t level;
    };
    const LevelCase cases[] = {
        {provedNode(0x0101000000010000ULL, 0), 2},     {provedNode(0x0102000000010000ULL, 1), 2},
        {provedNode(0x0103000000010000ULL, 1000), 11}, {disprovedNode(0x0104000000010000ULL, 2), 2},
        {boundedNode(0x0105000000010000ULL, 1023), 9}, {loopNode(0x0106000000010000ULL, 3, 1, 1 << 20), 20},
        {openNode(0x0107000000010000ULL, 3, 3), 1},    {openNode(0x0108000000010000ULL, 3, ~uint64_t{0}), 63},
    };
    for (const LevelCase& c : cases) {
        TableEntry* e = table.store(c.node, 4);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->level, c.level);
    }
}

// --- proofs, open entries and non-proofs of one position ---

TEST_F(TableTest, MatchingProofsMergeShorterDepthHigherLevel) {
    // A proof of work 1<<5 gets level 5+2 = 7 at depth 9.
    uint64_t key = keyAt(10, SMALL_TABLE, 0x21, 3);
    TableEntry* first = table.store(provedNode(key, 1 << 5), 9);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->level, 7);
    table.protect(*first);

    // A shorter proof of the same position merges into the same slot. The depth drops to 7, the
    // level stays the higher 7 rather than the 5 of work 1<<3, the stored dn is kept, and
    // protection is dropped.
    Position shorter = provedNode(key, 1 << 3);
    shorter.dn = 12345;  // the stored numbers are kept
    EXPECT_EQ(table.store(shorter, 7), first);
    EXPECT_EQ(first->depth, 7);
    EXPECT_EQ(first->level, 7);
    EXPECT_EQ(first->dn, static_cast<uint32_t>(PN_INFINITE));
    EXPECT_FALSE(first->isProtected());

    // A longer proof leaves the depth at 7 but raises the level to its 9+2 = 11, still in one
    // slot.
    EXPECT_EQ(table.store(provedNode(key, 1 << 9), 11), first);
    EXPECT_EQ(first->depth, 7);
    EXPECT_EQ(first->level, 11);
    EXPECT_EQ(table.usedCount, 1u);
}

TEST_F(TableTest, StoresKeepProtectionExceptProofs) {
    uint64_t key = keyAt(10, SMALL_TABLE, 0x21, 3);
    // Both planted entries carry `PROTECTED`, and the open one is also `REFERENCED`, to see which
    // flags each store keeps.
    at(key, 0) = rawFor(key, 2, 2, 8, 0, OLD_GENERATION, TableEntry::PROTECTED | TableEntry::REFERENCED);
    at(key, 1) = rawFor(key, CAP, 0, 3, 0, OLD_GENERATION, TableEntry::PROTECTED);
    table.recount();
    // An open store at ply 6 over the own open entry at ply 8 keeps `PROTECTED` but clears
    // `REFERENCED`.
    TableEntry* open = table.store(openNode(key, 6), 0);
    ASSERT_EQ(open, &at(key, 0));
    EXPECT_TRUE(open->isProtected());
    EXPECT_FALSE(open->isReferenced());
    TableEntry* bounded = table.store(boundedNode(key), 5);
    ASSERT_EQ(bounded, &at(key, 1));
    EXPECT_TRUE(bounded->isProtected());
    // The proof takes probe 0, the own open entry, and a proof stored there does not keep the
    // protection.
    TableEntry* proof = table.store(provedNode(key), 5);
    ASSERT_EQ(proof, &at(key, 0));
    EXPECT_FALSE(proof->isProtected());
}

TEST_F(TableTest, OpenEntriesAtSeveralPlies) {
    uint64_t key = keyAt(20, SMALL_TABLE, 0x03, 4);
    TableEntry* deep = table.store(openNode(key, 6), 0);
    ASSERT_EQ(deep, &at(key, 0));
    // A shallower ply replaces the deeper entry in place.
    EXPECT_EQ(table.store(openNode(key, 4, 1, 9, 9), 0), deep);
    EXPECT_EQ(deep->depth, 4);
    // A deeper ply leaves the shallower entry and takes the next slot.
    TableEntry* deeper = table.store(openNode(key, 8, 1, 11, 13), 0);
    ASSERT_EQ(deeper, &at(key, 1));
    EXPECT_EQ(deep->depth, 4);
    EXPECT_EQ(table.usedCount, 2u);

    // `probeOpen` writes into the node's `openPly` the ply of its own open entry at a shallower
    // ply met on the walk. At ply 8 that is the entry at ply 4, seen before the hit.
    Position atEight = openNode(key, 8);
    atEight.openPly = NO_PLY;
    EXPECT_EQ(table.probeOpen(atEight), deeper);
    EXPECT_EQ(atEight.openPly, 4);  // the entry at ply 4 was met on the way

    Position atSix = openNode(key, 6);
    // No entry at ply 6, but the entry at ply 4 is shallower, so `openPly` still becomes 4.
    atSix.openPly = NO_PLY;
    EXPECT_EQ(table.probeOpen(atSix), nullptr);
    EXPECT_EQ(atSix.openPly, 4);

    Position atThree = openNode(key, 3);
    atThree.openPly = NO_PLY;
    EXPECT_EQ(table.probeOpen(atThree), nullptr);
    EXPECT_EQ(atThree.openPly, NO_PLY);  // nothing shallower than ply 3

    // Storing at ply 8 again refreshes the entry of ply 8.
    EXPECT_EQ(table.store(openNode(key, 8, 1, 2, 2), 0), deeper);
    EXPECT_EQ(deeper->pn, 2u);
}

// A bounded entry of the same position is updated in its slot. Its depth becomes the larger of old
// and new (3 and 5 give 5, 7 and 5 give 7), and a disproof turns it into pn `INF` with no depth.
TEST_F(TableTest, ABoundedEntryIsDeepenedOrTurnedIntoADisproofInPlace) {
    struct DeepenCase {
        int16_t oldDepth;
        bool newDisproved;
        int16_t newValue;
        uint32_t pn;
        int16_t depth;
    };
    const DeepenCase cases[] = {
        {3, false, 5, CAP, 5},
        {7, false, 5, CAP, 7},
        {3, true, 5, INF, NO_PLY},
    };
    uint64_t key = keyAt(30, SMALL_TABLE, 0x44, 5);
    for (const DeepenCase& c : cases) {
        SCOPED_TRACE(c.oldDepth);
        ASSERT_TRUE(table.createSlots(SMALL_TABLE));
        TableEntry* e = table.store(boundedNode(key, 1 << 6), c.oldDepth);
        ASSERT_NE(e, nullptr);
        Position n = c.newDisproved ? disprovedNode(key, 1 << 2) : boundedNode(key, 1 << 2);
        EXPECT_EQ(table.store(n, c.newValue), e);
        EXPECT_EQ(e->pn, c.pn);
        EXPECT_EQ(e->dn, 0u);
        EXPECT_EQ(e->depth, c.depth);
        // The level keeps the higher of the stored 6 (work 1<<6) and the new node's 2 (work 1<<2).
        EXPECT_EQ(e->level, 6);  // the higher level stays
        EXPECT_EQ(table.usedCount, 1u);
    }
}

// --- probes ---

struct ProbeCase {
    const char* name;
    // Builds the node stored with value 5, so proofs and bounded entries have depth 5 and the open
    // and loop entries ply 6.
    std::function<Position()> stored;  // stored with value 5
    // The probe under test, run on the table and returning its hit or nullptr.
    std::function<TableEntry*(PositionTable&)> probe;
    bool hit;
};

constexpr uint64_t PROBE_KEY = 0x3c0f00000abc0000ULL;

// Per the cases: `probeFinal(d)` accepts a proof of depth at most d, any disproof, and a bounded
// entry at least d deep. `probeProven` accepts only proofs, `probeNonProof` only disproofs and
// bounded entries, and `probeOpen` only an open entry at the node's ply. `probeLoop` accepts only
// loop entries. A hit marks the entry referenced, restamps it with the current generation and adds
// one tick.
TEST_F(TableTest, ProbesAcceptTheirKindsOnly) {
    auto final = [](int d) {
        return [d](PositionTable& t) { return t.probeFinal(provedNode(PROBE_KEY), d); };
    };
    auto proven = [](PositionTable& t) { return t.probeProven(provedNode(PROBE_KEY)); };
    auto nonProof = [](PositionTable& t) { return t.probeNonProof(provedNode(PROBE_KEY)); };
    auto loop = [](PositionTable& t) {
        // The board key is the complement of `PROBE_KEY` and only the path key matches, so a hit
        // shows that the loop probe looks up the path key.
        Position p = provedNode(~PROBE_KEY);
        p.pathKey = PROBE_KEY;
        return t.probeLoop(p);
    };
    auto open = [](int16_t ply) {
        return [ply](PositionTable& t) {
            Position p = openNode(PROBE_KEY, ply);
            return t.probeOpen(p);
        };
    };
    auto proof = [] { return provedNode(PROBE_KEY); };
    auto disproof = [] { return disprovedNode(PROBE_KEY); };
    auto bounded = [] { return boundedNode(PROBE_KEY); };
    auto openAt6 = [] { return openNode(PROBE_KEY, 6); };
    auto loopEntry = [] { return loopNode(PROBE_KEY, 6, 2); };

    const ProbeCase cases[] = {
        {"final: proof within d", proof, final(5), true},
        {"final: proof longer than d", proof, final(4), false},
        {"final: disproof at any depth", disproof, final(30), true},
        {"final: bounded deep enough", bounded, final(5), true},
        {"final: bounded shallower", bounded, final(3), true},
        {"final: bounded not deep enough", bounded, final(6), false},
        {"final: open entry", openAt6, final(5), false},
        {"final: loop entry under the key", loopEntry, final(5), false},
        {"proven: proof", proof, proven, true},
        {"proven: disproof", disproof, proven, false},
        {"non-proof: disproof", disproof, nonProof, true},
        {"non-proof: bounded", bounded, nonProof, true},
        {"non-proof: proof", proof, nonProof, false},
        {"non-proof: open", openAt6, nonProof, false},
        {"non-proof: loop entry", loopEntry, nonProof, false},
        {"loop: loop entry", loopEntry, loop, true},
        {"loop: bounded under the same key", bounded, loop, false},
        {"open: same ply", openAt6, open(6), true},
        {"open: other ply", openAt6, open(7), false},
        {"open: bounded", bounded, open(6), false},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(table.createSlots(SMALL_TABLE));
        // Walk limits set by hand, so that reaching the stored slot does not depend on what the
        // store recorded.
        table.openProbeMax = table.provenProbeMax = table.nonProofProbeMax = 3;
        TableEntry* stored = table.store(c.stored(), 5);
        ASSERT_NE(stored, nullptr);
        // Keeps only the state bits, setting the entry's generation to 0, so a hit's restamp to
        // the current generation can be seen.
        stored->flags = static_cast<uint8_t>(stored->flags & TableEntry::STATE_BITS);  // generation 0
        uint64_t ticks = table.generationTicks;
        TableEntry* found = c.probe(table);
        if (!c.hit) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(stored->generation(), 0);
            continue;
        }
        EXPECT_EQ(found, stored);
        EXPECT_TRUE(stored->isReferenced());
        EXPECT_EQ(stored->generation(), table.generation);
        // A probe hit counts one tick toward the next generation, as a store does.
        EXPECT_EQ(table.generationTicks, ticks + 1);
    }
}

TEST_F(TableTest, WalksPassTombstonesAndStopAtVirginSlots) {
    uint64_t key = keyAt(40, SMALL_TABLE, 0x02, 6);
    // Two other proofs too long for the window, then the proof looked for.
    at(key, 0) = rawEntry(0x6001, 0x1111, 0, INF, 20, 0, 1);
    at(key, 1) = rawEntry(0x6002, 0x1111, 0, INF, 20, 0, 1);
    table.recount();
    TableEntry* proof = table.store(provedNode(key), 5);
    ASSERT_EQ(proof, &at(key, 2));
    table.finalDepthBound = 10;
    // Each purged slot becomes a tombstone (empty and free), which a later walk passes. The proof
    // at probe 2 is still found behind them.
    table.purgeOutsideWindow();
    EXPECT_EQ(table.usedCount, 1u);
    EXPECT_TRUE(at(key, 0).isEmpty() && at(key, 0).isFree());
    EXPECT_EQ(table.probeProven(provedNode(key)), proof);

    // A virgin slot ends the walk, so the proof beyond it is no longer reached.
    at(key, 1) = VIRGIN;
    EXPECT_EQ(table.probeProven(provedNode(key)), nullptr);
}

// The walk limit is the highest probe index a probe looks at. With the entry at probe 3, a limit
// of 2 misses it and a limit of 3 finds it.
TEST_F(TableTest, ProbesStopAtTheirWalkLimits) {
    uint64_t key = keyAt(40, SMALL_TABLE, 0x02, 6);
    for (int j = 0; j < 3; ++j) at(key, j) = rawEntry(0x6001 + j, 0x1111, 0, INF, 2, 0, 1);
    table.recount();
    TableEntry* open = table.store(openNode(key, 4), 0);
    ASSERT_EQ(open, &at(key, 3));
    table.openProbeMax = 2;
    Position probe = openNode(key, 4);
    EXPECT_EQ(table.probeOpen(probe), nullptr);
    table.openProbeMax = 3;
    EXPECT_EQ(table.probeOpen(probe), open);
}

// A fresh child's lookup reads its probe sequence once for a final result and the open entry at its
// ply: it must find what the two walks find one after the other, lower the node's open ply as the
// second walk would, and leave the table as they leave it. Random sequences crowded with entries of
// the key (open at several plies, proofs and bounded entries of several depths, loops, free ones),
// tombstones and other keys, under random walk limits.
TEST(TableProbeOnce, FindsWhatTheFinalAndTheOpenWalksFind) {
    uint64_t seed = 0x2545f4914f6cdd1dULL;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % n;
    };
    const uint64_t key = keyAt(100, SMALL_TABLE, 0x07, 0x5a);
    PositionTable once, twice;
    ASSERT_TRUE(once.createSlots(SMALL_TABLE));
    ASSERT_TRUE(twice.createSlots(SMALL_TABLE));
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        once.clear();
        twice.clear();
        // Sequences of 1 to 12 planted probes, starting at probe 0 of the key.
        const int length = 1 + static_cast<int>(next(12));
        for (int i = 0; i < length; ++i) {
            const auto depth = static_cast<int16_t>(next(12));
            const uint8_t level = static_cast<uint8_t>(next(4));
            TableEntry e{};
            switch (next(9)) {
                case 0:
                    e = rawFor(key, 2, 3, depth, level, 1);  // open at ply `depth`
                    break;
                case 1:
                    e = rawFor(key, 0, INF, depth, level, 1);
                    break;
                case 2:
                    e = rawFor(key, CAP, 0, depth, level, 1);
                    break;
                case 3:
                    e = rawFor(key, INF, 0, NO_PLY, level, 1);
                    break;
                case 4:
                    e = rawFor(key, CAP, 0, depth, level, 1, TableEntry::LOOP, 1);
                    break;
                case 5:
                    e = rawFor(key, 2, 3, depth, level, 1, TableEntry::FREE);
                    break;
                case 6:
                    e = TOMBSTONE;
                    break;
                case 7:
                    e = rawEntry(0x7000 + i, 0x3333, 2, 3, depth, level, 1);
                    break;
                default:
                    // Mostly another open entry of the key, but a virgin slot when it falls last,
                    // so that a virgin slot only ever closes the planted sequence.
                    e = i + 1 < length ? rawFor(key, 2, 3, depth, level, 1) : VIRGIN;
                    break;
            }
            once.entries[probeSlot(key, i, SMALL_TABLE)] = e;
            twice.entries[probeSlot(key, i, SMALL_TABLE)] = e;
        }
        // Limits from 0 to 13 may stop a walk inside the planted sequence or let it run past it.
        once.provenProbeMax = twice.provenProbeMax = static_cast<int32_t>(next(14));
        once.nonProofProbeMax = twice.nonProofProbeMax = static_cast<int32_t>(next(14));
        once.openProbeMax = twice.openProbeMax = static_cast<int32_t>(next(14));
        once.recount();
        twice.recount();
        Position a = openNode(key, static_cast<int16_t>(next(12)));
        // The node's `openPly` starts empty in about a third of the rounds, otherwise at a random
        // ply, so both the first setting and a lowering of it are tried.
        a.openPly = static_cast<int16_t>(next(3) == 0 ? NO_PLY : next(12));
        Position b = a;
        const int d = static_cast<int>(next(12));

        // Carries what the final walk saw on the sequence into the open probe that follows it.
        PositionTable::OpenFound found;
        const TableEntry* finalOnce = once.probeFinal(a, d, found);
        const TableEntry* finalTwice = twice.probeFinal(b, d);
        ASSERT_EQ(finalOnce == nullptr, finalTwice == nullptr);
        if (finalOnce != nullptr) {
            EXPECT_EQ(finalOnce - once.entries.get(), finalTwice - twice.entries.get());
        } else {
            const TableEntry* openOnce = once.probeOpen(a, found);
            const TableEntry* openTwice = twice.probeOpen(b);
            ASSERT_EQ(openOnce == nullptr, openTwice == nullptr);
            if (openOnce != nullptr) {
                EXPECT_EQ(openOnce - once.entries.get(), openTwice - twice.entries.get());
            }
            EXPECT_EQ(a.openPly, b.openPly);
        }
        EXPECT_EQ(once.usedCount, twice.usedCount);
        EXPECT_EQ(once.generationTicks, twice.generationTicks);
        // Comparing raw bytes also checks the referenced flags and generation stamps each walk
        // leaves on the entries it hits.
        EXPECT_EQ(std::memcmp(once.entries.get(), twice.entries.get(), SMALL_TABLE * sizeof(TableEntry)), 0);
    }
}

// A free entry is not counted as used, yet a probe of the matching kind still finds it. The hit
// clears `FREE`, marks it referenced and counts it again.
TEST_F(TableTest, AProbeRevivesAFreeEntry) {
    struct ReviveCase {
        const char* name;
        Position stored;
        std::function<TableEntry*(PositionTable&, Position&)> probe;
    };
    uint64_t key = keyAt(50, SMALL_TABLE, 0x09, 8);
    const ReviveCase cases[] = {
        {"proof", provedNode(key), [](PositionTable& t, Position& p) { return t.probeProven(p); }},
        {"disproof", disprovedNode(key), [](PositionTable& t, Position& p) { return t.probeFinal(p, 9); }},
        {"bounded", boundedNode(key), [](PositionTable& t, Position& p) { return t.probeNonProof(p); }},
        {"loop", loopNode(key, 4, 1), [](PositionTable& t, Position& p) { return t.probeLoop(p); }},
        {"open", openNode(key, 4), [](PositionTable& t, Position& p) { return t.probeOpen(p); }},
    };
    for (ReviveCase c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(table.createSlots(SMALL_TABLE));
        // A second entry in use, so the counts before and after the revival (1, then 2) show only
        // the revived entry changing.
        table.store(openNode(keyAt(500, SMALL_TABLE, 0x09, 9), 4), 0);  // something else in use
        TableEntry* e = table.store(c.stored, 5);
        ASSERT_NE(e, nullptr);
        // Marking it free by hand and recounting leaves only the other entry counted.
        e->flags |= TableEntry::FREE;
        table.recount();
        ASSERT_EQ(table.usedCount, 1u);
        EXPECT_EQ(c.probe(table, c.stored), e);
        EXPECT_FALSE(e->isFree());
        EXPECT_TRUE(e->isReferenced());
        EXPECT_EQ(table.usedCount, 2u);
        EXPECT_EQ(countUsed(table), 2u);
    }
}

// A fresh table reads its never-written pages as empty without looking at them; entries a checkpoint
// restore copies into it must be found all the same, with nothing but the restore's own call.
TEST(TableRestore, EntriesReadBackIntoAFreshTableAreFound) {
    PositionTable saved, restored;
    ASSERT_TRUE(saved.createSlots(SMALL_TABLE));
    ASSERT_TRUE(restored.createSlots(SMALL_TABLE));
    const uint64_t key = keyAt(300, SMALL_TABLE, 0x11, 4);
    ASSERT_NE(saved.store(provedNode(key), 7), nullptr);
    // A raw copy of the slots, as a checkpoint load brings them in. Nothing in the restored table
    // knows yet that these slots are in use.
    std::copy(saved.entries.get(), saved.entries.get() + SMALL_TABLE, restored.entries.get());
    // The walk limit is not held in the entries, so it has to be carried over with the image.
    restored.provenProbeMax = saved.provenProbeMax;
    // After a raw copy this call is required: without it the fresh table would read its slots as
    // never written.
    restored.restoredEntries();
    const TableEntry* found = restored.probeProven(provedNode(key));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->depth, 7);
}

// A table restored from a checkpoint (its entries copied in from outside) finds its loop entries
// again, as the table that stored them did.
TEST(TableRestore, LoopEntriesReadBackAreFoundAgain) {
    PositionTable saved, restored;
    ASSERT_TRUE(saved.createSlots(SMALL_TABLE));
    ASSERT_TRUE(restored.createSlots(SMALL_TABLE));
    Position loop = loopNode(keyAt(70, SMALL_TABLE, 0x05, 3), 6, 2);
    ASSERT_NE(saved.store(loop, 5), nullptr);
    ASSERT_NE(saved.probeLoop(loop), nullptr);
    std::copy(saved.entries.get(), saved.entries.get() + SMALL_TABLE, restored.entries.get());
    restored.nonProofProbeMax = saved.nonProofProbeMax;
    restored.openProbeMax = saved.openProbeMax;
    restored.provenProbeMax = saved.provenProbeMax;
    // `recount` before `restoredEntries`, and all three walk limits are carried over, since the
    // loop probe uses `nonProofProbeMax`.
    restored.recount();
    restored.restoredEntries();
    const TableEntry* found = restored.probeLoop(loop);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->loopPly, 2);
}

// Keys whose stored bits are all zero cannot be told from an empty slot. A store of them returns
// nullptr and counts nothing: the root's path key 0, and 0xffff, whose set bits the entry does not
// keep.
TEST_F(TableTest, KeysWithoutStoredBitsAreNeverStoredNorFound) {
    // The root's path key is 0: its loop entry would read as an empty slot.
    Position root = loopNode(0, 0, 0);
    EXPECT_EQ(table.store(root, 0), nullptr);
    EXPECT_EQ(table.store(provedNode(0xffff), 3), nullptr);
    EXPECT_EQ(table.usedCount, 0u);
    // A tombstone at the start slot of key 0 must not be taken for its entry.
    table.entries[0] = TOMBSTONE;
    table.entries[0].flags |= TableEntry::LOOP;
    table.nonProofProbeMax = 5;
    EXPECT_EQ(table.probeLoop(root), nullptr);
    EXPECT_EQ(table.usedCount, 0u);
}

// --- generations ---

TEST(TableGenerations, AdvanceEveryPeriodAndWrapAfterFifteen) {
    PositionTable t;
    ASSERT_TRUE(t.createSlots(150));  // a generation lasts 10 ticks
    ASSERT_EQ(t.generationPeriod, 10u);
    uint64_t key = keyAt(0, 150, 0x01, 1);
    TableEntry* e = t.store(openNode(key, 1), 0);  // tick 1
    int advances = 0;
    // Odd ticks store and even ticks probe, starting after the first store's tick, so both kinds
    // of hit advance the count.
    for (int tick = 2; tick <= 150; ++tick) {
        int before = t.generation;
        Position p = openNode(key, 1);
        ASSERT_EQ(tick % 2 == 0 ? t.probeOpen(p) : t.store(p, 0), e);
        // The hit stamps the entry with the generation in force before the tick, even on the tick
        // that advances it.
        EXPECT_EQ(e->generation(), before);
        if (tick % 10 == 0) {
            ++advances;
            EXPECT_EQ(t.previousGeneration, before);
            // After `advances` periods the generation is `advances`+1, wrapping from 15 back to 1.
            // After 14 it is 15, and after the 15th it is 1 again, with 15 as the previous
            // generation.
            EXPECT_EQ(t.generation, advances % 15 + 1);
        } else {
            EXPECT_EQ(t.generation, before);
        }
    }
    EXPECT_EQ(advances, 15);
    EXPECT_EQ(t.generation, 1);
    EXPECT_EQ(t.previousGeneration, 15);
}

// --- purges ---

struct PurgeCase {
    const char* name;
    TableEntry entry;
    bool purged;
};

// With a depth bound of 9 and a ply bound of 4, the cases remove open and loop entries at plies
// below 4, proofs longer than 9, bounded entries deeper than 9, and every disproof. Protected
// entries and entries already free are left untouched.
TEST_F(TableTest, PurgeOutsideWindow) {
    table.finalDepthBound = 9;
    table.openPlyBound = 4;
    const PurgeCase cases[] = {
        {"open below the ply bound", other(0, 2, 2, 3, 0, 1), true},
        {"open at the ply bound", other(0, 2, 2, 4, 0, 1), false},
        {"loop below the ply bound", other(0, CAP, 0, 3, 0, 1, TableEntry::LOOP), true},
        {"loop at the ply bound", other(0, CAP, 0, 4, 0, 1, TableEntry::LOOP), false},
        {"proof longer than the bound", other(0, 0, INF, 10, 0, 1), true},
        {"proof at the bound", other(0, 0, INF, 9, 0, 1), false},
        {"disproof", other(0, INF, 0, NO_PLY, 0, 1), true},
        {"bounded deeper than the bound", other(0, CAP, 0, 12, 0, 1), true},
        {"bounded within the bound", other(0, CAP, 0, 2, 0, 1), false},
        {"protected proof", other(0, 0, INF, 10, 0, 1, TableEntry::PROTECTED), false},
        {"free proof", other(0, 0, INF, 10, 0, 1, TableEntry::FREE), false},
    };
    for (const PurgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same slot is reused for each case: a purged case leaves a tombstone there, which the
        // next case overwrites before its `recount`.
        table.entries[7] = c.entry;
        table.recount();
        uint64_t used = table.usedCount;
        table.purgeOutsideWindow();
        if (c.purged) {
            EXPECT_EQ(table.entries[7].isEmpty(), true);
            // A purged slot becomes a tombstone of exactly these values: flags `FREE` alone, no
            // loop ply and pn 0. It leaves the used count.
            EXPECT_EQ(table.entries[7].flags, TableEntry::FREE);
            EXPECT_EQ(table.entries[7].loopPly, NO_PLY);
            EXPECT_EQ(table.entries[7].pn, 0u);
            EXPECT_EQ(table.usedCount, used - 1);
        } else {
            EXPECT_EQ(std::memcmp(&table.entries[7], &c.entry, sizeof(TableEntry)), 0);
            EXPECT_EQ(table.usedCount, used);
        }
    }
}

TEST_F(TableTest, PurgeLoopEntriesAndNonProofs) {
    // The loop entry is also protected, to show that `purgeLoopEntries` removes loop entries all
    // the same.
    const TableEntry loop = other(1, CAP, 0, 3, 0, 1, TableEntry::LOOP | TableEntry::PROTECTED);
    const TableEntry proof = other(2, 0, INF, 3, 0, 1);
    const TableEntry bounded = other(3, CAP, 0, 3, 0, 1);
    const TableEntry open = other(4, 2, 2, 3, 0, 1);
    const TableEntry protectedOpen = other(5, 2, 2, 3, 0, 1, TableEntry::PROTECTED);
    const TableEntry freeBounded = other(6, CAP, 0, 3, 0, 1, TableEntry::FREE);
    const TableEntry all[] = {loop, proof, bounded, open, protectedOpen, freeBounded};
    for (size_t i = 0; i < std::size(all); ++i) table.entries[i] = all[i];
    table.recount();
    // Five of the six entries count as used: the free bounded entry is not counted.
    ASSERT_EQ(table.usedCount, 5u);

    table.purgeLoopEntries();
    EXPECT_TRUE(table.entries[0].isEmpty());
    EXPECT_EQ(table.usedCount, 4u);
    for (size_t i = 1; i < std::size(all); ++i)
        EXPECT_EQ(std::memcmp(&table.entries[i], &all[i], sizeof(TableEntry)), 0);

    // Removes bounded and open entries. Proofs and protected entries stay, and the free entry is
    // left byte for byte as it was.
    table.purgeNonProofs();
    EXPECT_FALSE(table.entries[1].isEmpty());  // proof
    EXPECT_TRUE(table.entries[2].isEmpty());   // bounded
    EXPECT_TRUE(table.entries[3].isEmpty());   // open
    EXPECT_FALSE(table.entries[4].isEmpty());  // protected
    EXPECT_FALSE(table.entries[5].isEmpty());  // already free: left as it is
    EXPECT_EQ(table.usedCount, 2u);
    EXPECT_EQ(table.usedCount, countUsed(table));
}

// Before a search to another depth only what holds at any depth stays: proofs and clean disproofs.
TEST_F(TableTest, PurgeUnsettledKeepsProofsAndDisproofs) {
    const TableEntry proof = other(1, 0, INF, 3, 0, 1);
    // A disproof with depth 0 rather than `NO_PLY`, still kept by `purgeUnsettled`.
    const TableEntry disproof = other(2, INF, 0, 0, 0, 1);
    const TableEntry bounded = other(3, CAP, 0, 3, 0, 1);
    const TableEntry open = other(4, 2, 2, 3, 0, 1);
    const TableEntry loop = other(5, CAP, 0, 0, 0, 1, TableEntry::LOOP);
    const TableEntry protectedOpen = other(6, 2, 2, 3, 0, 1, TableEntry::PROTECTED);
    const TableEntry all[] = {proof, disproof, bounded, open, loop, protectedOpen};
    for (size_t i = 0; i < std::size(all); ++i) table.entries[i] = all[i];
    table.recount();

    // Keeps proofs, disproofs and protected entries, and removes bounded, open and loop entries.
    // That leaves three used.
    table.purgeUnsettled();
    const bool kept[] = {true, true, false, false, false, true};
    for (size_t i = 0; i < std::size(all); ++i) {
        SCOPED_TRACE(i);
        if (kept[i])
            EXPECT_EQ(std::memcmp(&table.entries[i], &all[i], sizeof(TableEntry)), 0);
        else
            EXPECT_TRUE(table.entries[i].isEmpty());
    }
    EXPECT_EQ(table.usedCount, 3u);
    EXPECT_EQ(table.usedCount, countUsed(table));
}

TEST_F(TableTest, UsageIsAPercentageOfTheSlots) {
    for (int i = 0; i < 10; ++i) table.entries[i] = other(i, 2, 2, 1, 0, 1);
    table.recount();
    // `usage` is a percentage of `tableSize`: 10 used of 1009 slots gives 1000/1009.
    EXPECT_DOUBLE_EQ(table.usage(), 1000.0 / SMALL_TABLE);
}

// A large table that a search fills towards its next step asks the system for that step's memory on a
// thread of its own; the entries stored while that runs are all found afterwards, and giving the table
// back stops it. A small table never starts it.
TEST(TableFilling, EntriesStoredWhileTheMemoryIsFilledStayFound) {
    PositionTable small;
    ASSERT_TRUE(small.createSlots(SMALL_TABLE));
    // Filling a small table halfway never starts the background memory filling.
    for (uint64_t i = 1; i <= SMALL_TABLE / 2; ++i) small.store(provedNode(i * 0x9e3779b97f4a7c15ULL), 3);
    EXPECT_FALSE(small.fillingStarted());

    PositionTable t;
    ASSERT_TRUE(t.createSlots(16 * TABLE_SLOTS_PER_BLOCK - 1));  // 320 MB
    std::vector<uint64_t> keys;
    uint64_t key = 0x2545f4914f6cdd1dULL;
    // Stores random proofs until the filling starts. The 3000000 cap keeps the loop finite if it
    // never does.
    while (!t.fillingStarted() && keys.size() < 3000000) {
        key = key * 6364136223846793005ULL + 1442695040888963407ULL;
        ASSERT_NE(t.store(provedNode(key), static_cast<int16_t>(keys.size() % 50)), nullptr);
        keys.push_back(key);
    }
    ASSERT_TRUE(t.fillingStarted());
    // 100000 more stores are made while the filling may still be running, to show that entries
    // stored during it are kept.
    for (int i = 0; i < 100000; ++i) {
        key = key * 6364136223846793005ULL + 1442695040888963407ULL;
        ASSERT_NE(t.store(provedNode(key), static_cast<int16_t>(keys.size() % 50)), nullptr);
        keys.push_back(key);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        const TableEntry* e = t.probeProven(provedNode(keys[i]));
        ASSERT_NE(e, nullptr) << i;
        // Depths cycle through 0..49 by store order, so each entry found can be matched to the
        // store that made it.
        ASSERT_EQ(e->depth, static_cast<int16_t>(i % 50)) << i;
    }
    // Every store took a slot of its own: nothing stored was displaced by a later store.
    EXPECT_EQ(t.recount(), keys.size());
    // `release` gives the memory back and stops the filling, which `fillingStarted` then reports
    // as off.
    t.release();
    EXPECT_FALSE(t.fillingStarted());
}

// A large table keeps a bit for every slot it has used, and a lookup whose first slot has no bit is
// answered without reading the slot. A table restored from an image, or cleared, must know its used
// slots again, or it would lose what it holds.
TEST(TableUsedSlots, ARestoredOrClearedLargeTableFindsWhatItHolds) {
    const uint64_t slots = 16 * TABLE_SLOTS_PER_BLOCK - 1;  // 320 MB, large enough to keep the bits
    PositionTable t;
    ASSERT_TRUE(t.createSlots(slots));
    std::vector<uint64_t> keys;
    uint64_t key = 0x9e3779b97f4a7c15ULL;
    auto next = [&key] { return key = key * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 50000; ++i) {
        ASSERT_NE(t.store(provedNode(next()), static_cast<int16_t>(i % 50)), nullptr);
        keys.push_back(key);
    }

    PositionTable restored;
    ASSERT_TRUE(restored.createSlots(slots));
    // The image is taken only after the entries are spread over every slot, so a table of the full
    // size reads them where they are.
    t.spreadOverAllSlots();  // a checkpoint's image is of the whole table
    std::copy(t.entries.get(), t.entries.get() + slots, restored.entries.get());
    // Rebuilds the used-slot bits from the copied slots. Without it a lookup whose first slot has
    // no bit would answer without reading the slot and miss the entry.
    restored.restoredEntries();
    restored.provenProbeMax = t.provenProbeMax;  // kept beside the image, as a checkpoint does
    for (size_t i = 0; i < keys.size(); ++i) {
        const TableEntry* e = restored.probeProven(provedNode(keys[i]));
        ASSERT_NE(e, nullptr) << i;
        ASSERT_EQ(e->depth, static_cast<int16_t>(i % 50)) << i;
    }

    // After `clear` nothing is found, and entries stored afterwards are found again. The bits must
    // be cleared and then set anew by the stores.
    t.clear();
    for (uint64_t k : keys) ASSERT_EQ(t.probeProven(provedNode(k)), nullptr);
    for (size_t i = 0; i < 1000; ++i) ASSERT_NE(t.store(provedNode(keys[i]), 7), nullptr);
    for (size_t i = 0; i < 1000; ++i) {
        const TableEntry* e = t.probeProven(provedNode(keys[i]));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->depth, 7);
    }
}

// A large table places its entries over a part of its block first and spreads them over twice as
// much when they fill half of it, and over all of it before a checkpoint's image is taken. Whatever
// it held before, of every kind, it holds after each move: found by the same probes, with the same
// numbers, depths and flags, and known to the purges.
TEST(TableGrowth, EveryEntryIsFoundAfterTheTableGrowsAndAfterItsImageIsRestored) {
    const uint64_t slots = 16 * TABLE_SLOTS_PER_BLOCK - 1;  // 320 MB: large enough to grow
    PositionTable t;
    ASSERT_TRUE(t.createSlots(slots));
    // A large table starts by placing entries over only part of its slots.
    const uint64_t first = t.placedSlots();
    ASSERT_LT(first, slots);

    enum Kind { PROVED, DISPROVED, BOUNDED, OPEN, LOOP };
    struct Stored {
        uint64_t key;
        Kind kind;
        int16_t value;
    };
    std::vector<Stored> stored;
    uint64_t key = 0x0123456789abcdefULL;
    auto next = [&key] { return key = key * 6364136223846793005ULL + 1442695040888963407ULL; };
    auto nodeOf = [](const Stored& s) {
        switch (s.kind) {
            case PROVED:
                return provedNode(s.key);
            case DISPROVED:
                return disprovedNode(s.key);
            case BOUNDED:
                return boundedNode(s.key);
            case OPEN:
                return openNode(s.key, s.value, 1, 3 + s.value, 5);
            case LOOP:
                return loopNode(s.key, s.value, static_cast<int16_t>(s.value / 2));
        }
        return Position{};
    };
    // Stores until the placed part grows, which happens once when the entries fill half of it,
    // doubling it.
    while (t.placedSlots() == first) {
        // Kinds cycle through the five with the count of stores made, and values run from 1 to 40,
        // serving as depth or ply.
        const Stored s{next(), static_cast<Kind>(stored.size() % 5),
                       static_cast<int16_t>(1 + stored.size() % 40)};
        ASSERT_NE(t.store(nodeOf(s), s.value), nullptr);
        // Every thousandth store always falls on `PROVED`, since 1000 is a multiple of 5.
        // `findsAll` expects exactly those proofs to be protected.
        if (stored.size() % 1000 == 0 && s.kind == PROVED) t.protectProof(nodeOf(s), 0);
        stored.push_back(s);
    }
    ASSERT_EQ(t.placedSlots(), 2 * first);

    auto findsAll = [&](PositionTable& table) {
        for (size_t i = 0; i < stored.size(); ++i) {
            const Stored& s = stored[i];
            Position n = nodeOf(s);
            const TableEntry* e = nullptr;
            switch (s.kind) {
                case PROVED:
                    e = table.probeProven(n);
                    break;
                case DISPROVED:
                case BOUNDED:
                    e = table.probeNonProof(n);
                    break;
                case OPEN:
                    e = table.probeOpen(n);
                    break;
                case LOOP:
                    e = table.probeLoop(n);
                    break;
            }
            ASSERT_NE(e, nullptr) << i;
            switch (s.kind) {
                case PROVED:
                    ASSERT_EQ(e->depth, s.value) << i;
                    ASSERT_EQ(e->isProtected(), i % 1000 == 0) << i;
                    break;
                case DISPROVED:
                    ASSERT_TRUE(e->isDisproved()) << i;
                    break;
                case BOUNDED:
                    ASSERT_EQ(e->depth, s.value) << i;
                    break;
                case OPEN:
                    ASSERT_EQ(e->pn, uint32_t(3 + s.value)) << i;
                    break;
                case LOOP:
                    ASSERT_EQ(e->loopPly, s.value / 2) << i;
                    break;
            }
        }
        // The used count must equal the number of stores: growing neither drops nor duplicates an
        // entry.
        EXPECT_EQ(table.usedCount, stored.size());
    };
    findsAll(t);

    // A checkpoint's image: spread over every slot, copied into a fresh table and restored there.
    t.spreadOverAllSlots();
    ASSERT_EQ(t.placedSlots(), slots);
    findsAll(t);
    PositionTable restored;
    ASSERT_TRUE(restored.createSlots(slots));
    std::copy(t.entries.get(), t.entries.get() + slots, restored.entries.get());
    restored.restoredEntries();
    restored.openProbeMax = t.openProbeMax;  // kept beside the image, as a checkpoint does
    restored.provenProbeMax = t.provenProbeMax;
    restored.nonProofProbeMax = t.nonProofProbeMax;
    // The used count is carried over with the image instead of recounted, like the walk limits.
    restored.usedCount = t.usedCount;
    findsAll(restored);

    // The purges still see every entry that moved: loop entries, and the proofs beyond a depth bound
    // that are not protected.
    t.purgeLoopEntries();
    t.finalDepthBound = 20;
    t.purgeOutsideWindow();
    for (size_t i = 0; i < stored.size(); ++i) {
        const Stored& s = stored[i];
        if (s.kind == LOOP) {
            ASSERT_EQ(t.probeLoop(nodeOf(s)), nullptr) << i;
        } else if (s.kind == PROVED) {
            ASSERT_EQ(t.probeProven(nodeOf(s)) != nullptr, s.value <= 20 || i % 1000 == 0) << i;
        }
    }
    const uint64_t left = t.usedCount;
    // The used count kept through the purges must agree with a fresh count of the slots.
    EXPECT_EQ(t.recount(), left);
}

}  // namespace
}  // namespace nagare
