#pragma once
// Settings dialogs as tables of their controls. A row names the control, its
// kind, caption, parent and cell, the working-copy field it edits, the digits
// it shows, the range of a whole number and the rule that runs after a
// change. One generic class builds the controls from the rows and runs the
// rules every settings dialog shares:
// - filling is editing: the controls are filled from the working copy with
//   the setters that run the change and click rules, so that after filling
//   the copy holds the values as displayed;
// - a numeric edit parses its whole text with the one parser of typed
//   numbers and stores only when it parses; a whole number is rounded (ties
//   to even) and refused with a message outside its range; the row's clamp
//   runs whether or not the text parsed; an integer edit takes only a text
//   of digits;
// - the rule runs on every keystroke, each time on the value that stood
//   before the user began typing into the edit: a text that is finally
//   refused leaves that value, never the value of one of its beginnings
//   ("1e39" does not leave the 1000 of "1e3", "300" not the 30 of "30");
//   when the focus leaves the edit, it shows the stored value again unless
//   its text already says that value;
// - a check box or radio button stores its state at once, a user's choice
//   in a list the value of its entry; filling a list selects the entry of
//   the field's value and runs no rule;
// - OK ends the dialog with the modal result OK (the caller commits the
//   copy), Cancel or Esc with Cancel, and nothing is written back; no text
//   in an edit keeps the dialog open.
// - a row may carry its enabling and visibility rules, predicates of the
//   working copy; they are applied to every row that has one after filling
//   and after every change (the row's rule and coupling);
// What is irregular about a dialog (partner controls, captions built from
// other settings) is a coupling of its own, run after the row's rule.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/number_format.h"
#include "core/typed_number.h"
#include "platform/services.h"
#include "ui/vcl/controls.h"

namespace tavo::vcl {

// A rectangle painted in one colour.
class Swatch : public Control {
  public:
    Swatch(Control* parent, std::string name, Bounds design) : Control(parent, std::move(name), design) {}
    TColor colour() const { return colour_; }
    void set_colour(TColor c) {
        if (colour_ == c) return;
        colour_ = c;
        changed();
        if (paint_observer) paint_observer();
    }
    // Set by the toolkit binding to repaint the swatch.
    std::function<void()> paint_observer;

