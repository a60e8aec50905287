#pragma once
// Checks shared by the table tests of the settings dialogs: a scripted
// runner in place of the window system, and one sweep over every numeric
// row of a dialog's table with the change rule's cases.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/recording_services.h"
#include "ui/vcl/dialog.h"

namespace tavo::testing_support {

// Recording services whose directory and colour choosers give scripted answers.
class ChooserServices : public RecordingServices {
  public:
    std::optional<std::string> directory, file;
    std::optional<uint32_t> colour;
    std::vector<std::string> file_requests;  // title, start name and filter of each file picker
    std::vector<Services::CustomColours> custom_offered;
    std::optional<std::string> choose_directory(const std::string&, const std::string&) override {
        return directory;
    }
    std::optional<std::string> choose_open_file_named(const std::string& title, const std::string& initial,
                                                      const std::string& filter) override {
        file_requests.push_back(title + "|" + initial + "|" + filter);
        return file;
    }
    std::optional<uint32_t> choose_colour_with_custom(uint32_t, CustomColours& custom) override {
        custom_offered.push_back(custom);
        return colour;
    }
};

// Shows a dialog by running the user's script on it, then pressing the
// button of `press` unless the script has ended the dialog itself.
class ScriptedDialogs : public vcl::DialogRunner {
  public:
    std::function<void(vcl::DialogForm&)> user;
    vcl::ModalResult press = vcl::ModalResult::ok;
    std::vector<std::string> shown;  // captions of the dialogs shown
    std::vector<vcl::Bounds> sizes;  // their client sizes when shown

