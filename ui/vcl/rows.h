#pragma once
// Builds the rows of a table dialog (dialog.h) one control at a time, in the
// order the controls are made (and reached with Tab). Every adder returns the
// row it appended, so that a caller sets what the adder does not take
// (`b.real(...).rule = Rule::absolute;`); the reference holds until the next
// row is added. Labels without a name are named "Label1", "Label2", ... in
// the order they are added.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/vcl/dialog.h"

namespace tavo::vcl {

template <class Copy>
class RowBuilder {
  public:
    using Row = DialogRow<Copy>;
    using Field = FieldRef (*)(Copy&, int);
    using Predicate = bool (*)(const Copy&);

    // Any row as it stands.
    Row& add(Row r) {
        rows_.push_back(std::move(r));
        return rows_.back();
    }
    // Static text; without a name it is numbered.
    Row& label(const std::string& parent, const std::string& caption, Bounds cell, const std::string& name = "") {
        return add({.kind = Kind::label, .name = name.empty() ? "Label" + std::to_string(++labels_) : name,
                    .caption = caption, .parent = parent, .cell = cell});
    }
    Row& real(const std::string& name, const std::string& parent, Bounds cell, Field field, uint8_t digits,
              int index = 0) {
        return add({.kind = Kind::real_edit, .name = name, .parent = parent, .cell = cell, .field = field,
                    .index = index, .digits = digits});
    }
    Row& whole(const std::string& name, const std::string& parent, Bounds cell, Field field,
               int64_t lo = std::numeric_limits<int32_t>::min(), int64_t hi = std::numeric_limits<int32_t>::max(),
               int index = 0) {
        return add({.kind = Kind::whole_edit, .name = name, .parent = parent, .cell = cell, .field = field,
                    .index = index, .lo = lo, .hi = hi});
    }
    // A text edit of a field; without a field a display that the dialog writes itself.
    Row& text(const std::string& name, const std::string& parent, Bounds cell, Field field = nullptr) {
        return add({.kind = Kind::text_edit, .name = name, .parent = parent, .cell = cell, .field = field});
    }
    Row& check(const std::string& name, const std::string& parent, const std::string& caption, Bounds cell,
               Field field, int coupling = 0) {
        return add({.kind = Kind::check, .name = name, .caption = caption, .parent = parent, .cell = cell,
                    .field = field, .coupling = coupling});
    }
    // A radio button that stores value into field when checked.
    Row& radio(const std::string& name, const std::string& parent, const std::string& caption, Bounds cell,
               Field field, int value, int coupling = 0) {
        return add({.kind = Kind::radio, .name = name, .caption = caption, .parent = parent, .cell = cell,
                    .field = field, .value = value, .coupling = coupling});
    }
    // A radio group in a group box: button i ("<group>_<i>") stores i. The
    // buttons stand 20 pixels apart, per_column to a column.
    void radios(const std::string& group, const std::vector<std::string>& items, Field field, int coupling,
                int left = 10, int top = 20, int width = 560, int per_column = 100, int column_width = 0) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const int column = static_cast<int>(i) / per_column, line = static_cast<int>(i) % per_column;
            radio(group + "_" + std::to_string(i), group, items[i],
                  {left + column * column_width, top + 20 * line, width, 18}, field, static_cast<int>(i), coupling);
        }
    }
    // A group box (a panel with its caption).
    Row& group(const std::string& name, const std::string& parent, const std::string& caption, Bounds cell) {
        return add({.kind = Kind::group, .name = name, .caption = caption, .parent = parent, .cell = cell});
    }
    // A push button; coupling is button_ok, button_cancel or the dialog's id.
    Row& button(const std::string& name, const std::string& parent, const std::string& caption, Bounds cell,
                int coupling) {
        return add({.kind = Kind::button, .name = name, .caption = caption, .parent = parent, .cell = cell,
                    .coupling = coupling});
    }
    // "ButtonOK" and "ButtonCancel" on the form.
    void ok_cancel(Bounds ok, Bounds cancel) {
        button("ButtonOK", "", "OK", ok, button_ok);
        button("ButtonCancel", "", "Cancel", cancel, button_cancel);
    }
    Row& pages(const std::string& name, const std::string& parent, Bounds cell) {
        return add({.kind = Kind::pages, .name = name, .parent = parent, .cell = cell});
    }
    // A tab of a page control.
    Row& tab(const std::string& name, const std::string& pages, const std::string& caption) {
        return add({.kind = Kind::tab, .name = name, .caption = caption, .parent = pages});
    }
    // A drop-down list of items; entry i stores values[i] (i itself without values).
    Row& combo(const std::string& name, const std::string& parent, Bounds cell, Field field,
               const std::vector<std::string>& items, const std::vector<int>* values = nullptr) {
        return add({.kind = Kind::combo, .name = name, .parent = parent, .cell = cell, .field = field,
                    .items = &items, .values = values});
    }
    Row& swatch(const std::string& name, const std::string& parent, Bounds cell) {
        return add({.kind = Kind::swatch, .name = name, .parent = parent, .cell = cell});
    }

    // The number of rows so far: marks where a run of rows begins.
    std::size_t size() const { return rows_.size(); }
    // Every row from first on is enabled by p.
    void enable_from(std::size_t first, Predicate p) {
        for (std::size_t i = first; i < rows_.size(); ++i) rows_[i].enabled_when = p;
    }
    // The row of the given name; throws std::logic_error when there is none.
    Row& operator[](std::string_view name) {
        for (Row& r : rows_)
            if (r.name == name) return r;
        throw std::logic_error("no row " + std::string(name));
    }

    std::vector<Row> take() { return std::move(rows_); }

  private:
    std::vector<Row> rows_;
    int labels_ = 0;
};

}  // namespace tavo::vcl
