/*
 * Checks the normal random numbers: equal seeds repeat the sequence, seeding again restarts it,
 * and mean and spread match the request.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavo {
namespace {

// Advances the generator passed in, so successive calls continue its sequence.
std::vector<double> draws(RandomNumbers& r, int n, double mean, double sigma) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(r.normal(mean, sigma));
    return v;
}

TEST(RandomNumbers, SameSeedSameSequence) {
    RandomNumbers a(2024), b(2024), c(2025);
    const auto va = draws(a, 101, 0, 1);
    EXPECT_EQ(va, draws(b, 101, 0, 1));
    EXPECT_NE(va, draws(c, 101, 0, 1));
    RandomNumbers d, e(RandomNumbers::default_seed);
    EXPECT_EQ(draws(d, 5, 0, 1), draws(e, 5, 0, 1));
}

TEST(RandomNumbers, ReseedingRestartsTheSequence) {
    RandomNumbers fresh(77);
    const auto expected = draws(fresh, 10, 3, 2);
    RandomNumbers used(1);
    draws(used, 3, 0, 1);  // an odd count leaves a cached number behind
    used.seed(77);
    EXPECT_EQ(draws(used, 10, 3, 2), expected);
}

TEST(RandomNumbers, MeanAndStandardDeviation) {
    const int n = 20000;
    // A negative sigma must spread the numbers like its absolute value.
    for (double sigma : {0.0001, 2.5, -2.5}) {
        RandomNumbers r(9);
        const auto v = draws(r, n, 10, sigma);
        double sum = 0, sum2 = 0;
        for (double x : v) sum += x;
        const double mean = sum / n;
        for (double x : v) sum2 += (x - mean) * (x - mean);
        const double sd = std::sqrt(sum2 / (n - 1));
        // Allows five standard errors of the mean: for sigma 2.5 that is 5 * 2.5 / sqrt(20000),
        // about 0.088.
        EXPECT_NEAR(mean, 10, 5 * std::fabs(sigma) / std::sqrt(n)) << sigma;
        // The standard error here is about sigma / sqrt(2n), or 0.5 per cent, so 3 per cent leaves
        // ample room.
        EXPECT_NEAR(sd, std::fabs(sigma), 0.03 * std::fabs(sigma)) << sigma;
    }
}

TEST(RandomNumbers, ZeroSigmaGivesTheMeanAndStillDraws) {
    RandomNumbers a(5), b(5);
    EXPECT_EQ(a.normal(0.25, 0), 0.25);
    b.normal(0.25, 1);
    // Both consumed one draw, so they continue alike.
    EXPECT_EQ(a.normal(0, 1), b.normal(0, 1));
}

}  // namespace
}  // namespace tavo
