/*
 * Gives the dialog template one double-based view of working-copy fields of different types. Each
 * function visits the variant and picks its branch at compile time by the pointer type held. Typed
 * text is bounded with field_limits, stored with set_field_value, then read back with field_value
 * for display and comparison.
 */
#include "ui/vcl/dialog.h"

#include <limits>
#include <type_traits>

namespace tavo::vcl {

// Every numeric type held here converts to double exactly, so callers may compare the result with
// ==.
double field_value(const FieldRef& f) {
    return std::visit(
        [](const auto& p) -> double {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, std::monostate> || std::is_same_v<P, std::string*>)
                return 0;
            else
                return static_cast<double>(*p);
        },
        f);
}

// The cast drops a fraction (2.9 stores 2 in an integer field) and checks no range, so v must
// already fit the type.
void set_field_value(const FieldRef& f, double v) {
    std::visit(
        [v](auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, std::monostate> || std::is_same_v<P, std::string*>) {
                // No number to store.
            } else if constexpr (std::is_same_v<P, bool*>) {
                *p = v != 0;
            } else {
                *p = static_cast<std::remove_pointer_t<P>>(v);
            }
        },
        f);
}

std::pair<int64_t, int64_t> field_limits(const FieldRef& f) {
    return std::visit(
        [](const auto& p) -> std::pair<int64_t, int64_t> {
            using P = std::decay_t<decltype(p)>;
            using T = std::remove_pointer_t<P>;
            if constexpr (std::is_same_v<P, float*>) {
                // Every whole number up to 2^24 is a single exactly; beyond, digits go.
                constexpr int64_t exact = int64_t{1} << std::numeric_limits<float>::digits;
                return {-exact, exact};
            } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                // For int16_t this is -32768 to 32767, which whole_hi uses to cut a row's default
                // upper limit.
                return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
            } else {
                // Fields of type double and bool land here too.
                return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
            }
        },
        f);
}

std::string whole_text(double v) { return std::to_string(static_cast<int64_t>(v)); }

}  // namespace tavo::vcl