  private:
    TColor colour_ = 0xFFFFFF;
};

// Pixels of a dialog's outer size that are not client area: the borders and the caption.
inline constexpr int dialog_frame_width = 16;
inline constexpr int dialog_frame_height = 38;

// A form shown modally by the window system, with the buttons that Enter and
// Esc press.
class DialogForm : public Form {
  public:
    using Form::Form;
    Button* default_button = nullptr;
    Button* cancel_button = nullptr;
    // The user may resize the dialog (its OnResize lays it out); otherwise
    // its client size is fixed.
    bool resizable = false;
    std::vector<Swatch*> swatches;
    // Check boxes whose caption stands left of the box.
    std::vector<CheckBox*> captions_left;
};

// Shows a dialog modally and returns its modal result; the desktop shows a
// modal window, tests script the user's actions.
class DialogRunner {
  public:
    virtual ~DialogRunner() = default;
    virtual ModalResult show_modal(DialogForm& dialog) = 0;
};

enum class Kind {
    label,
    real_edit,   // a real number with the row's significant digits
    whole_edit,  // a whole number within lo..hi
    text_edit,   // a file or directory name
    check,
    radio,       // stores `value` when checked; the radio buttons of a parent form a group
    button,
    group,       // a group box (a panel with its caption)
    pages,       // a page control; its tab rows name it as parent
    tab,
    swatch,
    combo,       // a drop-down list; entry i stores values[i] (i itself without values)
};

// The rule after the parse of a numeric edit. The clamps run whether or not
// the text parsed; the conditions decide whether a parsed value is taken.
enum class Rule {
    store,           // the parsed value is taken
    raise_to_other,  // then: when `other` > value, value := other
    lower_to_other,  // then: when value > `other`, value := other
    raise_to_bound,  // then: when `bound` > value, value := bound
    lower_to_bound,  // then: when value > `bound`, value := bound
    above_bound,     // taken only when the input > bound
    within_others,   // taken only when other <= input <= other2; else error := 1
    absolute,        // |input| is taken
    empty_is_zero,   // as store, and an empty text stores 0
    integer_text,    // whole edits: taken only when the text is a decimal integer (no point, no exponent)
    ignore,          // typing changes nothing
};

// The working-copy field that a row edits.
using FieldRef = std::variant<std::monostate, double*, float*, int32_t*, int16_t*, uint16_t*,
                              uint8_t*, bool*, std::string*>;

// Reads a numeric field as a double; 0 for none.
double field_value(const FieldRef& f);
// Stores v into a numeric field, converted to its type.
void set_field_value(const FieldRef& f, double v);

// Ids of the buttons every dialog has.
inline constexpr int button_ok = -1;
inline constexpr int button_cancel = -2;

template <class Copy>
struct DialogRow {
    Kind kind = Kind::label;
    std::string name{};
    std::string caption{};
    std::string parent{};  // empty: the form
    Bounds cell{};
    FieldRef (*field)(Copy&, int index) = nullptr;
    int index = 0;  // passed to field and other (a parameter number, an array entry)
    uint8_t digits = 3;
    int64_t lo = std::numeric_limits<int32_t>::min();
    int64_t hi = std::numeric_limits<int32_t>::max();
    Rule rule = Rule::store;
    double bound = 0;
    FieldRef (*other)(Copy&, int index) = nullptr;
    FieldRef (*other2)(Copy&, int index) = nullptr;
    int value = 1;           // check and radio: the field's value when checked
    bool initially = false;  // check: the state the box has before filling
    bool bold = false;
    bool caption_left = false;  // check: the caption stands left of the box
    int coupling = 0;  // passed to couple() after the rule; buttons: button_ok, button_cancel or an id
    // Combo: the entries, and the value each stores (none: its index); both
    // lists of static storage.
    const std::vector<std::string>* items = nullptr;
    const std::vector<int>* values = nullptr;
    const char* hint = "";  // shown while the mouse rests on the control
    bool double_precision = false;     // real edits: the number is kept in double precision
    // The control is enabled (visible) exactly while this holds for the
    // working copy; none: the dialog leaves it as it is.
    bool (*enabled_when)(const Copy&) = nullptr;
    bool (*visible_when)(const Copy&) = nullptr;
};

// Shows a whole number of a field as plain decimal digits.
std::string whole_text(double v);

template <class Copy>
class TableDialog : public DialogForm {
  public:
    using Row = DialogRow<Copy>;

    // Builds the controls of rows (parents before their children) on a form
    // of the given client size, with copy as the working copy. Messages go to
    // services, which must outlive the dialog. Nothing is filled yet.
    TableDialog(std::string name, const std::string& caption, int client_width, int client_height,
                Services& services, Copy copy, std::vector<Row> rows)
        : DialogForm(std::move(name), caption, client_width, client_height),
          services_(services),
          copy_(std::move(copy)),
          rows_(std::move(rows)),
          before_typing_(rows_.size()) {
        for (std::size_t i = 0; i < rows_.size(); ++i) create(i);
        OnKeyDown = [this](int key) {
            if (key == vk_escape) ButtonCancelClick();
        };
    }

    Copy& copy() { return copy_; }
    const Copy& copy() const { return copy_; }
    const std::vector<Row>& rows() const { return rows_; }

    // The pattern's fields: the number parsed last and its parse status.
    float input = 0;
    int32_t error = 0;

