#pragma once
// The few things the parameter helpers need from an edit field of a window;
// the user interface binds it to its controls, tests use a small fake.

#include <string>

namespace tavo {

class EditField {
  public:
    virtual ~EditField() = default;
    // The text the field shows.
    virtual std::string text() const = 0;
    // Sets the text as a user entry would: the change handler runs when the text changes.
    virtual void set_text(const std::string& text) = 0;
    // Sets the text with the change handler detached; it is attached again afterwards.
    virtual void set_text_silently(const std::string& text) = 0;
    // Redraws the field.
    virtual void repaint() = 0;
};

}  // namespace tavo
