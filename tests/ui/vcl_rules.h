#pragma once
// The event rules of the control layer as one table: a form with one control
// of every kind whose handlers count their runs, and the cases (set from code
// or by the user) with the runs and the state they must give. The headless
// test performs user actions on the controls, the Qt test on their widgets.

#include <string>
#include <vector>

#include "ui/vcl/controls.h"

namespace tavo::testing_support {

struct RuleForm : vcl::Form {
    vcl::Edit edit{this, "edit", {10, 10, 80, 21}, "old"};
    vcl::CheckBox box{this, "box", {10, 40, 80, 17}, "box"};
    vcl::Panel panel{this, "panel", {100, 10, 200, 100}};
    vcl::RadioButton radio1{&panel, "radio1", {5, 5, 80, 17}, "one", true};
    vcl::RadioButton radio2{&panel, "radio2", {5, 25, 80, 17}, "two"};
    vcl::Button button{&panel, "button", {5, 50, 80, 25}, "button"};
    vcl::ComboBox combo{this, "combo", {10, 70, 80, 21}, {"a", "b", "c", "d"}};
    vcl::PageControl pages{this, "pages", {10, 120, 300, 100}};
    vcl::TabSheet page0{&pages, "page0", "zero"};
    vcl::TabSheet page1{&pages, "page1", "one"};
    vcl::TabSheet page2{&pages, "page2", "two"};
    int handler_runs = 0;

    RuleForm() : vcl::Form("rules", "Rules", 400, 300) {
        auto count = [this] { ++handler_runs; };
        edit.OnChange = count;
        box.OnClick = count;
        radio1.OnClick = count;
        radio2.OnClick = count;
        button.OnClick = count;
        combo.OnChange = count;
        pages.OnChange = count;
        page1.set_tab_visible(false);
        pages.set_active_page(0);
    }

    // What a control shows: the edit's text, "1"/"0" for the box, the two
    // radio states as "10"/"01", the index of the combo box or page.
    std::string shown(const std::string& control) const {
        if (control == "edit") return edit.text();
        if (control == "box") return box.checked() ? "1" : "0";
        if (control == "radios") return std::string(radio1.checked() ? "1" : "0") + (radio2.checked() ? "1" : "0");
        if (control == "combo") return std::to_string(combo.item_index());
        if (control == "pages") return std::to_string(pages.active_page());
        return "";
    }
};

enum class By { code, code_silently, user };

struct ControlRuleCase {
    std::string description;
    std::string control;  // edit, box, radios (value: the button 1 or 2), combo, pages, button
    By by;
    std::string value;
    int expected_runs;
    std::string expected_shown;
};

inline std::vector<ControlRuleCase> control_rule_cases() {
    return {
        {"edit set from code to its own text", "edit", By::code, "old", 0, "old"},
        {"edit set from code to a new text", "edit", By::code, "new", 1, "new"},
        {"edit set silently (set_edit_value)", "edit", By::code_silently, "new", 0, "new"},
        {"edit typed by the user (one key)", "edit", By::user, "t", 1, "t"},
        {"box set from code to its own state", "box", By::code, "0", 0, "0"},
        {"box set from code to a new state", "box", By::code, "1", 1, "1"},
        {"box clicked by the user", "box", By::user, "", 1, "1"},
        {"box set silently to a new state", "box", By::code_silently, "1", 0, "1"},
        {"radio checked from code unchecks its sibling silently", "radios", By::code, "2", 1, "01"},
        {"radio checked again from code", "radios", By::code, "1", 0, "10"},
        {"radio clicked by the user", "radios", By::user, "2", 1, "01"},
        {"radio checked silently unchecks its sibling", "radios", By::code_silently, "2", 0, "01"},
        {"combo set from code", "combo", By::code, "2", 0, "2"},
        {"combo chosen by the user", "combo", By::user, "2", 1, "2"},
        {"button clicked by the user", "button", By::user, "", 1, ""},
        {"page shown from code, hidden tab too", "pages", By::code, "1", 0, "1"},
        {"page chosen by the user", "pages", By::user, "2", 1, "2"},
    };
}

// Performs a case's action from code on the controls.
inline void act_by_code(RuleForm& f, const ControlRuleCase& c) {
    if (c.control == "edit") {
        if (c.by == By::code_silently)
            f.edit.set_text_silently(c.value);
        else
            f.edit.set_text(c.value);
    } else if (c.control == "box") {
        if (c.by == By::code_silently)
            f.box.set_checked_silently(c.value == "1");
        else
            f.box.set_checked(c.value == "1");
    } else if (c.control == "radios") {
        vcl::RadioButton& radio = c.value == "1" ? f.radio1 : f.radio2;
        if (c.by == By::code_silently)
            radio.set_checked_silently(true);
        else
            radio.set_checked(true);
    } else if (c.control == "combo") {
        f.combo.set_item_index(std::stoi(c.value));
    } else if (c.control == "pages") {
        f.pages.set_active_page(std::stoi(c.value));
    }
}

// Performs a case's user action on the controls themselves.
inline void act_by_user_on_controls(RuleForm& f, const ControlRuleCase& c) {
    if (c.control == "edit") f.edit.user_edit(c.value);
    if (c.control == "box") f.box.user_click();
    if (c.control == "radios") (c.value == "1" ? f.radio1 : f.radio2).user_click();
    if (c.control == "combo") f.combo.user_select(std::stoi(c.value));
    if (c.control == "pages") f.pages.user_select_page(std::stoi(c.value));
    if (c.control == "button") f.button.user_click();
}

}  // namespace tavo::testing_support
