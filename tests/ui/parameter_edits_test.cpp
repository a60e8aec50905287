#include "ui/main/parameter_edits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavo {
namespace {

std::unique_ptr<State> fresh() { return std::make_unique<State>(); }

class FakeEdit : public EditField {
  public:
    explicit FakeEdit(std::string text) : text_(std::move(text)) {}
    std::string text() const override { return text_; }
    void set_text(const std::string& text) override {
        if (text != text_) ++change_events;
        text_ = text;
    }
    void set_text_silently(const std::string& text) override {
        text_ = text;
        ++silent_sets;
    }
    void repaint() override { ++repaints; }
    int change_events = 0, silent_sets = 0, repaints = 0;

  private:
    std::string text_;
};

TEST(EditToFitparameter, ParsesClampsAndRoundsToSingle) {
    struct Case {
        const char* text;
        bool forward;
        double expected;
    };
    const Case cases[] = {
        {"0.1", true, static_cast<double>(0.1f)},
        {"7", true, 5},    // above max
        {"-3", true, 0},   // below min
        {"abc", true, 2},  // not a number: the old value stays
        {"", true, 2},
        {"1,5", true, 2},  // the decimal separator is a point
        {"1.5e0", true, 1.5},
        {" 2.5", true, 2.5},   // leading blanks are skipped
        {" 2.5 ", true, 2},    // a blank after the number is not part of it
        {"3x", true, 2},
        {"1e300", true, 2},  // beyond single precision: not a usable number
        {"4", false, 4},     // with fl_fw clear the actual value is edited
    };
    for (const Case& c : cases) {
        auto s = fresh();
        s->fl_fw = c.forward;
        Fitparameters p;
        p.fw = 2;
        p.actual = 2;
        p.min = 0;
        p.max = 5;
        FakeEdit edit(c.text);
        edit_to_fitparameter(*s, edit, p);
        EXPECT_EQ(c.forward ? p.fw : p.actual, c.expected) << c.text;
        EXPECT_EQ(c.forward ? p.actual : p.fw, 2) << c.text;
        EXPECT_EQ(edit.text(), c.text);
        EXPECT_EQ(edit.repaints, 1);
        EXPECT_EQ(edit.change_events + edit.silent_sets, 0);
    }
    EXPECT_NEAR(static_cast<double>(0.1f), 0.100000001490116, 1e-15);
    // An old value outside the bounds is clamped even when the text does not parse.
    auto s = fresh();
    Fitparameters p;
    p.fw = 9;
    p.max = 5;
    FakeEdit edit("none");
    edit_to_fitparameter(*s, edit, p);
    EXPECT_EQ(p.fw, 5);
}

TEST(SetEditValue, WritesWithoutTheChangeEvent) {
    FakeEdit edit("old");
    set_edit_value(edit, 3.1415926, 5);
    EXPECT_EQ(edit.text(), "3.1416");
    EXPECT_EQ(edit.silent_sets, 1);
    EXPECT_EQ(edit.change_events, 0);
    EXPECT_EQ(edit.repaints, 1);
    set_edit_value(edit, 3.14159, 5);  // the same text: not set again
    EXPECT_EQ(edit.silent_sets, 1);
    EXPECT_EQ(edit.repaints, 2);
}

}  // namespace
}  // namespace tavo