    // Fills every control from the working copy in row order; the rules run
    // wherever a text or state changes.
    void fill() {
        for (const Row& r : rows_) fill_row(r);
        apply_row_rules();
    }
    // Enables and shows every row that has a rule as its rule says for the
    // working copy.
    void apply_row_rules() {
        for (const Row& r : rows_) {
            if (r.enabled_when) get<Control>(r.name).set_enabled(r.enabled_when(copy_));
            if (r.visible_when) get<Control>(r.name).set_visible(r.visible_when(copy_));
        }
    }
    // Fills the control of one row.
    void fill_row(const Row& r) {
        if (!r.field) return;
        const FieldRef f = r.field(copy_, r.index);
        switch (r.kind) {
            case Kind::real_edit:
            case Kind::whole_edit:
            case Kind::text_edit:
                get<Edit>(r.name).set_text(shown_text(r));
                break;
            case Kind::check:
                get<CheckBox>(r.name).set_checked(field_value(f) == r.value);
                break;
            case Kind::radio:
                if (field_value(f) == r.value) get<RadioButton>(r.name).set_checked(true);
                break;
            case Kind::combo:
                get<ComboBox>(r.name).set_item_index(entry_of(r, field_value(f)));
                break;
            default:
                break;
        }
    }

    // The entry of a combo row that shows value; -1 for none.
    int entry_of(const Row& r, double value) const {
        if (!r.values) {
            const auto entries = static_cast<double>(get<ComboBox>(r.name).items().size());
            return value >= 0 && value < entries ? static_cast<int>(value) : -1;
        }
        for (std::size_t i = 0; i < r.values->size(); ++i)
            if ((*r.values)[i] == value) return static_cast<int>(i);
        return -1;
    }

