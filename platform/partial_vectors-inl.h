// The last partial vector of a run of channels, for the vector routines of
// every Highway target: the lanes beyond the values in use hold zeros, so
// every lane runs the same code, and nothing beyond them is read or
// written. Included once per target (no include guard of its own).

#if defined(TAVO_PLATFORM_PARTIAL_VECTORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TAVO_PLATFORM_PARTIAL_VECTORS_INL_H_
#undef TAVO_PLATFORM_PARTIAL_VECTORS_INL_H_
#else
#define TAVO_PLATFORM_PARTIAL_VECTORS_INL_H_
#endif

#include <cstddef>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tavo {
namespace HWY_NAMESPACE {

// Calls f(load, store) for the rest values from at, rest below the lanes of
// the tag dt: load(p) gives the vector of p[at ..], zeros in the lanes
// beyond rest, store(v, p) writes the lanes in use. By masked loads and
// stores where the instruction set has them (a partial vector written lane
// by lane and then loaded whole would wait for the lanes' stores), else
// through lane buffers.
template <class DT, class F>
HWY_INLINE void partial_vector(DT dt, std::size_t at, std::size_t rest, const F& f) {
    namespace hn = hwy::HWY_NAMESPACE;
    using VT = hn::Vec<DT>;
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const auto in_use = hn::FirstN(dt, rest);
    f([&](const double* p) { return hn::MaskedLoad(in_use, dt, p + at); },
      [&](VT v, double* p) { hn::BlendedStore(v, in_use, dt, p + at); });
#else
    constexpr std::size_t most_lanes = HWY_MAX_BYTES / sizeof(double);
    f(
        [&](const double* p) {
            HWY_ALIGN double lanes[most_lanes] = {};
            for (std::size_t j = 0; j < rest; ++j) lanes[j] = p[at + j];
            return hn::Load(dt, lanes);
        },
        [&](VT v, double* p) {
            HWY_ALIGN double lanes[most_lanes];
            hn::Store(v, dt, lanes);
            for (std::size_t j = 0; j < rest; ++j) p[at + j] = lanes[j];
        });
#endif
}

// A partial vector in the narrowest vectors of at least two lanes that hold
// the rest values: a division or an exponential of a few lanes costs less
// in a narrow register, and every lane runs the same operations in every
// width, so gives the same bits. f(dt, load, store), dt the tag of those
// vectors.
template <class DT, class F>
HWY_INLINE void narrow_partial_vector(DT dt, std::size_t at, std::size_t rest, const F& f) {
    namespace hn = hwy::HWY_NAMESPACE;
    if constexpr (hn::MaxLanes(DT()) > 2) {
        if (rest <= hn::Lanes(dt) / 2) return narrow_partial_vector(hn::Half<DT>(), at, rest, f);
    }
    partial_vector(dt, at, rest, [&](const auto& load, const auto& store) { f(dt, load, store); });
}

// Applies f to the vectors of count values from 0 in the tag d, the last
// one a narrow partial vector. f(dt, i, load, store), dt the tag of the
// vectors and i their first value.
template <class DT, class F>
HWY_INLINE void over_narrowing_lanes(DT d, std::size_t count, const F& f) {
    namespace hn = hwy::HWY_NAMESPACE;
    const std::size_t N = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + N <= count; i += N)
        f(d, i, [&](const double* p) { return hn::LoadU(d, p + i); },
          [&](hn::Vec<DT> v, double* p) { hn::StoreU(v, d, p + i); });
    if (i == count) return;
    narrow_partial_vector(d, i, count - i,
                          [&](auto dt, const auto& load, const auto& store) { f(dt, i, load, store); });
}

}  // namespace HWY_NAMESPACE
}  // namespace tavo
HWY_AFTER_NAMESPACE();

#endif  // TAVO_PLATFORM_PARTIAL_VECTORS_INL_H_
