#include "ui/vcl/dialog.h"

#include <type_traits>

namespace tavo::vcl {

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

std::string whole_text(double v) { return std::to_string(static_cast<int64_t>(v)); }

}  // namespace tavo::vcl
