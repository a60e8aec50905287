/*
 * Binds vcl forms to real Qt widgets and checks that both sides agree after simulated user input
 * and after changes made from code. In the binder tests a form is built first, then a container
 * and a Binder with recording services; only after bind can a control's widget or a menu item's
 * action be looked up. Messages for the user gather in the errors list of the services, where the
 * tests read them. The remaining tests cover the Qt services: the rewriting of file filters, the
 * directory chooser run as a live modal dialog, and the colour conversion.
 */
#include "ui/qt/binder.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "tests/ui/recording_services.h"
#include "tests/ui/vcl_rules.h"
#include "ui/qt/qt_services.h"
#include "ui/vcl/dialog.h"

namespace tavo {
namespace {

using namespace testing_support;

// Members are built in the order declared and destroyed in reverse: services exists before the
// binder that is constructed with it, and the binder goes before the container and the form that
// it was bound to.
struct BoundRuleForm {
    RecordingServices services;
    RuleForm form;
    QWidget container;
    Binder binder{services};

    BoundRuleForm() {
        container.resize(form.width(), form.height());
        binder.bind(form, &container, nullptr);
        // Qt reports a child as visible only when its ancestors are shown too. Without this, a
        // check that a hidden control's widget is invisible would pass whatever the binder did.
        container.show();
    }
    template <class W>
    W* widget(const vcl::Control& c) {
        // The cast gives null both when there is no widget and when it is of another class than W.
        // The throw then fails the test with the control's name instead of letting a null pointer
        // be used.
        W* w = qobject_cast<W*>(binder.widget(c));
        if (!w) throw std::logic_error("no widget for " + c.name());
        return w;
    }

    // A user's action on the widget of the case's control.
    void act_by_user(const ControlRuleCase& c) {
        if (c.control == "edit") {
            auto* e = widget<QLineEdit>(form.edit);
            // With the old text selected, the first key typed replaces it; otherwise the value
            // would be added to what is there.
            e->selectAll();
            QTest::keyClicks(e, QString::fromStdString(c.value));
        } else if (c.control == "box") {
            widget<QCheckBox>(form.box)->click();
        } else if (c.control == "radios") {
            widget<QRadioButton>(c.value == "1" ? form.radio1 : form.radio2)->click();
        } else if (c.control == "combo") {
            // Down from the item above the chosen one, as with the keyboard.
            auto* combo = widget<QComboBox>(form.combo);
            // For the value "2" this selects item 1, and the Down key then moves to item 2. For
            // "0" it selects -1, which is no item, and Down moves to the first. Setting the index
            // from code does not emit activated, which Qt keeps for a user's choice, so the key is
            // needed.
            combo->setCurrentIndex(std::stoi(c.value) - 1);
            QTest::keyClick(combo, Qt::Key_Down);
        } else if (c.control == "pages") {
            auto* tabs = widget<QTabWidget>(form.pages);
            // The rectangle is in the tab bar's own coordinates, so the click must go to the tab
            // bar and not to the tab widget.
            const QRect tab = tabs->tabBar()->tabRect(std::stoi(c.value));
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tab.center());
        } else if (c.control == "button") {
            QTest::mouseClick(widget<QPushButton>(form.button), Qt::LeftButton);
        }
    }

