#include "DataRed/PkListClone/UniformRandom.h"

#include <gtest/gtest.h>
#include <vector>

namespace PKFIT::testing {
namespace {

// The first draws of the published subtractive generator (ran3) from seed 1 (seed cell -1),
// worked out once with a separate program.
constexpr double Seed1Draws[] = {0.298227348, 0.715119168, 0.033021107, 0.874393600, 0.534194424,
                                 0.631586247, 0.891029795, 0.257547683, 0.931635120, 0.277246342};

TEST(PkfitUniformRandomTest, FirstDrawsFromSeedOneMatchThePublishedGenerator) {
    int32_t seed = -1;
    for (double expected : Seed1Draws)
        EXPECT_DOUBLE_EQ(UniformRandom(seed), expected);
    EXPECT_EQ(seed, 1) << "building the table sets the seed cell to 1";
}

TEST(PkfitUniformRandomTest, ProcessSeedCellStartsTheSeedOneSequenceAfterReset) {
    ResetRandomGenerator();
    EXPECT_EQ(RandomSeed(), -1);
    EXPECT_DOUBLE_EQ(UniformRandom(RandomSeed()), Seed1Draws[0]);
    EXPECT_EQ(RandomSeed(), 1);
    EXPECT_DOUBLE_EQ(UniformRandom(RandomSeed()), Seed1Draws[1]);
    ResetRandomGenerator();
}

TEST(PkfitUniformRandomTest, ResetReplaysTheSequence) {
    ResetRandomGenerator();
    std::vector<double> first;
    for (int i = 0; i < 200; ++i)
        first.push_back(UniformRandom(RandomSeed()));
    ResetRandomGenerator();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(UniformRandom(RandomSeed()), first[static_cast<size_t>(i)]) << "draw " << i;
    ResetRandomGenerator();
}

TEST(PkfitUniformRandomTest, SequenceContinuesWithoutReseeding) {
    ResetRandomGenerator();
    for (int i = 0; i < 5; ++i)
        UniformRandom(RandomSeed());
    EXPECT_DOUBLE_EQ(UniformRandom(RandomSeed()), Seed1Draws[5]);
    ResetRandomGenerator();
}

TEST(PkfitUniformRandomTest, DrawsLieInTheHalfOpenUnitInterval) {
    int32_t seed = -1;
    double lowest = 1.0;
    double highest = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double u = UniformRandom(seed);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
    }
    EXPECT_LT(lowest, 1e-4);
    EXPECT_GT(highest, 1.0 - 1e-4);
    ResetRandomGenerator();
}

TEST(PkfitUniformRandomTest, OtherNegativeSeedRebuildsADifferentTable) {
    int32_t seed = -7;
    const double a = UniformRandom(seed);
    int32_t one = -1;
    EXPECT_NE(a, UniformRandom(one));
    ResetRandomGenerator();
}

} // namespace
} // namespace PKFIT::testing
