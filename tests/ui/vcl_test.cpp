#include "ui/vcl/controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ui/vcl_rules.h"

namespace tavo::vcl {
namespace {

using namespace testing_support;

// Every rule of the table, applied to the controls directly.
TEST(VclEventRules, CodeVersusUserForEveryControlKind) {
    for (const ControlRuleCase& c : control_rule_cases()) {
        RuleForm form;
        if (c.by == By::user)
            act_by_user_on_controls(form, c);
        else
            act_by_code(form, c);
        EXPECT_EQ(form.handler_runs, c.expected_runs) << c.description;
        EXPECT_EQ(form.shown(c.control), c.expected_shown) << c.description;
    }
}

TEST(VclBusy, MarksWhileAScopeLivesAndAnExceptionCannotLeaveItMarked) {
    vcl::Busy busy;
    EXPECT_FALSE(busy.active());
    {
        const vcl::Busy::Scope outer(busy);
        {
            const vcl::Busy::Scope inner(busy);
            EXPECT_TRUE(busy.active());
        }
        EXPECT_TRUE(busy.active());  // the outer scope still lives
    }
    EXPECT_FALSE(busy.active());
    try {
        const vcl::Busy::Scope scope(busy);
        throw std::runtime_error("a fill that fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(busy.active());
}

// While a form defers its changes, what code writes into its controls (and
// into those of its panels) reaches their observers, the toolkit's widgets,
// only when the queue shows them: once a control, in the order of their
// first change, with what they hold then. Another form shows its changes
// at once, and so does the form after the deferral.
TEST(VclChangeQueue, KeepsTheChangesOfADeferringFormUntilShown) {
    vcl::Form form("Form", "deferring", 300, 200), other("Other", "at once", 300, 200);
    vcl::Panel panel(&form, "Panel", {0, 0, 100, 100});
    vcl::Edit in_form(&form, "InForm", {0, 0, 50, 21}), in_panel(&panel, "InPanel", {0, 30, 50, 21});
    vcl::Edit elsewhere(&other, "Elsewhere", {0, 0, 50, 21});
    std::vector<std::string> shown;
    for (vcl::Edit* e : {&in_form, &in_panel, &elsewhere})
        e->set_observer([&shown, e] { shown.push_back(e->name() + "=" + e->text()); });
    vcl::ChangeQueue queue;
    form.defer_changes(&queue);
    in_panel.set_text_silently("1");
    in_form.set_text_silently("2");
    in_panel.set_text_silently("3");
    elsewhere.set_text_silently("4");
    EXPECT_EQ(shown, std::vector<std::string>{"Elsewhere=4"});
    EXPECT_FALSE(queue.empty());
    form.defer_changes(nullptr);
    in_form.set_text_silently("5");
    queue.show();
    EXPECT_EQ(shown, (std::vector<std::string>{"Elsewhere=4", "InForm=5", "InPanel=3", "InForm=5"}));
    EXPECT_TRUE(queue.empty());
    queue.show();
    EXPECT_EQ(shown.size(), 4u);
}

TEST(VclEventRules, UserCannotChooseAHiddenTab) {
    RuleForm form;
    form.pages.user_select_page(1);
    EXPECT_EQ(form.pages.active_page(), 0);
    EXPECT_EQ(form.handler_runs, 0);
    form.page1.set_tab_visible(true);
    form.pages.user_select_page(1);
    EXPECT_EQ(form.pages.active_page(), 1);
    EXPECT_EQ(form.handler_runs, 1);
}

TEST(VclControls, HiddenOrDisabledControlsTakeNoUserInput) {
    RuleForm form;
    form.box.set_enabled(false);
    form.box.user_click();
    form.edit.set_visible(false);
    form.edit.user_edit("typed");
    form.panel.set_enabled(false);  // the button lies on the panel
    form.button.user_click();
    EXPECT_EQ(form.handler_runs, 0);
    EXPECT_FALSE(form.box.checked());
    EXPECT_EQ(form.edit.text(), "old");
    EXPECT_FALSE(form.button.accepts_input());
    EXPECT_TRUE(form.button.showing());
    form.panel.set_visible(false);
    EXPECT_FALSE(form.button.showing());
}

TEST(VclControls, ComboBoxItemRemovalMovesTheSelection) {
    RuleForm form;  // items a, b, c, d
    form.combo.set_item_index(3);
    form.combo.delete_item(1);
    EXPECT_EQ(form.combo.item_index(), 2);
    EXPECT_EQ(form.combo.text(), "d");
    form.combo.delete_item(2);  // the selected item itself
    EXPECT_EQ(form.combo.item_index(), -1);
    EXPECT_EQ(form.combo.text(), "");
    form.combo.set_item_index(7);  // no such item: nothing selected
    EXPECT_EQ(form.combo.item_index(), -1);
    EXPECT_EQ(form.handler_runs, 0);
}

TEST(VclControls, ObserverSeesEveryChangeFromCodeOnly) {
    RuleForm form;
    int notified = 0;
    form.edit.set_observer([&notified] { ++notified; });
    form.edit.set_text("new");
    form.edit.set_text("new");  // unchanged: nothing to show
    form.edit.set_text_silently("quiet");
    form.edit.set_top(99);
    form.edit.set_visible(false);
    EXPECT_EQ(notified, 4);
}

TEST(VclControls, MenuItemRunsOnlyWhenItAndItsParentsAreUsable) {
    MenuItem file(nullptr, "File", "&File");
    MenuItem exit(&file, "Exit", "E&xit");
    int runs = 0;
    exit.OnClick = [&runs] { ++runs; };
    exit.user_click();
    file.set_enabled(false);
    exit.user_click();
    file.set_enabled(true);
    exit.set_visible(false);
    exit.user_click();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(file.items().size(), 1u);
    EXPECT_EQ(file.items()[0], &exit);
}

TEST(VclControls, MenuOpeningAndCaptionsFromCode) {
    MenuItem bar(nullptr, "Display", "&Display");
    MenuItem sub(&bar, "water", "water");
    MenuItem item(&sub, "aW", "a&W");
    MenuItem line(&bar, "line", MenuItem::separator_caption);
    std::vector<std::string> opened;
    bar.OnOpen = [&] { opened.push_back("Display"); };
    sub.OnOpen = [&] { opened.push_back("water"); };
    item.OnOpen = [&] { opened.push_back("aW"); };
    bar.user_open();
    sub.user_open();
    item.user_open();  // no sub-items: nothing opens
    line.user_click();  // a separator is never chosen
    EXPECT_EQ(opened, (std::vector<std::string>{"Display", "water"}));
    // A disabled or hidden menu does not open, nor do the menus below it.
    bar.set_enabled(false);
    bar.user_open();
    sub.user_open();
    EXPECT_FALSE(item.accepts_input());
    bar.set_enabled(true);
    sub.set_visible(false);
    sub.user_open();
    EXPECT_EQ(opened.size(), 2u);
    // A caption changed from code is told to the observer once per change.
    int told = 0;
    item.set_observer([&told] { ++told; });
    item.set_caption("10 % depth");
    item.set_caption("10 % depth");
    EXPECT_EQ(item.caption(), "10 % depth");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(item.parent(), &sub);
}

TEST(VclControls, FormResizeAndKeysAndModalResult) {
    Form form("F", "Caption", 100, 50);
    int resized = 0, last_key = 0;
    form.OnResize = [&] { ++resized; };
    form.OnKeyDown = [&](int key) { last_key = key; };
    form.client_resized(300, 200);
    form.key_down(vk_escape);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(form.width(), 300);
    EXPECT_EQ(form.height(), 200);
    EXPECT_EQ(last_key, 27);
    EXPECT_EQ(form.modal_result(), ModalResult::none);
    form.set_modal_result(ModalResult::ok);
    EXPECT_EQ(form.modal_result(), ModalResult::ok);
}

}  // namespace
}  // namespace tavo::vcl