    // What the widgets of the case's control show, in the form of RuleForm::shown.
    std::string widget_shows(const std::string& control) {
        if (control == "edit") return widget<QLineEdit>(form.edit)->text().toStdString();
        if (control == "box") return widget<QCheckBox>(form.box)->isChecked() ? "1" : "0";
        // One digit for each button, radio1 first: "10" when the first is checked, "01" when the
        // second is.
        if (control == "radios")
            return std::string(widget<QRadioButton>(form.radio1)->isChecked() ? "1" : "0") +
                   (widget<QRadioButton>(form.radio2)->isChecked() ? "1" : "0");
        if (control == "combo") return std::to_string(widget<QComboBox>(form.combo)->currentIndex());
        if (control == "pages") return std::to_string(widget<QTabWidget>(form.pages)->currentIndex());
        // A control with no state to show, such as the button, gives the empty string, so its case
        // must expect the same.
        return "";
    }
};

TEST(Binder, WidgetsObeyTheRuleTable) {
    for (const ControlRuleCase& c : control_rule_cases()) {
        // A new form for each case, so that neither the handler count nor the state of one case
        // reaches the next.
        BoundRuleForm b;
        if (c.by == By::user)
            b.act_by_user(c);
        else
            act_by_code(b.form, c);
        EXPECT_EQ(b.form.handler_runs, c.expected_runs) << c.description;
        EXPECT_EQ(b.form.shown(c.control), c.expected_shown) << c.description;
        EXPECT_EQ(b.widget_shows(c.control), c.expected_shown) << c.description;
        EXPECT_TRUE(b.services.errors.empty()) << c.description;
    }
}

TEST(Binder, HiddenTabsDisabledControlsAndGeometry) {
    BoundRuleForm b;
    auto* tabs = b.widget<QTabWidget>(b.form.pages);
    // A hidden tab keeps its index in a QTabWidget, so page 2 is still asked for as 2 although
    // page 1 does not show.
    EXPECT_FALSE(tabs->isTabVisible(1));
    EXPECT_TRUE(tabs->isTabVisible(2));
    b.form.box.set_enabled(false);
    EXPECT_FALSE(b.widget<QCheckBox>(b.form.box)->isEnabled());
    b.form.edit.set_visible(false);
    EXPECT_FALSE(b.widget<QLineEdit>(b.form.edit)->isVisible());
    // Changed after bind, so the new bounds must reach a widget that already exists.
    b.form.combo.set_bounds({30, 40, 120, 21});
    EXPECT_EQ(b.binder.widget(b.form.combo)->geometry(), QRect(30, 40, 120, 21));
    // A check box is never narrower than designed, but may grow to its text.
    b.form.box.set_caption("a much longer caption than the design allows");
    const QWidget* box = b.binder.widget(b.form.box);
    EXPECT_GE(box->width(), b.form.box.width());
    EXPECT_GE(box->width(), box->sizeHint().width());
}

// A disabled label takes the style's disabled colour, an enabled one its own.
TEST(Binder, ADisabledLabelLooksDisabled) {
    RecordingServices services;
    vcl::Form form("f", "F", 200, 100);
    vcl::Label label(&form, "label", {10, 10, 80, 16}, "StdDev =");
    label.font_color = 0x0000FF;  // red, 0x00BBGGRR
    QWidget container;
    Binder binder(services);
    binder.bind(form, &container, nullptr);
    auto* w = qobject_cast<QLabel*>(binder.widget(label));
    ASSERT_NE(w, nullptr);
    label.set_enabled(false);
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // If the style's disabled colour were itself red, the checks below could not tell the two
    // colours apart.
    ASSERT_NE(disabled, QColor(Qt::red));
    // A palette holds a colour for each state, and Qt draws a disabled widget from the Disabled
    // group. The label's own red therefore stays in the Active group all the while, ready for when
    // it is enabled again.
    EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::WindowText), disabled);
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    label.set_enabled(true);
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
}

