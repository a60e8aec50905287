// The generic settings dialog as a user types into it key by key: what a
// text leaves in the working copy, which texts bring a message, and what the
// edit shows once the focus has left it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/recording_services.h"
#include "ui/vcl/dialog.h"

namespace tavo {
namespace {

using testing_support::RecordingServices;
using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;

struct Copy {
    float real = 2;        // "Real", 3 digits
    float capped = 2;      // "Capped", lowered to 100
    double wide = 2;       // "Wide", kept in double precision
    uint8_t byte = 7;      // "Byte", 0..255
    uint16_t word = 5;     // "Word", 0..65535
    int32_t count = 9;     // "Count", digits only
    double limit = 9e-05;  // "Limit", empty is 0
    bool manual = true;    // "Manual"; "Level" and "Unit" are enabled while it is ticked
    float level = 3;       // "Level", 3 digits; the label "High" is shown while it is above 10
};

using Dialog = vcl::TableDialog<Copy>;

std::vector<vcl::DialogRow<Copy>> rows() {
    using Row = vcl::DialogRow<Copy>;
    return {
        Row{.kind = Kind::real_edit, .name = "Real", .field = [](Copy& c, int) -> FieldRef { return &c.real; }},
        Row{.kind = Kind::real_edit, .name = "Capped",
            .field = [](Copy& c, int) -> FieldRef { return &c.capped; }, .rule = Rule::lower_to_bound,
            .bound = 100},
        Row{.kind = Kind::real_edit, .name = "Wide", .field = [](Copy& c, int) -> FieldRef { return &c.wide; },
            .double_precision = true},
        Row{.kind = Kind::whole_edit, .name = "Byte", .field = [](Copy& c, int) -> FieldRef { return &c.byte; },
            .lo = 0, .hi = 255},
        Row{.kind = Kind::whole_edit, .name = "Word", .field = [](Copy& c, int) -> FieldRef { return &c.word; },
            .lo = 0, .hi = 65535},
        Row{.kind = Kind::whole_edit, .name = "Count",
            .field = [](Copy& c, int) -> FieldRef { return &c.count; }, .rule = Rule::integer_text},
        Row{.kind = Kind::real_edit, .name = "Limit", .field = [](Copy& c, int) -> FieldRef { return &c.limit; },
            .digits = 2, .rule = Rule::empty_is_zero},
        Row{.kind = Kind::check, .name = "Manual", .field = [](Copy& c, int) -> FieldRef { return &c.manual; }},
        Row{.kind = Kind::real_edit, .name = "Level", .field = [](Copy& c, int) -> FieldRef { return &c.level; },
            .enabled_when = [](const Copy& c) { return c.manual; }},
        Row{.kind = Kind::label, .name = "Unit", .caption = "m", .enabled_when = [](const Copy& c) { return c.manual; }},
        Row{.kind = Kind::label, .name = "High", .caption = "high", .visible_when = [](const Copy& c) {
                return c.level > 10;
            }},
        Row{.kind = Kind::button, .name = "OK", .caption = "OK", .coupling = vcl::button_ok},
    };
}

struct TypingCase {
    const char* edit;
    const char* typed;         // typed key by key over the selected text
    double stored;             // the field afterwards
    bool refused;              // marked while typing, said once when the focus leaves
    const char* shown_after;   // the edit's text once the focus has left it
};

// Types text into an edit key by key, as a user does who tabs into it:
// the old text is selected, the first key replaces it (Backspace clears it
// for an empty text).
void type_keys(vcl::Edit& e, const std::string& text) {
    e.user_focus_by_tab();
    if (text.empty()) e.user_backspace();
    for (char c : text) e.user_key(c);
}

double stored(const Copy& c, const std::string& edit) {
    if (edit == "Real") return c.real;
    if (edit == "Capped") return c.capped;
    if (edit == "Wide") return c.wide;
    if (edit == "Byte") return c.byte;
    if (edit == "Word") return c.word;
    if (edit == "Count") return c.count;
    return c.limit;
}

TEST(TableDialogTyping, ATextLeavesOnlyWhatItSaysOrTheValueItReplaced) {
    const std::vector<TypingCase> cases = {
        // accepted
        {"Real", "0.25", 0.25, false, "0.25"},
        {"Real", "1e3", 1000, false, "1e3"},
        {"Wide", "0.1", 0.1, false, "0.1"},
        {"Byte", "255", 255, false, "255"},
        {"Word", "65535", 65535, false, "65535"},
        {"Count", "-12", -12, false, "-12"},
        {"Count", "987654321", 987654321, false, "987654321"},
        {"Limit", "1.5e-4", static_cast<double>(1.5e-4f), false, "1.5e-4"},
        // single precision
        {"Real", "0.1", static_cast<double>(0.1f), false, "0.1"},
        // refused: the value that stood before typing stays
        {"Real", "abc", 2, true, "2.00"},
        {"Real", "1,5", 2, true, "2.00"},
        {"Real", "1e39", 2, true, "2.00"},
        {"Real", "-0", 2, true, "2.00"},
        {"Real", "1e-320", 2, true, "2.00"},
        {"Real", " 5 ", 2, true, "2.00"},
        {"Wide", "1e400", 2, true, "2.00"},
        {"Wide", "1e-320", 2, true, "2.00"},
        {"Byte", "300", 7, true, "7"},
        {"Byte", "-1", 7, true, "7"},
        {"Byte", "-0", 7, true, "7"},
        {"Word", "70000", 5, true, "5"},
        {"Count", "2.5", 9, true, "9"},
        {"Count", "1e1", 9, true, "9"},
        {"Limit", "x", static_cast<double>(9e-05f), true, "9.0E-5"},
        // empty
        {"Real", "", 2, true, "2.00"},
        {"Byte", "", 7, true, "7"},
        {"Limit", "", 0, false, "0"},
        // clamped
        {"Capped", "250", 100, false, "100"},
        {"Capped", "1e39", 2, true, "2.00"},
        // rounded, ties to even
        {"Byte", "2.5", 2, false, "2"},
        {"Byte", "3.5", 4, false, "4"},
        {"Word", "7.5e3", 7500, false, "7.5e3"},
    };
    for (const TypingCase& c : cases) {
        RecordingServices services;
        Dialog d("table", "Table", 300, 200, services, Copy{}, rows());
        d.fill();
        vcl::Edit& e = d.get<vcl::Edit>(c.edit);
        type_keys(e, c.typed);
        EXPECT_EQ(stored(d.copy(), c.edit), c.stored) << c.edit << " \"" << c.typed << "\" while typing";
        // No message interrupts the typing; the refusal is marked at the
        // edit, whose text stays as typed while the focus is in it.
        EXPECT_TRUE(services.errors.empty()) << c.edit << " \"" << c.typed << "\"";
        EXPECT_EQ(!e.refusal().empty(), c.refused) << c.edit << " \"" << c.typed << "\"";
        EXPECT_EQ(e.text(), c.typed);
        e.focus_left();
        EXPECT_EQ(e.text(), c.shown_after) << c.edit << " \"" << c.typed << "\"";
        EXPECT_TRUE(e.refusal().empty());
        ASSERT_EQ(services.errors.size(), c.refused ? 1U : 0U) << c.edit << " \"" << c.typed << "\"";
        if (c.refused) {
            // The message is titled by what it says and names the value kept.
            EXPECT_NE(services.errors[0].find(std::string("stays ") + c.shown_after + "."), std::string::npos)
                << services.errors[0];
            EXPECT_NE(services.errors[0].find("Value not taken"), std::string::npos) << services.errors[0];
        }
        d.get<vcl::Button>("OK").user_click();
        EXPECT_EQ(d.modal_result(), vcl::ModalResult::ok) << c.edit << " \"" << c.typed << "\"";
        EXPECT_EQ(stored(d.copy(), c.edit), c.stored) << c.edit << " \"" << c.typed << "\" at OK";
    }
}

// The rows' enabling and visibility rules hold after filling and after every
// change: a box clicked, a text typed, a text written by code.
TEST(TableDialogRules, EnablingAndVisibilityFollowTheWorkingCopy) {
    struct Case {
        const char* what;
        Copy start;
        std::vector<std::pair<const char*, const char*>> typed;  // edit and text; "Manual" with "": a click
        bool manual;
        float level;
        bool level_enabled;
        bool high_visible;
    };
    const std::vector<Case> cases = {
        {"as filled", Copy{}, {}, true, 3, true, false},
        {"as filled, unticked and high", Copy{.manual = false, .level = 20}, {}, false, 20, false, true},
        {"unticked", Copy{}, {{"Manual", ""}}, false, 3, false, false},
        {"unticked and ticked again", Copy{}, {{"Manual", ""}, {"Manual", ""}}, true, 3, true, false},
        {"typed above 10", Copy{}, {{"Level", "12.5"}}, true, 12.5F, true, true},
        {"typed above 10, then back", Copy{}, {{"Level", "12.5"}, {"Level", "9"}}, true, 9, true, false},
        {"a refused text leaves the value and its rules", Copy{}, {{"Level", "1e39"}}, true, 3, true, false},
        {"typed, then unticked", Copy{}, {{"Level", "50"}, {"Manual", ""}}, false, 50, false, true},
    };
    for (const Case& c : cases) {
        RecordingServices services;
        Dialog d("table", "Table", 300, 200, services, c.start, rows());
        d.fill();
        for (const auto& [name, text] : c.typed) {
            if (std::string(name) == "Manual")
                d.get<vcl::CheckBox>(name).user_click();
            else
                type_keys(d.get<vcl::Edit>(name), text);
        }
        EXPECT_EQ(d.copy().manual, c.manual) << c.what;
        EXPECT_EQ(d.copy().level, c.level) << c.what;
        EXPECT_EQ(d.get<vcl::Control>("Level").enabled(), c.level_enabled) << c.what;
        EXPECT_EQ(d.get<vcl::Control>("Unit").enabled(), c.level_enabled) << c.what;
        EXPECT_EQ(d.get<vcl::Control>("High").visible(), c.high_visible) << c.what;
    }
    // A text written by code counts as a change.
    RecordingServices services;
    Dialog d("table", "Table", 300, 200, services, Copy{}, rows());
    d.fill();
    d.get<vcl::Edit>("Level").set_text("11");
    EXPECT_TRUE(d.get<vcl::Control>("High").visible());
}

// After the focus has left, the next typing starts from the value then
// stored; a text written by code is judged on its own.
TEST(TableDialogTyping, EachTypingStartsFromTheValueStoredBeforeIt) {
    RecordingServices services;
    Dialog d("table", "Table", 300, 200, services, Copy{}, rows());
    d.fill();
    vcl::Edit& e = d.get<vcl::Edit>("Byte");
    type_keys(e, "40");
    e.focus_left();
    type_keys(e, "400");
    EXPECT_EQ(d.copy().byte, 40);
    e.focus_left();
    EXPECT_EQ(e.text(), "40");
    type_keys(e, "12");
    e.set_text("30");  // code never rewrites what the user is typing
    EXPECT_EQ(e.text(), "12");
    EXPECT_EQ(d.copy().byte, 12);
    e.focus_left();
    e.set_text("30");
    EXPECT_EQ(d.copy().byte, 30);
    type_keys(e, "3x");
    EXPECT_EQ(d.copy().byte, 30);
}

// Keys at the cursor: typing after the text, then Backspace, as a user
// who clicked behind the old value does.
TEST(TableDialogTyping, KeysGoInAtTheCursor) {
    RecordingServices services;
    Dialog d("table", "Table", 300, 200, services, Copy{}, rows());
    d.fill();
    vcl::Edit& e = d.get<vcl::Edit>("Word");  // shows "5"
    for (char c : std::string("00")) e.user_key(c);
    EXPECT_EQ(e.text(), "500");
    EXPECT_EQ(d.copy().word, 500);
    e.user_backspace();
    EXPECT_EQ(e.text(), "50");
    EXPECT_EQ(d.copy().word, 50);
    EXPECT_EQ(e.cursor(), 2U);
}

}  // namespace
}  // namespace tavo
