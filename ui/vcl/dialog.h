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
// - the rule runs on every keystroke, each time on the dialog as it stood
//   before the user began typing into the edit (the working copy and every
//   other control are put back first): a text that is finally refused
//   leaves that state, never what one of its beginnings or its couplings
//   made ("1e39" does not leave the 1000 of "1e3", "300" not the 30 of
//   "30"); couplings run on accepted texts only;
// - a refused text is marked at the edit with the reason while the user
//   types (no message box interrupts the typing); when the focus leaves the
//   edit, or at OK, one message says it, and the edit shows the stored value
//   again (as it does whenever its text does not already say that value);
// - a whole number is read exactly (not through single precision) and
//   refused outside the row's range and its field's type, with the limits
//   in the reason;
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
#include <utility>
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
// The smallest and the largest whole number a field's type holds (the
// 32-bit range for real fields and for none).
std::pair<int64_t, int64_t> field_limits(const FieldRef& f);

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
          rows_(std::move(rows)) {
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

    // OK: a text still refused in the edit being typed into is said and
    // gives way to the stored value; then the dialog ends with the modal
    // result OK unless it refuses (a message says why and the dialog stays
    // open).
    void ButtonOKClick() {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (is_numeric_edit(rows_[i]) && !get<Edit>(rows_[i].name).refusal().empty())
                get<Edit>(rows_[i].name).focus_left();
        if (const std::optional<std::string> why = refuse_ok()) {
            services_.error(*why, settings_refused_title);
            return;
        }
        set_modal_result(ModalResult::ok);
    }
    // Titles of the messages that say what is not taken.
    static constexpr const char* value_refused_title = "Value not taken";
    static constexpr const char* settings_refused_title = "Settings not taken";
    void ButtonCancelClick() { set_modal_result(ModalResult::cancel); }

  protected:
    // The dialog's couplings; id is the row's coupling (never 0).
    virtual void couple(int id) { (void)id; }
    // A reason to refuse OK, or nothing.
    virtual std::optional<std::string> refuse_ok() { return std::nullopt; }
    // The name of a row's value in messages: the caption of the nearest label
    // left of it on its line, else of the label row that precedes it, else
    // the control's name.
    std::string field_caption(const Row& r) const {
        const Row* beside = nullptr;
        const Row* before = nullptr;
        bool preceding = true;
        for (const Row& x : rows_) {
            if (&x == &r) preceding = false;
            if (x.kind != Kind::label || x.parent != r.parent || x.caption.empty()) continue;
            if (preceding) before = &x;
            const bool same_line = std::abs(x.cell.top - r.cell.top) <= 8 && x.cell.left < r.cell.left;
            if (same_line && (!beside || x.cell.left > beside->cell.left)) beside = &x;
        }
        if (beside) return beside->caption;
        return before ? before->caption : r.name;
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
                    typing_.reset();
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

    // The change rule of an edit. A user's keystroke is judged on the dialog
    // as it stood before the typing began, so that only the whole text
    // counts; a text written by code starts afresh.
    void change_rule(std::size_t i) {
        const Row& r = rows_[i];
        if (!r.field || r.rule == Rule::ignore) {
            after_change(r.coupling);
            return;
        }
        Edit& e = get<Edit>(r.name);
        bool undo_coupling = false;
        if (!e.user_typing()) {
            typing_.reset();
        } else if (!typing_ || typing_->row != i) {
            typing_ = snapshot(i);
        } else {
            undo_coupling = typing_->coupled;
            restore(*typing_);
            // A field outside the working copy (one that acts at once) too.
            set_field_value(r.field(copy_, r.index), typing_->field);
        }
        const FieldRef f = r.field(copy_, r.index);
        const std::string text = e.text();
        std::string why;
        if (r.kind == Kind::text_edit) {
            *std::get<std::string*>(f) = text;
        } else {
            why = read_into(r, f, text);
            if (r.rule == Rule::empty_is_zero && text.empty()) {
                set_field_value(f, 0);
                why.clear();
            }
            clamp(r, f);
        }
        e.set_refusal(why);
        if (why.empty())
            error = 0;
        else if (error == 0)
            error = 1;
        if (typing_) typing_->coupled = why.empty();
        // A refused text runs the coupling only to undo what an earlier
        // keystroke's coupling did outside the working copy.
        if (why.empty() || undo_coupling)
            after_change(r.coupling);
        else
            apply_row_rules();
    }

    // Reads a numeric row's text into its field by the row's rule; returns
    // why the text is not taken, empty when it is.
    std::string read_into(const Row& r, const FieldRef& f, const std::string& text) {
        error = 0;
        if (r.rule == Rule::integer_text) {
            const std::optional<int32_t> n = parse_typed_integer(text);
            if (!n || *n < whole_lo(r, f) || *n > whole_hi(r, f))
                return refused_whole_number_reason(text, whole_lo(r, f), whole_hi(r, f)) +
                       " It takes digits only.";
            input = static_cast<float>(*n);
            set_field_value(f, *n);
            return {};
        }
        if (r.kind == Kind::whole_edit) {
            const std::optional<int64_t> w = parse_typed_whole(text, whole_lo(r, f), whole_hi(r, f));
            if (!w) return refused_whole_number_reason(text, whole_lo(r, f), whole_hi(r, f));
            input = static_cast<float>(*w);
            return take(r, f, static_cast<double>(*w));
        }
        std::optional<double> v;
        if (r.double_precision) {
            v = parse_typed_double(text);
        } else {
            const TypedNumber n = parse_typed_number(text);
            input = n.value;
            error = n.error;
            if (n.parsed()) v = n.value;
        }
        if (!v) return refused_number_reason(text);
        return take(r, f, *v);
    }

    // The range of a whole number: the row's, within what its field's type holds.
    static int64_t whole_lo(const Row& r, const FieldRef& f) { return std::max(r.lo, field_limits(f).first); }
    static int64_t whole_hi(const Row& r, const FieldRef& f) { return std::min(r.hi, field_limits(f).second); }

    // What the dialog looked like when the user began typing into an edit:
    // the working copy and the state of every other control.
    struct Typing {
        std::size_t row = 0;
        double field = 0;  // the row's field
        Copy copy;
        std::vector<std::string> texts;
        std::vector<int> states;
        bool coupled = false;  // the last keystroke's coupling ran
    };
    Typing snapshot(std::size_t i) {
        Typing t{i, field_value(rows_[i].field(copy_, rows_[i].index)), copy_, {}, {}, false};
        for (const auto& c : controls_) {
            if (const auto* e = dynamic_cast<const Edit*>(c.get())) t.texts.push_back(e->text());
            else t.texts.emplace_back();
            if (const auto* b = dynamic_cast<const CheckBox*>(c.get())) t.states.push_back(b->checked() ? 1 : 0);
            else if (const auto* b = dynamic_cast<const RadioButton*>(c.get())) t.states.push_back(b->checked() ? 1 : 0);
            else if (const auto* b = dynamic_cast<const ComboBox*>(c.get())) t.states.push_back(b->item_index());
            else t.states.push_back(0);
        }
        return t;
    }
    void restore(const Typing& t) {
        copy_ = t.copy;
        for (std::size_t k = 0; k < controls_.size(); ++k) {
            Control* c = controls_[k].get();
            if (auto* e = dynamic_cast<Edit*>(c)) e->set_text_silently(t.texts[k]);  // the typed edit keeps its text
            else if (auto* b = dynamic_cast<CheckBox*>(c)) b->set_checked_silently(t.states[k] == 1);
            else if (auto* b = dynamic_cast<RadioButton*>(c)) { if (t.states[k] == 1) b->set_checked_silently(true); }
            else if (auto* b = dynamic_cast<ComboBox*>(c)) b->set_item_index(t.states[k]);
        }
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
        if (r.double_precision || r.kind == Kind::whole_edit) return parse_typed_double(text);
        const TypedNumber n = parse_typed_number(text);
        return n.parsed() ? std::optional<double>(n.value) : std::nullopt;
    }

    static bool is_numeric_edit(const Row& r) {
        return r.field && (r.kind == Kind::real_edit || r.kind == Kind::whole_edit);
    }

    // The focus left an edit: its typing has ended, a refusal is said, and a
    // text that was refused, clamped or rounded gives way to the stored value.
    void left(std::size_t i) {
        if (typing_ && typing_->row == i) typing_.reset();
        const Row& r = rows_[i];
        if (!r.field || (r.kind != Kind::real_edit && r.kind != Kind::whole_edit && r.rule != Rule::ignore))
            return;
        Edit& e = get<Edit>(r.name);
        if (!e.refusal().empty()) {
            const std::string why = e.refusal();
            e.set_refusal("");
            e.set_text_silently(shown_text(r));
            services_.error(field_caption(r) + ": " + why + " The value stays " + shown_text(r) + ".",
                            value_refused_title);
            return;
        }
        if (r.rule != Rule::ignore) {
            const std::optional<double> v = text_value(r, e.text());
            if (v && *v == field_value(r.field(copy_, r.index))) return;
        }
        e.set_text_silently(shown_text(r));
    }

    // Takes a parsed value by the row's rule; returns why it is not taken,
    // empty when it is.
    std::string take(const Row& r, const FieldRef& f, double v) {
        if (r.rule == Rule::above_bound && !(v > r.bound))
            return "The value must lie above " + format_significant(r.bound, r.digits) + ".";
        if (r.rule == Rule::within_others) {
            const double lo = field_value(r.other(copy_, r.index)), hi = field_value(r.other2(copy_, r.index));
            if (v < lo || v > hi)
                return "The value must lie from " + format_significant(lo, r.digits) + " to " +
                       format_significant(hi, r.digits) + ".";
        }
        if (r.rule == Rule::absolute) v = std::fabs(v);
        set_field_value(f, v);
        return {};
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
    // The dialog before the user began typing into the edit being typed into.
    std::optional<Typing> typing_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<std::string, Control*, std::less<>> by_name_;
};

}  // namespace tavo::vcl