// Typed on Qt: a refused text leaves the value before the typing, and the
// edit shows the stored value once the focus has moved on.
TEST(Binder, AnEditShowsTheStoredValueWhenTheFocusLeavesIt) {
    struct Copy {
        uint8_t column = 7;
    };
    RecordingServices services;
    // The dialog makes its controls from these rows, and they are found again by name with get.
    // The field function returns the address of the member in the copy it is handed, and 0 to 255
    // is the full range of its uint8_t.
    vcl::TableDialog<Copy> d("d", "D", 200, 100, services, Copy{},
                             {{.kind = vcl::Kind::whole_edit, .name = "column", .cell = {10, 10, 60, 21},
                               .field = [](Copy& c, int) -> vcl::FieldRef { return &c.column; },
                               .lo = 0, .hi = 255},
                              {.kind = vcl::Kind::button, .name = "ok", .caption = "OK", .cell = {10, 50, 60, 25},
                               .coupling = vcl::button_ok}});
    d.fill();
    QWidget container;
    Binder binder(services);
    binder.bind(d, &container, nullptr);
    container.show();
    container.activateWindow();
    // Keyboard focus takes effect only in an active window; without the wait, the focus changes
    // that the test rests on might not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&container));
    auto* e = qobject_cast<QLineEdit*>(binder.widget(d.get<vcl::Edit>("column")));
    ASSERT_NE(e, nullptr);
    e->setFocus(Qt::MouseFocusReason);
    e->selectAll();
    // The keys arrive one by one, so the text passes through 3 and 30, both within the range,
    // before 300 is refused. The copy must then hold 7, from before the typing, and not 30.
    QTest::keyClicks(e, "300");
    EXPECT_EQ(d.copy().column, 7);
    // No box while typing: the edit is marked and its tooltip says why.
    EXPECT_TRUE(services.errors.empty());
    EXPECT_EQ(e->text(), "300");
    EXPECT_NE(e->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_TRUE(e->toolTip().contains("from 0 to 255")) << e->toolTip().toStdString();
    // Taking the focus away from the edit ends the typing: the text goes back to 7, the mark is
    // removed, and the one message is reported now.
    binder.widget(d.get<vcl::Button>("ok"))->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(e->text(), "7");
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(e->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST(Binder, AHandlerThatThrowsBecomesAMessage) {
    BoundRuleForm b;
    b.form.button.OnClick = [] { throw std::runtime_error("Directory out cannot be created."); };
    QTest::mouseClick(b.widget<QPushButton>(b.form.button), Qt::LeftButton);
    // An int is no std::exception and has no text, so it tests the path for anything else that is
    // thrown. Neither exception may pass out through Qt's event handling, which does not support
    // that.
    b.form.box.OnClick = [] { throw 42; };
    b.widget<QCheckBox>(b.form.box)->click();
    EXPECT_EQ(b.services.errors, (std::vector<std::string>{
                                     "Error: Directory out cannot be created.", "Error: Unknown error"}));
    // The box shows what the control holds after its handler failed.
    EXPECT_EQ(b.widget<QCheckBox>(b.form.box)->isChecked(), b.form.box.checked());
}

TEST(QtServices, FiltersInQtForm) {
    // The input alternates labels and patterns, split by "|"; Qt wants "label (patterns)" joined
    // by ";;", with spaces between patterns. A label that already ends in its own patterns is left
    // as it is, but "Images (*.bil)" with *.bil;*.bsq differs and gets the full list added. "*.*"
    // becomes "*", since in Qt the former misses names without a dot. A label without patterns
    // also gets "*".
    const struct {
        const char* filter;
        const char* expected;
    } cases[] = {
        {"Forward model (*.FWD)|*.FWD|Invers model (*.INV)|*.INV",
         "Forward model (*.FWD);;Invers model (*.INV)"},
        {"Spectra|*.txt;*.fwd|All files|*.*", "Spectra (*.txt *.fwd);;All files (*.*)"},
        {"Images (*.bil)|*.bil;*.bsq", "Images (*.bil) (*.bil *.bsq)"},
        {"Anything", "Anything (*)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qt_file_filter(c.filter).toStdString(), c.expected) << c.filter;
}

// The directory chooser takes a typed directory that does not exist: it asks,
// creates it on Yes and returns it; on No it stays open and creates nothing.
TEST(QtServices, DirectoryChooserCreatesATypedDirectoryAfterConfirmation) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path base = fs::path(::testing::TempDir()) / ("tavo_chooser_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    // No comes first because it must leave nothing behind; after Yes the folder would exist and
    // the second round would have no question to answer.
    for (const bool yes : {false, true}) {
        QtServices services;
        std::vector<std::string> asked;
        // 0: nothing typed yet; 1: the name is entered and Return is queued; 2: the question is
        // answered; 3: the chooser is cancelled. The timer fires again and again, and the step
        // keeps it from typing or cancelling twice.
        int step = 0;
        // Answers each modal window as it comes up: the chooser gets the typed
        // name and Return, the question Yes or No (after No the chooser is cancelled).
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                asked.push_back(box->text().toStdString());
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                step = 2;
            } else if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                if (step == 0) {
                    auto* edit = chooser->findChild<QLineEdit*>("fileNameEdit");
                    // The step stays 0, so the next tick tries again.
                    if (!edit) return;
                    edit->setText("new folder");
                    step = 1;
                    // Queued: the question it brings up runs its own loop,
                    // in which this timer must fire again.
                    QMetaObject::invokeMethod(
                        edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); }, Qt::QueuedConnection);
                } else if (step == 2) {
                    chooser->reject();
                    step = 3;
                }
            }
        });
        timer.start(20);
        // Returns only when the chooser has closed; until then the timer's function does its work
        // from inside this call.
        const std::optional<std::string> got = services.choose_directory("Select directory", base.string());
        timer.stop();
        ASSERT_EQ(asked.size(), 1u) << yes;
        EXPECT_NE(asked[0].find("new folder"), std::string::npos) << asked[0];
        const fs::path created = base / "new folder";
        EXPECT_EQ(fs::is_directory(created), yes);
        if (yes) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(fs::path(*got), created);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
    fs::remove_all(base);
}

TEST(QtServices, ColoursBetweenPlatformAndQtLayout) {
    EXPECT_EQ(qt_rgb(0xE1FFFF), 0xFFFFE1u);  // the plot background, light cream
    EXPECT_EQ(qt_rgb(0xFF0000), 0x0000FFu);  // blue
    // Three different bytes show that the outer two change places and the middle one stays: 12 34
    // 56 becomes 56 34 12. Doing it twice gives back the start, as the next check shows.
    EXPECT_EQ(bgr_from_qt_rgb(0x123456), 0x563412u);
    EXPECT_EQ(bgr_from_qt_rgb(qt_rgb(0xA1B2C3)), 0xA1B2C3u);
}

