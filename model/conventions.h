#pragma once
// Conventions shared by every routine of the forward model: the angle
// conversion, the refraction of an angle into the water, the divisor guard
// and the finishing of a computed spectrum.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

// On x86-64 a loop over the channels marked with this attribute is built
// twice, for AVX2 and for the baseline instruction set, and the loader picks
// the one the processor runs. Every lane performs the same correctly rounded
// operations in the same order (no fused multiply-add, see the build
// options), so both give the same numbers.
// ThreadSanitizer cannot run the loader's choice, which comes before its
// own start: its build takes the baseline only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define TAVO_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define TAVO_VECTOR_CLONES
#endif

namespace tavo {

inline constexpr double pi = 3.141592653589793;
// Magnitude below which a divisor or logarithm argument counts as zero.
inline constexpr double model_tiny = 1e-12;

// Degrees to radians, multiplied by pi first and then divided by 180.
inline double deg_to_rad(double deg) {
    return deg * pi / 180;
}

// A divisor d with |d| < 1e-12 becomes +1e-12 (the sign is not kept), so that
// divisions and logarithms stay finite.
inline double guard_divisor(double d) {
    return std::fabs(d) < model_tiny ? model_tiny : d;
}

// Cosine of the under-water angle arcsin(sin(theta) / n_W) of an above-water
// zenith angle theta in degrees (Snell's law).
inline double cos_below_surface(double angle_deg, double n_W) {
    return std::cos(std::asin(std::sin(deg_to_rad(angle_deg)) / n_W));
}

// Marks a spectrum as computed and gives it its caption. A model evaluation
// finishes some twenty spectra; the caption is assigned from a view, so the
// caption a spectrum already has is overwritten in place, not copied anew.
// Equal bit patterns (a number that is no number equals itself, 0 and -0
// differ): what a kept value's inputs must be for the value to be taken again.
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool same_bits(const std::vector<double>& a, const double* b, std::size_t n) {
    return a.size() == n && (n == 0 || std::memcmp(a.data(), b, n * sizeof(double)) == 0);
}

inline void finish_spectrum(Attr_spec& spec, std::string_view caption) {
    spec.ParText.assign(caption);
    spec.sim = true;
}

}  // namespace tavo
