#include "platform/random.h"

namespace tavo {

RandomNumbers::RandomNumbers(uint64_t seed) : engine_(seed) {}

void RandomNumbers::seed(uint64_t value) {
    engine_.seed(value);
    // The distribution keeps the second number of each pair it makes; drop it
    // so that the new sequence does not start with a number of the old one.
    unit_.reset();
}

double RandomNumbers::normal(double mean, double sigma) {
    // Scaling a standard normal number keeps sigma <= 0 away from the
    // distribution's precondition sigma > 0.
    return mean + sigma * unit_(engine_);
}

}  // namespace tavo