TEST(Binder, HintsCaptionsLeftOfTheBoxAndMenuSeparators) {
    RecordingServices services;
    struct Form : vcl::Form {
        vcl::CheckBox box{this, "box", {10, 10, 73, 17}, "C[0]"};
        // Spans x from 60 to 85, over the right end of the box, which reaches from 10 to 83. A
        // plain QWidget paints no background of its own, so the box would show through.
        vcl::Panel cover{this, "cover", {60, 0, 25, 40}};
        // Declared before its entries, which take its address as their parent. With no parent
        // itself, it is put on the menu bar through the form's menu list.
        vcl::MenuItem file{nullptr, "file", "&File"};
        vcl::MenuItem load{&file, "load", "&Load"};
        vcl::MenuItem line{&file, "line", vcl::MenuItem::separator_caption};
        vcl::MenuItem image{&file, "image", "Load image"};
        Form() : vcl::Form("f", "F", 200, 100) {
            box.hint = "concentration";
            box.caption_left = true;
            menu = {&file};
        }
    } form;
    QMainWindow window;
    auto* container = new QWidget;
    // The window takes ownership of the container, so it is not deleted here.
    window.setCentralWidget(container);
    Binder binder(services);
    binder.bind(form, container, window.menuBar());
    QWidget* box = binder.widget(form.box);
    EXPECT_EQ(box->toolTip().toStdString(), "concentration");
    // Right to left puts the caption to the left of the box.
    EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(binder.widget(form.cover)->autoFillBackground());  // covers what lies under it
    EXPECT_TRUE(binder.action(form.line)->isSeparator());
    form.line.set_visible(false);
    form.image.set_visible(false);
    EXPECT_FALSE(binder.action(form.line)->isVisible());
    EXPECT_FALSE(binder.action(form.image)->isVisible());
    EXPECT_TRUE(binder.action(form.load)->isVisible());
}

TEST(Binder, MenusOpenHintsAndCaptionsFromCode) {
    RecordingServices services;
    struct Form : vcl::Form {
        vcl::MenuItem display{nullptr, "display", "&Display"};
        // Has an entry of its own, so its action must carry a submenu, while depth stays a plain
        // entry.
        vcl::MenuItem water{&display, "water", "water"};
        vcl::MenuItem aw{&water, "aw", "a&W"};
        vcl::MenuItem depth{&display, "depth", "1 % depth"};
        Form() : vcl::Form("f", "F", 200, 100) {
            display.hint = "display input spectra";
            aw.hint = "absorption of water";
            menu = {&display};
        }
    } form;
    int openings = 0;
    // Gives a different result at each opening: "10 % depth" shown, "20 % depth" hidden, "30 %
    // depth" shown again. A menu that kept an earlier state would fail in the loop below.
    form.display.OnOpen = [&] {
        ++openings;
        form.depth.set_caption(std::to_string(openings * 10) + " % depth");
        form.depth.set_visible(openings % 2 == 1);
    };
    QMainWindow window;
    auto* container = new QWidget;
    window.setCentralWidget(container);
    Binder binder(services);
    binder.bind(form, container, window.menuBar());
    QMenu* menu = binder.action(form.display)->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "&Display");
    EXPECT_EQ(binder.action(form.display)->toolTip().toStdString(), "display input spectra");
    EXPECT_EQ(binder.action(form.aw)->toolTip().toStdString(), "absorption of water");
    EXPECT_EQ(binder.action(form.aw)->statusTip().toStdString(), "absorption of water");
    // A QMenu does not show the tooltips of its actions unless told to, so the hint on aw would
    // otherwise never appear.
    EXPECT_TRUE(binder.action(form.water)->menu()->toolTipsVisible());
    // Every opening runs OnOpen before the menu shows; what it sets is shown.
    QAction* depth = binder.action(form.depth);
    for (int i = 1; i <= 3; ++i) {
        // Unlike exec, popup returns at once, so the test can go on while the menu is open.
        menu->popup(QPoint(0, 0));
        QTest::qWait(10);
        EXPECT_EQ(openings, i);
        EXPECT_EQ(depth->text().toStdString(), std::to_string(i * 10) + " % depth");
        EXPECT_EQ(depth->isVisible(), i % 2 == 1);
        menu->close();
    }
    // A disabled menu title: the opening runs no handler.
    form.display.set_enabled(false);
    // A user cannot open a disabled menu, so the signal is sent by hand; the count must stay at
    // the 3 from the loop.
    emit menu->aboutToShow();
    EXPECT_EQ(openings, 3);
    EXPECT_TRUE(services.errors.empty());
}

}  // namespace
}  // namespace tavo
