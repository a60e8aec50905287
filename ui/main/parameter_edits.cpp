/*
 * Moves numbers between edit fields and parameter records, repainting the field after either
 * direction.
 */
#include "ui/main/parameter_edits.h"

#include <string>

#include "core/number_format.h"
#include "core/parameters.h"

namespace tavo {

void edit_to_fitparameter(const State& s, EditField& edit, Fitparameters& p) {
    store_typed_value(s, edit.text(), p);
    edit.repaint();
}

void set_edit_value(EditField& edit, double value, uint8_t digits) {
    const std::string text = format_significant(value, digits);
    // Text that already matches is not set again; the repaint follows regardless.
    if (edit.text() != text) edit.set_text_silently(text);
    edit.repaint();
}

}  // namespace tavo