    // Runs the change rule of an edit's row as if its text had changed.
    void run_change_rule(std::string_view name) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].name == name) change_rule(i);
    }

    // The text an edit's row shows for the value of its field.
    std::string shown_text(const Row& r) {
        const FieldRef f = r.field(copy_, r.index);
        switch (r.kind) {
            case Kind::real_edit: return format_significant(field_value(f), r.digits);
            case Kind::whole_edit: return whole_text(field_value(f));
            case Kind::text_edit: return *std::get<std::string*>(f);
            default: return {};
        }
    }

    // The control of the given name; throws std::logic_error when there is
    // none of that kind.
    template <class C>
    C& get(std::string_view name) const {
        const auto it = by_name_.find(name);
        C* c = it == by_name_.end() ? nullptr : dynamic_cast<C*>(it->second);
        if (!c) throw std::logic_error("dialog " + this->name() + " has no control " + std::string(name));
        return *c;
    }
    // The row of the given control; nullptr when there is none.
    const Row* row(std::string_view name) const {
        for (const Row& r : rows_)
            if (r.name == name) return &r;
        return nullptr;
    }

    // OK: ends the dialog with the modal result OK unless it refuses (a
    // message says why and the dialog stays open).
    void ButtonOKClick() {
        if (const std::optional<std::string> why = refuse_ok()) {
            services_.error(*why, caption());
            return;
        }
        set_modal_result(ModalResult::ok);
    }
    void ButtonCancelClick() { set_modal_result(ModalResult::cancel); }

  protected:
    // The dialog's couplings; id is the row's coupling (never 0).
    virtual void couple(int id) { (void)id; }
    // A reason to refuse OK, or nothing.
    virtual std::optional<std::string> refuse_ok() { return std::nullopt; }
    // The name of a row's value in messages: the caption of the label row
    // that precedes it, else the control's name.
    std::string field_caption(const Row& r) const {
        const Row* label = nullptr;
        for (const Row& x : rows_) {
            if (&x == &r) break;
            if (x.kind == Kind::label && x.parent == r.parent && !x.caption.empty()) label = &x;
        }
        return label ? label->caption : r.name;
    }
    Services& services() { return services_; }

  private:
    void create(std::size_t i) {
        const Row& r = rows_[i];
        Control* parent = this;
        if (!r.parent.empty()) parent = &get<Control>(r.parent);
        std::unique_ptr<Control> c;
        switch (r.kind) {
            case Kind::label:
                c = std::make_unique<Label>(parent, r.name, r.cell, r.caption);
                break;
            case Kind::real_edit:
            case Kind::whole_edit:
            case Kind::text_edit: {
                auto e = std::make_unique<Edit>(parent, r.name, r.cell);
                e->OnChange = [this, i] { change_rule(i); };
                e->OnExit = [this, i] { left(i); };
                c = std::move(e);
                break;
            }
            case Kind::check: {
                auto b = std::make_unique<CheckBox>(parent, r.name, r.cell, r.caption, r.initially);
                b->OnClick = [this, i] { click_rule(rows_[i]); };
                if (r.caption_left) captions_left.push_back(b.get());
                c = std::move(b);
                break;
            }
            case Kind::radio: {
                auto b = std::make_unique<RadioButton>(parent, r.name, r.cell, r.caption);
                b->OnClick = [this, i] { click_rule(rows_[i]); };
                c = std::move(b);
                break;
            }
            case Kind::button: {
                auto b = std::make_unique<Button>(parent, r.name, r.cell, r.caption);
                const int id = r.coupling;
                b->OnClick = [this, id] {
                    if (id == button_ok)
                        ButtonOKClick();
                    else if (id == button_cancel)
                        ButtonCancelClick();
                    else if (id != 0)
                        after_change(id);
                };
                if (id == button_ok) default_button = b.get();
                if (id == button_cancel) cancel_button = b.get();
                c = std::move(b);
                break;
            }
            case Kind::group:
                c = std::make_unique<Panel>(parent, r.name, r.cell, r.caption);
                break;
            case Kind::pages:
                c = std::make_unique<PageControl>(parent, r.name, r.cell);
                break;
            case Kind::tab:
                c = std::make_unique<TabSheet>(parent, r.name, r.caption);
                break;
            case Kind::swatch: {
                auto s = std::make_unique<Swatch>(parent, r.name, r.cell);
                swatches.push_back(s.get());
                c = std::move(s);
                break;
            }
            case Kind::combo: {
                auto b = std::make_unique<ComboBox>(parent, r.name, r.cell,
                                                    r.items ? *r.items : std::vector<std::string>{});
                b->OnChange = [this, i] { choice_rule(rows_[i]); };
                c = std::move(b);
                break;
            }
        }
        c->bold = r.bold;
        c->hint = r.hint;
        if (!by_name_.emplace(r.name, c.get()).second)
            throw std::logic_error("dialog " + name() + " has two controls " + r.name);
        controls_.push_back(std::move(c));
    }

    // The change rule of an edit. A user's keystroke is judged on the value
    // that stood before the typing began, so that only the whole text counts;
    // a text written by code starts afresh.
    void change_rule(std::size_t i) {
        const Row& r = rows_[i];
        if (r.field && r.rule != Rule::ignore) {
            const FieldRef f = r.field(copy_, r.index);
            Edit& e = get<Edit>(r.name);
            if (!e.user_typing())
                before_typing_[i].reset();
            else if (!before_typing_[i])
                before_typing_[i] = field_value(f);
            else
                set_field_value(f, *before_typing_[i]);
            const std::string text = e.text();
            if (r.kind == Kind::text_edit) {
                *std::get<std::string*>(f) = text;
            } else if (r.rule == Rule::integer_text) {
                const std::optional<int32_t> n = parse_typed_integer(text);
                error = n ? 0 : 1;
                if (n) {
                    input = static_cast<float>(*n);
                    set_field_value(f, *n);
                }
            } else if (r.double_precision) {
                const std::optional<double> n = parse_typed_double(text);
                error = n ? 0 : 1;
                if (n) set_field_value(f, *n);
            } else {
                const TypedNumber n = parse_typed_number(text);
                input = n.value;
                error = n.error;
                if (n.parsed())
                    take(r, f, text);
                else if (r.rule == Rule::empty_is_zero && text.empty())
                    set_field_value(f, 0);
                clamp(r, f);
            }
        }
        after_change(r.coupling);
    }

    // After a row's rule: its coupling (if any), then the enabling and
    // visibility rules.
    void after_change(int coupling) {
        if (coupling != 0) couple(coupling);
        apply_row_rules();
    }

    // The value a numeric row's text says, before any rule: nothing when it
    // is no number.
    std::optional<double> text_value(const Row& r, const std::string& text) const {
        if (r.rule == Rule::integer_text) {
            const std::optional<int32_t> n = parse_typed_integer(text);
            return n ? std::optional<double>(*n) : std::nullopt;
        }
        if (r.double_precision) return parse_typed_double(text);
        const TypedNumber n = parse_typed_number(text);
        return n.parsed() ? std::optional<double>(n.value) : std::nullopt;
    }

    // The focus left an edit: its typing has ended, and a text that was
    // refused, clamped or rounded gives way to the stored value.
    void left(std::size_t i) {
        before_typing_[i].reset();
        const Row& r = rows_[i];
        if (!r.field || (r.kind != Kind::real_edit && r.kind != Kind::whole_edit && r.rule != Rule::ignore))
            return;
        Edit& e = get<Edit>(r.name);
        if (r.rule != Rule::ignore) {
            const std::optional<double> v = text_value(r, e.text());
            if (v && *v == field_value(r.field(copy_, r.index))) return;
        }
        e.set_text_silently(shown_text(r));
    }

    void take(const Row& r, const FieldRef& f, const std::string& text) {
        double v = input;
        if (r.rule == Rule::above_bound && !(v > r.bound)) return;
        if (r.rule == Rule::within_others) {
            if (v < field_value(r.other(copy_, r.index)) || v > field_value(r.other2(copy_, r.index))) {
                error = 1;
                return;
            }
        }
        if (r.rule == Rule::absolute) v = std::fabs(v);
        if (r.kind == Kind::whole_edit) {
            const std::optional<int64_t> w = typed_whole_number(static_cast<float>(v), r.lo, r.hi);
            if (!w) {
                services_.error("\"" + text + "\" is not a whole number from " + std::to_string(r.lo) +
                                    " to " + std::to_string(r.hi) + " (" + field_caption(r) + ").",
                                caption());
                return;
            }
            v = static_cast<double>(*w);
        }
        set_field_value(f, v);
    }

    void clamp(const Row& r, const FieldRef& f) {
        const double v = field_value(f);
        switch (r.rule) {
            case Rule::raise_to_other: {
                const double o = field_value(r.other(copy_, r.index));
                if (o > v) set_field_value(f, o);
                break;
            }
            case Rule::lower_to_other: {
                const double o = field_value(r.other(copy_, r.index));
                if (v > o) set_field_value(f, o);
                break;
            }
            case Rule::raise_to_bound:
                if (r.bound > v) set_field_value(f, r.bound);
                break;
            case Rule::lower_to_bound:
                if (v > r.bound) set_field_value(f, r.bound);
                break;
            default:
                break;
        }
    }

    // A user's choice in a list: the entry's value into the field.
    void choice_rule(const Row& r) {
        const int i = get<ComboBox>(r.name).item_index();
        if (r.field && i >= 0) {
            const auto k = static_cast<std::size_t>(i);
            set_field_value(r.field(copy_, r.index), r.values && k < r.values->size() ? (*r.values)[k] : i);
        }
        after_change(r.coupling);
    }

    // The click rule of a check box or radio button.
    void click_rule(const Row& r) {
        if (r.field) {
            const FieldRef f = r.field(copy_, r.index);
            if (r.kind == Kind::check)
                set_field_value(f, get<CheckBox>(r.name).checked() ? r.value : 0);
            else if (get<RadioButton>(r.name).checked())
                set_field_value(f, r.value);
        }
        after_change(r.coupling);
    }

    Services& services_;
    Copy copy_;
    std::vector<Row> rows_;
    // Per row: the field's value before the user began typing into its edit.
    std::vector<std::optional<double>> before_typing_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<std::string, Control*, std::less<>> by_name_;
};

}  // namespace tavo::vcl
