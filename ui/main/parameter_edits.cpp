#include "ui/main/parameter_edits.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/number_format.h"

namespace tavo {

namespace {

// The whole text one decimal number ("." as point, blanks around it allowed).
bool parse_real(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // Blanks around a typed number are not part of it.
    while (first != last && *first == ' ') ++first;
    while (last != first && *(last - 1) == ' ') --last;
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    for (const char* c = first; c != last; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == '+' || *c == 'e' ||
              *c == 'E'))
            return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return false;
    value = v;
    return true;
}

}  // namespace

void edit_to_fitparameter(const State& s, EditField& edit, Fitparameters& p) {
    double value = s.fl_fw ? p.fw : p.actual;
    double parsed = 0;
    // A typed number passes through a single-precision field before it is stored.
    if (parse_real(edit.text(), parsed) && std::fabs(parsed) <= std::numeric_limits<float>::max())
        value = static_cast<double>(static_cast<float>(parsed));
    if (p.min > value)
        value = p.min;
    else if (value > p.max)
        value = p.max;
    if (s.fl_fw)
        p.fw = value;
    else
        p.actual = value;
    edit.repaint();
}

void set_edit_value(EditField& edit, double value, uint8_t digits) {
    const std::string text = format_significant(value, digits);
    if (edit.text() != text) edit.set_text_silently(text);
    edit.repaint();
}

}  // namespace tavo
