/*
 * Tests RingBuffer, a fixed-capacity buffer that keeps only the newest appended elements and shows
 * them oldest first. The helpers fill rings and read them back through iterators and through the
 * two segments. The tests compare each view, suffix, removeAll, equality, copies, a copy read on
 * another thread and moves against the same expected order. A death test covers invalid capacities
 * and indexes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "Core/Samples/RingBuffer.h"

namespace varnel {
namespace ring_buffer_tests {

std::vector<int> elements(const RingBuffer<int>& ring) { return {ring.begin(), ring.end()}; }

// segments returns the part up to the wrap and the part after it. Joining the two has to give the
// same order as plain iteration.
std::vector<int> bySegments(const RingBuffer<int>& ring) {
    const auto [first, second] = ring.segments();
    std::vector<int> all(first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

// Appends from through to in order. When the count exceeds the capacity, the head wraps and the
// oldest values are dropped.
RingBuffer<int> filled(std::int64_t capacity, int from, int to) {
    RingBuffer<int> ring(capacity);
    for (int v = from; v <= to; ++v)
        ring.append(v);
    return ring;
}

TEST(RingBufferTests, KeepsTheNewestElementsOldestFirstInEveryView) {
    struct Case {
        std::int64_t capacity;
        int appends;
    };
    const Case cases[] = {{1, 0}, {1, 1}, {1, 5}, {3, 2},   {3, 3},
                          {3, 4}, {3, 5}, {3, 7}, {60, 59}, {60, 121}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << ", appends " << c.appends);
        const RingBuffer<int> ring = filled(c.capacity, 1, c.appends);
        const int kept = std::min<int>(c.appends, static_cast<int>(c.capacity));
        std::vector<int> expected;
        for (int v = c.appends - kept + 1; v <= c.appends; ++v)
            expected.push_back(v);

        EXPECT_EQ(ring.capacity(), c.capacity);
        EXPECT_EQ(ring.count(), kept);
        EXPECT_EQ(ring.totalAppended(), c.appends);
        EXPECT_EQ(elements(ring), expected);
        EXPECT_EQ(bySegments(ring), expected);
        std::vector<int> indexed;
        for (std::int64_t i = 0; i < ring.count(); ++i)
            indexed.push_back(ring[i]);
        EXPECT_EQ(indexed, expected);
        EXPECT_EQ(ring.newest(), expected.empty() ? std::nullopt : std::optional<int>(expected.back()));
        EXPECT_EQ(ring.end() - ring.begin(), kept);
    }
}

TEST(RingBufferTests, SuffixClampsItsLength) {
    const RingBuffer<int> ring = filled(3, 1, 5);
    struct Case {
        std::int64_t n;
        std::vector<int> expected;
    };
    // Lengths longer than the count give everything, and lengths of zero or less give nothing.
    // INT64_MIN included, so negative lengths never index the ring.
    const Case cases[] = {{2, {4, 5}}, {3, {3, 4, 5}}, {10, {3, 4, 5}}, {0, {}}, {-1, {}}, {INT64_MIN, {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ring.suffix(c.n), c.expected) << c.n;
    }
    EXPECT_TRUE(RingBuffer<int>(4).suffix(2).empty());
}

TEST(RingBufferTests, RemoveAllEmptiesAndTheRingFillsAgainFromTheStart) {
    RingBuffer<int> ring = filled(3, 1, 5);
    ring.removeAll();
    EXPECT_EQ(ring.count(), 0);
    // removeAll resets totalAppended as well as the count, but keeps the capacity.
    EXPECT_EQ(ring.totalAppended(), 0);
    EXPECT_EQ(ring.capacity(), 3);
    EXPECT_EQ(ring.newest(), std::nullopt);
    EXPECT_TRUE(elements(ring).empty());
    for (int v : {6, 7, 8, 9})
        ring.append(v);
    EXPECT_EQ(elements(ring), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(bySegments(ring), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(ring.totalAppended(), 4);
}

TEST(RingBufferTests, EqualityIsCapacityAndLogicalOrderOnly) {
    // Same elements 3, 4, 5 reached with different heads and append totals.
    EXPECT_EQ(filled(3, 1, 5), filled(3, 3, 5));
    EXPECT_EQ(filled(3, 0, 5), filled(3, 2, 5));
    EXPECT_NE(filled(4, 3, 5), filled(3, 3, 5));
    EXPECT_NE(RingBuffer<int>(4), RingBuffer<int>(3));
    EXPECT_EQ(RingBuffer<int>(3), RingBuffer<int>(3));
    EXPECT_NE(filled(3, 1, 4), filled(3, 1, 5));
    RingBuffer<int> reversed(3);
    for (int v : {5, 4, 3})
        reversed.append(v);
    // The same elements in another order are unequal.
    EXPECT_NE(reversed, filled(3, 3, 5));
}

TEST(RingBufferTests, CopiesAreIndependentValues) {
    RingBuffer<int> original = filled(3, 1, 4);  // 2, 3, 4 with a wrapped head
    const RingBuffer<int> copy = original;
    original.append(5);
    original.append(6);
    EXPECT_EQ(elements(copy), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(elements(original), (std::vector<int>{4, 5, 6}));

    RingBuffer<int> second = original;
    second.append(7);
    EXPECT_EQ(elements(original), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(elements(second), (std::vector<int>{5, 6, 7}));

    const RingBuffer<int> kept = original;
    original.removeAll();
    original.append(1);
    EXPECT_EQ(elements(kept), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(elements(original), (std::vector<int>{1}));

    RingBuffer<int> assigned(1);
    // Assignment takes the source's capacity, 3, in place of the target's 1.
    assigned = kept;
    assigned.append(8);
    EXPECT_EQ(assigned.capacity(), 3);
    EXPECT_EQ(elements(assigned), (std::vector<int>{5, 6, 8}));
    EXPECT_EQ(elements(kept), (std::vector<int>{4, 5, 6}));
}

// A copy taken on the owner's thread is read on another thread while the owner keeps appending
// (run under ThreadSanitizer to check the hand-over of the shared slots).
TEST(RingBufferTests, CopyReadOnAnotherThreadWhileTheOwnerAppends) {
    RingBuffer<std::int64_t> ring(60);
    std::int64_t next = 0;
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 37; ++i)
            ring.append(next++);
        // Each round starts from removeAll, so the snapshot holds 37 consecutive values ending at
        // newest.
        RingBuffer<std::int64_t> snapshot = ring;
        const std::int64_t newest = *snapshot.newest();
        const std::int64_t count = snapshot.count();
        std::int64_t readerSum = 0;
        // The reader owns the only other reference, and drops it on its own thread: the owner
        // then writes in place or into fresh slots depending on who is first.
        std::thread reader([&readerSum, copy = std::move(snapshot)] {
            readerSum = std::accumulate(copy.begin(), copy.end(), std::int64_t{0});
        });
        // These appends run while the reader may still hold the snapshot. If they reached the
        // copy, its sum would go wrong.
        for (int i = 0; i < 100; ++i)
            ring.append(-1);
        reader.join();
        // The sum of count consecutive integers ending at newest. In round 0, newest is 36 and
        // count is 37: 37 × 36 - 37 × 36 / 2 = 666, which is 0 + 1 + … + 36.
        EXPECT_EQ(readerSum, count * newest - count * (count - 1) / 2) << round;
        ring.removeAll();
    }
}

TEST(RingBufferTests, MovedFromRingIsEmptyAndUsable) {
    RingBuffer<int> source = filled(3, 1, 5);
    const RingBuffer<int> target = std::move(source);
    EXPECT_EQ(elements(target), (std::vector<int>{3, 4, 5}));
    // A moved-from ring is empty, keeps its capacity, and can be appended to and cleared again.
    EXPECT_EQ(source.count(), 0);  // NOLINT(bugprone-use-after-move): the state is specified
    EXPECT_EQ(source.newest(), std::nullopt);
    EXPECT_TRUE(bySegments(source).empty());
    source.append(9);
    source.removeAll();
    source.append(10);
    EXPECT_EQ(elements(source), (std::vector<int>{10}));
    EXPECT_EQ(source.capacity(), 3);
}

TEST(RingBufferDeathTests, ProgrammingErrorsStopTheProgram) {
    // The threadsafe style runs each death statement in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RingBuffer<int>(0), "");
    EXPECT_DEATH(RingBuffer<int>(-1), "");
    const RingBuffer<int> ring = filled(3, 1, 2);
    // A ring with 2 elements has valid indexes 0 and 1 only: both 2 and -1 stop the program.
    EXPECT_DEATH((void)ring[2], "");
    EXPECT_DEATH((void)ring[-1], "");
}

}  // namespace ring_buffer_tests
}  // namespace varnel
