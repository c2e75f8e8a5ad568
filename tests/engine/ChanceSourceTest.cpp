// The process's random generator: its recurrence, its draws and its clock reseeding.
#include "ChanceSource.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The recurrence written out independently, in wide arithmetic reduced by hand.
std::uint32_t stepped(std::uint32_t seed) {
    // Multiplies in 64 bits so the product cannot wrap before the explicit reduction modulo 2^32.
    // For seed 0 the result is 1, the seed FreshSeedIsZero expects after its single draw.
    return static_cast<std::uint32_t>((std::uint64_t{seed} * 134775813ULL + 1ULL) % 4294967296ULL);
}
// Maps a stepped seed into [0, n) by keeping the top 32 bits of the 64-bit product. For example,
// newSeed 2^31 with n 4 gives 2^33 / 2^32 = 2, and n 0 always gives 0.
std::uint32_t drawn(std::uint32_t newSeed, std::uint32_t n) {
    return static_cast<std::uint32_t>((std::uint64_t{newSeed} * n) / 4294967296ULL);
}

// The clock returns the same millisecond value on every read, so each reseed yields a seed the
// test knows in advance.
zelv::Clock fixedClock(std::uint32_t ms) {
    return [ms] { return ms; };
}

// A fresh source starts at seed 0 without reading the clock. The first draw steps the seed to 1,
// and (1 * 4) >> 32 is 0.
TEST(ChanceSource, FreshSeedIsZeroAndFirstDrawOfFourIsZero) {
    zelv::ChanceSource chance(fixedClock(12345));
    EXPECT_EQ(chance.seed(), 0u);
    EXPECT_EQ(chance.draw(4), 0u);
    EXPECT_EQ(chance.seed(), 1u);
}

TEST(ChanceSource, SequenceFollowsTheRecurrence) {
    // The starts include 0 and 86'399'999, the largest millisecond of a day.
    for (std::uint32_t start : {0u, 1u, 43'200'000u, 86'399'999u}) {
        zelv::ChanceSource chance(fixedClock(start));
        chance.reseed();
        ASSERT_EQ(chance.seed(), start);
        std::uint32_t seed = start;
        // The bounds include 1, which must always give 0, and 0xFFFFFFFF, whose product nearly
        // fills 64 bits. They also include 0, where no range holds.
        for (std::uint32_t n : {4u, 2u, 3u, 7u, 100u, 1u, 0xFFFFFFFFu, 10u}) {
            seed = stepped(seed);
            const std::uint32_t value = chance.draw(n);
            EXPECT_EQ(value, drawn(seed, n)) << "start " << start << ", n " << n;
            EXPECT_EQ(chance.seed(), seed);
            // A bound of 0 has no range to lie under, so only the equality above is checked for
            // it.
            if (n > 0) {
                EXPECT_LT(value, n);
            }
        }
    }
}

// (seed * 2) >> 32 equals seed >> 31, and (seed * 4) >> 32 equals seed >> 30. Two sources on the
// same clock therefore show the draw's top bits.
TEST(ChanceSource, DrawOfTwoIsTheTopBitAndDrawOfFourTheTopTwo) {
    zelv::ChanceSource twos(fixedClock(0));
    zelv::ChanceSource fours(fixedClock(0));
    int ones = 0;
    std::uint32_t seed = 0;
    for (int i = 0; i < 64; ++i) {
        seed = stepped(seed);
        const std::uint32_t bit = twos.draw(2);
        EXPECT_EQ(bit, seed >> 31);
        EXPECT_EQ(fours.draw(4), seed >> 30);
        ones += static_cast<int>(bit);
    }
    // Both faces come up: a coin stuck on one side would pass the checks above only by luck.
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 64);
}

TEST(ChanceSource, ReseedTakesTheClockAtEachCall) {
    std::uint32_t now = 1000;
    // The clock reads `now` by reference, so changing it between reseeds changes the seed the next
    // reseed takes.
    zelv::ChanceSource chance([&now] { return now; });
    chance.draw(2);
    chance.reseed();
    EXPECT_EQ(chance.seed(), 1000u);
    now = 86'399'999;
    chance.reseed();
    EXPECT_EQ(chance.seed(), 86'399'999u);
    // The draw steps from the clock value just taken, not from any seed the source held earlier.
    EXPECT_EQ(chance.draw(2), drawn(stepped(86'399'999u), 2));
}

TEST(ChanceSource, ClockIsNotReadByDraws) {
    int reads = 0;
    // Every read of this clock is counted, which shows that draws never consult it and each reseed
    // reads it exactly once.
    zelv::ChanceSource chance([&reads] {
        ++reads;
        return 7u;
    });
    chance.draw(2);
    chance.draw(4);
    EXPECT_EQ(reads, 0);
    chance.reseed();
    EXPECT_EQ(reads, 1);
}

TEST(SystemClock, IsTheUtcTimeOfDayInMilliseconds) {
    using namespace std::chrono;
    constexpr std::int64_t kDay = 86'400'000;
    const auto sinceEpoch =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::uint32_t engine = zelv::systemClock();
    EXPECT_LT(engine, static_cast<std::uint32_t>(kDay));
    const std::int64_t expected = sinceEpoch % kDay;
    // Compared around the clock face, so a run across midnight does not fail.
    std::int64_t gap = std::llabs(static_cast<std::int64_t>(engine) - expected);
    // Folds the distance around the day. For engine 100 and expected 86'399'900, the raw gap is
    // 86'399'800, and kDay minus that is 200.
    gap = std::min(gap, kDay - gap);
    EXPECT_LE(gap, 2000) << "engine " << engine << ", chrono " << expected;
}

TEST(SystemClock, IsTheDefaultClock) {
    using namespace std::chrono;
    zelv::ChanceSource chance;
    const auto before =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 86'400'000;
    chance.reseed();
    std::int64_t gap = std::llabs(static_cast<std::int64_t>(chance.seed()) - before);
    gap = std::min<std::int64_t>(gap, 86'400'000 - gap);
    EXPECT_LE(gap, 2000);
}

} // namespace