    vcl::ModalResult show_modal(vcl::DialogForm& d) override {
        shown.push_back(d.caption());
        sizes.push_back(d.bounds());
        if (user) user(d);
        if (d.modal_result() == vcl::ModalResult::none) {
            vcl::Button* b = press == vcl::ModalResult::ok ? d.default_button : d.cancel_button;
            if (b) b->user_click();
        }
        // A refused OK leaves the dialog open: the user then cancels.
        if (d.modal_result() == vcl::ModalResult::none && d.cancel_button) d.cancel_button->user_click();
        return d.modal_result();
    }
};

// text typed into e as a user types it: the focus arrives by the Tab key
// (which selects the edit's text), one key at a time, then the focus leaves.
inline void type_key_by_key(vcl::Edit& e, const std::string& text) {
    e.user_focus_by_tab();
    for (const char key : text) e.user_key(key);
    e.focus_left();
}

// A row whose rule changes what it stores (a bound, another field, the
// sign): its dialog's test gives its cases with literal values.
template <class Copy>
bool has_value_rule(const vcl::DialogRow<Copy>& r) {
    using vcl::Rule;
    switch (r.rule) {
        case Rule::above_bound:
        case Rule::within_others:
        case Rule::absolute:
        case Rule::raise_to_other:
        case Rule::lower_to_other:
        case Rule::raise_to_bound:
        case Rule::lower_to_bound: return true;
        default: return false;
    }
}

// For every numeric edit of the dialog that the user can reach (after
// showing the tab or group it sits on): a refused text typed key by key
// ("1e39", "1e400" in double precision, a whole number one above the
// range, "12x" for an integer edit)
// keeps the copy as the edit's own text leaves it; so does "1,5"; "0.1"
// (real) stores the single-precision value (the double one in a
// double-precision row); 2.5 (whole) stores 2 and 3.5 stores 4 (in a row
// whose rule changes what it stores, its dialog's test has the literal
// cases); a whole
// number outside the row's range is refused with a message and stores
// nothing; an integer edit keeps the copy for "2.5" and "1e1" and stores
// "-12". Returns the number of rows checked.
template <class Copy>
int check_every_numeric_row(vcl::TableDialog<Copy>& d, RecordingServices& services) {
    int checked = 0;
    for (const vcl::DialogRow<Copy>& r : d.rows()) {
        if (r.kind != vcl::Kind::real_edit && r.kind != vcl::Kind::whole_edit) continue;
        if (r.rule == vcl::Rule::ignore) continue;
        vcl::Edit& e = d.template get<vcl::Edit>(r.name);
        const vcl::FieldRef f = r.field(d.copy(), r.index);
        // Edits the user cannot reach (a hidden row, a disabled group) are
        // written from code, which runs the same rule.
        // Each text is one typing, ended by the focus leaving the edit.
        auto write = [&e](const std::string& text) {
            if (e.accepts_input())
                e.user_edit(text);
            else
                e.set_text(text);
            e.focus_left();
        };
        // The copy as the edit's own text leaves it (a rule may move a value
        // it was opened with): a refused text then keeps it.
        auto kept_value = [&] {
            write(e.text());
            return vcl::field_value(f);
        };
        auto type = [&](const std::string& text, std::optional<double> taken, const char* what) {
            const double kept = taken ? 0.0 : kept_value();
            write(text);
            if (!taken) {
                EXPECT_EQ(vcl::field_value(f), kept) << r.name << ": " << what << " \"" << text << "\"";
            } else if (!has_value_rule(r)) {
                EXPECT_EQ(vcl::field_value(f), *taken) << r.name << ": " << what << " \"" << text << "\"";
            }
        };
        // A refused text typed key by key leaves the copy as it was, though
        // its beginnings ("1e3", "25", "12") are numbers the row takes.
        {
            const std::string refused = r.rule == vcl::Rule::integer_text ? "12x"
                                        : r.kind == vcl::Kind::whole_edit &&
                                                  r.hi < std::numeric_limits<int32_t>::max()
                                            ? std::to_string(r.hi + 1)
                                        : r.double_precision ? "1e400"
                                                             : "1e39";
            const double expected = kept_value();
            for (std::size_t n = 1; n <= refused.size(); ++n) {
                if (e.accepts_input())
                    e.user_edit(refused.substr(0, n));
                else
                    e.set_text(refused.substr(0, n));
            }
            e.focus_left();
            if (e.accepts_input()) {
                EXPECT_EQ(vcl::field_value(f), expected) << r.name << ": \"" << refused << "\" typed key by key";
            }
        }
        type("1,5", std::nullopt, "not a number");
        write("");
        if (r.kind == vcl::Kind::real_edit && r.double_precision) {
            type("0.1", 0.1, "double precision");
        } else if (r.kind == vcl::Kind::real_edit) {
            type("0.1", static_cast<double>(0.1f), "single precision");
        } else if (r.rule == vcl::Rule::integer_text) {
            type("2.5", std::nullopt, "a fraction");
            type("1e1", std::nullopt, "an exponent");
            type("-12", -12.0, "an integer");
        } else {
            if (r.lo <= 2 && 2 <= r.hi) type("2.5", 2.0, "ties to even");
            if (r.lo <= 4 && 4 <= r.hi) type("3.5", 4.0, "ties to even");
            const std::size_t messages = services.errors.size();
            if (r.hi < std::numeric_limits<int32_t>::max())
                type(std::to_string(r.hi + 1), std::nullopt, "above the range");
            if (r.lo > std::numeric_limits<int32_t>::min())
                type(std::to_string(r.lo - 1), std::nullopt, "below the range");
            if (r.hi < std::numeric_limits<int32_t>::max() || r.lo > std::numeric_limits<int32_t>::min()) {
                EXPECT_GT(services.errors.size(), messages) << r.name << ": no message for a number out of range";
            }
        }
        ++checked;
    }
    return checked;
}

// One case of a dialog's enabling and visibility rules: after the steps
// (a check box set to `on` by a click where it is not, a radio button
// clicked) each control is enabled (or visible) exactly when `expected`.
struct RuleStep {
    std::string control;
    bool on = true;
};
struct RuleCase {
    std::vector<RuleStep> steps;
    bool visible;  // false: the case is about enabling
    bool expected;
    std::vector<std::string> controls;
};

// Runs every case on a dialog freshly opened by `open`, and checks that the
// cases name every row that has an enabling or visibility rule.
template <class Copy>
void check_ruled_rows(const std::function<std::unique_ptr<vcl::TableDialog<Copy>>()>& open,
                      const std::vector<RuleCase>& cases) {
    std::set<std::string> covered;
    std::vector<std::string> ruled;
    for (const RuleCase& c : cases) {
        const std::unique_ptr<vcl::TableDialog<Copy>> d = open();
        std::string what;
        for (const RuleStep& step : c.steps) {
            what += step.control + (step.on ? " on " : " off ");
            if (auto* b = dynamic_cast<vcl::CheckBox*>(&d->template get<vcl::Control>(step.control))) {
                if (b->checked() != step.on) b->user_click();
                ASSERT_EQ(b->checked(), step.on) << what;
            } else {
                auto& radio = d->template get<vcl::RadioButton>(step.control);
                radio.user_click();
                ASSERT_TRUE(radio.checked()) << what;
            }
        }
        for (const std::string& name : c.controls) {
            const vcl::Control& control = d->template get<vcl::Control>(name);
            EXPECT_EQ(c.visible ? control.visible() : control.enabled(), c.expected) << what << name;
            covered.insert(name);
        }
        if (ruled.empty())
            for (const auto& r : d->rows())
                if (r.enabled_when || r.visible_when) ruled.push_back(r.name);
    }
    for (const std::string& name : ruled) EXPECT_TRUE(covered.count(name)) << name << " is not in the table";
}

}  // namespace tavo::testing_support
