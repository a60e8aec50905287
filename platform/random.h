#pragma once
// Seedable source of normally distributed numbers for the noise of simulated
// spectra. The engine is the standard library's 64-bit Mersenne twister, so a
// run with the same seed gives the same numbers.

#include <cstdint>
#include <random>

namespace tavo {

class RandomNumbers {
public:
    // Seed of a generator made without one; any fixed value keeps runs repeatable.
    static constexpr uint64_t default_seed = 5489;

    explicit RandomNumbers(uint64_t seed = default_seed);

    // Restarts the sequence: after seed(x) the numbers are those of RandomNumbers(x).
    void seed(uint64_t value);
    // A normal random number with the given mean and standard deviation; one
    // draw per call whatever sigma is, sigma 0 gives mean, a negative sigma
    // the same distribution as its magnitude.
    double normal(double mean, double sigma);

private:
    std::mt19937_64 engine_;
    std::normal_distribution<double> unit_{0.0, 1.0};
};

}  // namespace tavo
