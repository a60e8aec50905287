#pragma once
// Rounding of doubles to whole numbers with an exact half going to the even
// neighbour, as every conversion to pixels, counts and resolution steps needs.

#include <cmath>

namespace tavo {

// x rounded to the nearest whole number, an exact half to the even one
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2); NaN and infinities are returned as they are.
inline double round_half_even(double x) {
    const double away = std::round(x);  // halves away from zero
    if (std::fabs(x - std::trunc(x)) != 0.5) return away;
    // x / 2 is exact, and its rounding picks the even multiple of 2 nearest x.
    return 2.0 * std::round(x / 2.0);
}

}  // namespace tavo
