/*
 * Drives the main window through its Qt widgets and checks the outcome in the widgets, in the form
 * behind them and in the files a run writes. The tests set up a WindowProgram with changed
 * settings, open it and then reach widgets through the binder, which leads from a control or menu
 * item of the form to its QWidget or QAction. click_start() returns when the run has ended, so
 * anything meant to happen during a run is queued before it, as a posted key or a zero timer.
 * Questions take their answers from lists in p.services filled beforehand, and the questions and
 * errors shown are recorded there for the checks.
 */
#include "ui/qt/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <set>

#include "core/number_format.h"
#include "ui/main/plot_drawing.h"

#include "tests/qt/window_program.h"
#include "tests/ui/run_support.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
namespace L = ini_line;

// Line of fl_fresnel_view in the settings file.
constexpr int fresnel_view_line = 305;

// Line of the change list that differs between any two runs.
bool timing_line(const std::string& line) { return line.rfind("Calculation time = ", 0) == 0; }

// Takes the files by value, so the caller's map keeps its timing lines. The filter runs over every
// file, which leaves two runs comparable line by line.
std::map<std::string, std::vector<std::string>> without_timing(
    std::map<std::string, std::vector<std::string>> files) {
    // The binding has to be a reference: erase_if shortens the vector in the map itself, and a
    // copy would leave the result unfiltered.
    for (auto& [name, lines] : files) std::erase_if(lines, timing_line);
    return files;
}

// A process has one primary screen, so a run of this test checks at most one row of the table;
// covering both rows takes one run for each screen configuration.
TEST(MainWindowSize, FollowsTheScreen) {
    // Screen sizes are set by the offscreen platform's configuration file.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The client area keeps its width of 976 on both screens. On the 720 pixel screen it is 50
    // pixels lower (634 instead of 684), and the window is aligned to the top edge.
    const struct {
        int screen_width, screen_height, client_width, client_height;
        bool at_top;
    } cases[] = {{1920, 1080, 976, 684, false}, {1280, 720, 976, 634, true}};
    WindowProgram p(true);
    p.open();
    // Rows for other screens are skipped, so without this flag an unlisted screen size would pass
    // with nothing checked.
    bool known = false;
    for (const auto& c : cases) {
        if (screen != QSize(c.screen_width, c.screen_height)) continue;
        known = true;
        EXPECT_EQ(p.window->canvas().size(), QSize(c.client_width, c.client_height));
        EXPECT_EQ(p.window->form().geometry().align_top, c.at_top);
        if (c.at_top) {
            EXPECT_EQ(p.window->frameGeometry().top(), 0);
        }
    }
    EXPECT_TRUE(known) << "no expectation for a screen of " << screen.width() << " x "
                       << screen.height();
    EXPECT_EQ(p.window->windowTitle().toStdString(), "TAVO - Lumenaro");
}

// The tab order is tested with real key presses and not by reading focus policies, so the counter
// is noticed however it came into the chain.
TEST(MainWindowControls, CounterIsAFlatFieldOutsideTheTabOrder) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    // Tab skips hidden widgets, so with a hidden counter the loop below would pass whatever its
    // focus policy.
    form.Counter.set_visible(true);  // as during a series
    auto* counter = qobject_cast<QLineEdit*>(p.window->binder().widget(form.Counter));
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(counter->isReadOnly());
    EXPECT_FALSE(counter->hasFrame());
    // Tabbing round the window passes Start and the type list, never the counter.
    QWidget* start = p.window->binder().widget(form.StartButton);
    // Qt gives the keyboard focus only to a widget of the active window; without this call
    // focusWidget() need not be the Start button.
    p.window->activateWindow();
    start->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), start);
    bool reached_type_list = false;
    // The frames' edits and boxes lie on the way as well.
    for (int i = 0; i < 200 && !reached_type_list; ++i) {
        // The key goes to whichever widget has the focus now, so each press goes on from where the
        // last one ended. The limit of 200 presses ends the loop if the type list is never
        // reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), counter) << "after " << i + 1 << " tabs";
        reached_type_list |= QApplication::focusWidget() == p.window->binder().widget(form.ComboBox);
    }
    // Without this check a focus stuck on Start would pass too, since it never lands on the
    // counter.
    EXPECT_TRUE(reached_type_list);
}

// The counter grows to its text, to the left of its right edge: a series of
// 10^10 spectra reads whole, not as "0000000000".
TEST(MainWindowControls, CounterShowsLongCountsWhole) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    auto* counter = qobject_cast<QLineEdit*>(p.window->binder().widget(form.Counter));
    ASSERT_NE(counter, nullptr);
    // The edge comes from the control's own bounds and is the fixed point of the test. If a text
    // needs 30 pixels more than the control is wide, the widget has to start 30 pixels further
    // left and still end here.
    const int right = form.Counter.left() + form.Counter.width();
    // The texts have 5, 15 and 15 characters. The short one checks that the widget never gets
    // narrower than its control, the long ones that it grows.
    for (const char* text : {"N = 9", "123/10000000000", "N = 10000000000"}) {
        form.Counter.set_text_silently(text);
        form.Counter.set_visible(true);
        EXPECT_EQ(counter->text().toStdString(), text);
        EXPECT_GE(counter->width(), form.Counter.width()) << text;
        // horizontalAdvance() measures the text alone; the 8 pixels are room for what the edit
        // keeps free beside it.
        EXPECT_GE(counter->width(), counter->fontMetrics().horizontalAdvance(counter->text()) + 8) << text;
        EXPECT_EQ(counter->x() + counter->width(), right) << text;
    }
}

// The three checks form a chain from left to right: the edit holds its text, it ends before the
// Log box, and the box ends inside the frame. Widening the edit without moving the box breaks the
// second, and moving the box too far breaks the third. Steps and Log are counted from 1.
TEST(MainWindowControls, StepsEditsShowFiveDigitCountsWholeBesideTheirLogBox) {
    WindowProgram p(true);
    p.open();
    TFrameBatch& frame = p.window->form().Frame_Batch1;
    for (int k = 1; k <= 3; ++k) {
        auto* steps = qobject_cast<QLineEdit*>(p.window->binder().widget(*frame.Steps[k]));
        QWidget* log = p.window->binder().widget(*frame.Log[k]);
        ASSERT_NE(steps, nullptr);
        ASSERT_NE(log, nullptr);
        EXPECT_GE(steps->width(), steps->fontMetrics().horizontalAdvance("99999") + 8) << k;
        EXPECT_LT(steps->x() + steps->width(), log->x()) << k;
        EXPECT_LE(log->x() + log->width(), frame.width()) << k;
    }
}

TEST(MainWindowRun, StartOnTheExampleSeriesWritesTheCommandLinesFiles) {
    // The window shows its frames before Start, which take rho_L from the
    // viewing angle and rho_dd from the sun angle; a command-line run starts
    // from the same values.
    WindowProgram p(true, {{fresnel_view_line, "1"}});
    // The command-line program runs first, on the settings file that the window reads afterwards,
    // and its files are the reference.
    const ProcessResult cmd = p.program.run({p.program.path("TAVO4.INI")});
    ASSERT_EQ(cmd.exit_status, 0) << cmd.err;
    // Both runs write to results_demo. The reference has to be moved away before the window's run,
    // or its files would be overwritten and the comparison would read one run twice.
    fs::rename(p.program.path("results_demo"), p.program.path("results_command_line"));

    // The user's locale writes numbers with a decimal comma; the files must not.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // A missing locale does not fail the test; the files are still compared, only without the
    // decimal comma in play.
    if (!german) std::cerr << "note: de_DE.UTF-8 is not installed; the run uses the C locale\n";
    p.open();
    p.click_start();
    // The locale belongs to the whole process, so it is set back before the files are read and
    // before later tests format numbers.
    std::setlocale(LC_ALL, "C");

    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    const auto window_files = read_directory(p.program.path("results_demo"));
    const auto command_line_files = read_directory(p.program.path("results_command_line"));
    // Nine spectra with two files each are 18, and the three others make 21. The fixed count also
    // keeps two empty directories from passing as equal.
    ASSERT_EQ(window_files.size(), 21u);  // B1..B9 .fwd and .inv, CHANGES, FITPARS, the settings
    const auto window_lines = without_timing(window_files);
    const auto command_line_lines = without_timing(command_line_files);
    for (const auto& [name, lines] : command_line_lines) {
        const auto it = window_lines.find(name);
        ASSERT_NE(it, window_lines.end()) << name;
        // Equal lengths are asserted first because the loop below uses one index for both files.
        ASSERT_EQ(it->second.size(), lines.size()) << name;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(it->second[i], lines[i]) << name << " line " << i + 1;
    }
    EXPECT_EQ(p.window->form().Counter.text(), "N = 9");
    EXPECT_FALSE(p.window->form().busy());
    EXPECT_TRUE(p.window->binder().widget(p.window->form().StartButton)->isEnabled());
}

// The series stops after its first spectrum: the report has a line for B1 and none for B2, yet it
// ends with its statistics as a full run's does.
TEST(MainWindowRun, PausePostedDuringASeriesStopsItWithTheReportClosed) {
    WindowProgram p(true);
    p.open();
    p.services.answers = {true};  // "Abort inversion?" answered Yes
    // The key is posted, not sent: it waits in the event queue until the run handles events. A key
    // sent here would be dealt with before there is a run to stop.
    post_key(&p.window->canvas(), Qt::Key_Pause);
    p.click_start();
    EXPECT_EQ(p.services.questions, std::vector<std::string>{"Abort inversion?"});
    EXPECT_TRUE(p.window->form().engine().stopped_by_user());
    const std::string out = p.program.path("results_demo");
    const std::vector<std::string> report = read_lines(out + "/FITPARS.TXT");
    // The tab belongs to the prefix, so that a longer name such as B10 would not count as B1.
    EXPECT_EQ(lines_starting_with(report, "B1\t").size(), 1u);
    EXPECT_TRUE(lines_starting_with(report, "B2\t").empty());
    EXPECT_EQ(lines_starting_with(report, "mean=").size(), 1u);  // closed with its statistics
    const std::vector<std::string> changes = read_lines(out + "/CHANGES.TXT");
    // A stopped run still completes the change list with its calculation time and leaves a copy of
    // the settings beside the results.
    EXPECT_EQ(lines_starting_with(changes, "Calculation time = ").size(), 1u);
    EXPECT_TRUE(fs::exists(out + "/TAVO4.INI"));
}

TEST(MainWindowRun, AStartPostedDuringARunDoesNothing) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    QWidget* start = p.window->binder().widget(form.StartButton);
    // Both flags start with the opposite of what is expected below, so the test fails if the timer
    // never fires.
    bool seen_busy = false, start_enabled = true;
    // A zero timer fires when events are next handled, and as click_start() follows directly, that
    // is inside the run.
    QTimer::singleShot(0, [&] {
        seen_busy = form.busy();
        start_enabled = start->isEnabled();
        // A click on the widget, a click on the control and the handler itself.
        QTest::mouseClick(start, Qt::LeftButton);
        // Disabling the widget stops a mouse click but not these two calls. The direct call of the
        // handler passes by every enabled state, so the form itself has to turn away a start while
        // it is busy.
        form.StartButton.user_click();
        form.StartButtonClick();
    });
    p.click_start();
    EXPECT_TRUE(seen_busy);
    EXPECT_FALSE(start_enabled);
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    const std::vector<std::string> report = read_lines(p.program.path("results_demo/FITPARS.TXT"));
    EXPECT_EQ(lines_starting_with(report, "B").size(), 9u);  // one series of nine fits
    EXPECT_EQ(lines_starting_with(report, "mean=").size(), 1u);
    EXPECT_TRUE(start->isEnabled());
}

TEST(MainWindowRun, AFailingRunShowsItsMessageAndTheWindowStaysUsable) {
    // Both output directories, for the forward and for the inverse results, are set to the same
    // name, so the single file made below blocks both.
    WindowProgram p(true, {}, {{L::dir_svFwd, "out"}, {L::dir_svInv, "out"}});
    p.open();
    // The output directory made at start-up is replaced by a file.
    fs::remove_all(p.program.path("out"));
    // A file in the place of the directory makes its creation fail for every user, while missing
    // write permission would not stop a privileged one. The swap comes after open(), as start-up
    // makes the directory.
    p.program.write_text("out", {"a file where a directory should be"});
    p.click_start();
    // Exactly one message is expected, and the assertion also guards the access to errors[0]
    // below.
    ASSERT_EQ(p.services.errors.size(), 1u);
    EXPECT_NE(p.services.errors[0].find("cannot be created"), std::string::npos)
        << p.services.errors[0];
    EXPECT_FALSE(p.window->form().busy());
    EXPECT_TRUE(p.window->binder().widget(p.window->form().StartButton)->isEnabled());
    EXPECT_TRUE(p.window->isVisible());
}

TEST(MainWindowRun, ClosingDuringARunAsksAndClosesWhenTheRunHasEnded) {
    WindowProgram p(true);
    p.open();
    p.services.answers = {true};
    // The close request arrives while the run is on. It asks the same question as the Pause key,
    // and after Yes the window is gone by the time click_start() returns.
    QTimer::singleShot(0, [&] { p.window->close(); });
    p.click_start();
    EXPECT_EQ(p.services.questions, std::vector<std::string>{"Abort inversion?"});
    EXPECT_FALSE(p.window->isVisible());
    const std::vector<std::string> report = read_lines(p.program.path("results_demo/FITPARS.TXT"));
    // How far the series gets depends on when the request is handled, so the test asks only for
    // fewer than nine fits and for a closed report.
    EXPECT_LT(lines_starting_with(report, "B").size(), 9u);
    EXPECT_EQ(lines_starting_with(report, "mean=").size(), 1u);
}

// During a run on a thread of its own the window's thread waits for its
// events: a wake from the run's thread ends the wait, also one that came
// before it, and with nothing to handle the wait ends at its timeout.
TEST(MainWindowEvents, AWaitEndsWhenWokenFromAnotherThreadOrAtItsTimeout) {
    WindowProgram p(true);
    p.open();
    // The limit is wide so that a slow or loaded machine does not fail the test; a time near it
    // would mean a wait that missed its wake.
    EXPECT_LT(woken_waits(*p.window), std::chrono::minutes(5));
}

TEST(MainWindowKeys, EscapeAsksAndYesCloses) {
    // Yes closes the window, so each answer gets a program of its own. No and Cancel have the same
    // effect here: the window stays.
    for (const auto answer : {Services::Answer::no, Services::Answer::cancel, Services::Answer::yes}) {
        WindowProgram p(true);
        p.open();
        p.services.three_way_answers = {answer};
        QTest::keyClick(p.window.get(), Qt::Key_Escape);
        EXPECT_EQ(p.services.questions, std::vector<std::string>{"Programm beenden?"});
        EXPECT_EQ(p.window->isVisible(), answer != Services::Answer::yes);
    }
}

// Follows one fitted spectrum from the run's state to the places where the user sees it: the
// result frame, the parameter's edit and the legend.
TEST(MainWindowRun, SingleInversionShowsTheResultFrameAndTheLegend) {
    WindowProgram p(false);
    p.open();
    TForm1& form = p.window->form();
    p.load_measurement(p.program.path("data/meas/Rrs_demo.txt"));
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    p.click_start();
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    // Shows that a fit really took place; otherwise the texts below could agree with a state that
    // no fit has touched.
    ASSERT_GT(p.state->run.fit_iterations, 0);
    QWidget* result = p.window->binder().widget(form.Frame_Res1);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisible());
    auto* iterations = qobject_cast<QLineEdit*>(p.window->binder().widget(form.Frame_Res1.Iterations));
    ASSERT_NE(iterations, nullptr);
    // The expected text is made from the state with the program's own formatter, so the check is
    // that the edit shows the run's value, not that the value is right.
    EXPECT_EQ(iterations->text().toStdString(), format_significant(p.state->run.fit_iterations, 1));
    // The fitted C[0] in its edit, the fit box shown.
    auto* c0 = qobject_cast<QLineEdit*>(p.window->binder().widget(*form.Frame_r1.edit(p_C0)));
    ASSERT_NE(c0, nullptr);
    EXPECT_EQ(c0->text().toStdString(), format_significant(p.state->params.C[0].actual, 4));
    EXPECT_FALSE(p.window->binder().widget(*form.Frame_r1.PanelGray)->isVisible());
    // The legend names the measurement and the fit.
    const PlotScene scene = tavo::Zeichne(*p.state, form.width(), form.height(),
                                          [&](const std::string& text, bool bold) {
                                              // The legend's layout depends on text widths, so the
                                              // scene is given the window's own measurement.
                                              return p.window->measure_text(text, bold);
                                          });
    // The scene is a list of drawing commands and can be searched without painting. A set is
    // enough because neither order nor repetition matters.
    std::set<std::string> texts;
    for (const DrawCommand& c : scene.commands) texts.insert(c.text);
    EXPECT_TRUE(texts.count("Measurement") && texts.count("Fit"));
}

TEST(MainWindowFrames, FocusEnteringTheParameterFrameClearsTheComputedCaptions) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    p.window->activateWindow();
    // The focus has to be outside the frame first, or setting it on the C[0] edit would not count
    // as entering.
    p.window->binder().widget(form.StartButton)->setFocus(Qt::OtherFocusReason);
    // Puts in a caption by hand where a calculation would leave one. The display menu also goes by
    // ParText: a spectrum whose ParText is empty is not offered there.
    p.state->spectra.spec_Rrs->ParText = "Remote sensing reflectance";
    p.window->binder().widget(*form.Frame_r1.edit(p_C0))->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(p.state->spectra.spec_Rrs->ParText, "");
    // Moving within the frame is no new entry.
    p.state->spectra.spec_Rrs->ParText = "again";
    p.window->binder().widget(*form.Frame_r1.edit(p_C1))->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(p.state->spectra.spec_Rrs->ParText, "again");
}

// Start disabled for a run makes Qt move the focus on into the parameter
// frame: that entry is the program's, and the computed captions stay.
TEST(MainWindowFrames, FocusThatTheProgramMovesIntoTheFrameRunsNoEntry) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    p.window->activateWindow();
    QWidget* frame = p.window->binder().widget(form.Frame_r1);
    ASSERT_NE(frame, nullptr);
    // The widget before the frame's first edit in the tab order has the focus.
    QWidget* first = p.window->binder().widget(*form.Frame_r1.edit(p_C0));
    QWidget* before = first->previousInFocusChain();
    // Walks backwards past widgets that Tab would not stop at and past the frame with its
    // contents. What remains is the widget from which the next step forward leads into the frame,
    // whatever the layout puts there.
    while (before && (!(before->focusPolicy() & Qt::TabFocus) || before == frame || frame->isAncestorOf(before) ||
                      !before->isEnabled() || !before->isVisible()))
        before = before->previousInFocusChain();
    ASSERT_NE(before, nullptr);
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), before);
    p.state->spectra.spec_Rrs->ParText = "Remote sensing reflectance";
    // The control of that widget is disabled by code, as a run disables Start.
    vcl::Control* control = nullptr;
    // The binder leads from control to widget only, so the way back is a search through the whole
    // tree of controls. A std::function is used because the lambda has to call itself by name.
    std::function<void(vcl::Control&)> find = [&](vcl::Control& c) {
        if (p.window->binder().widget(c) == before) control = &c;
        for (vcl::Control* child : c.children()) find(*child);
    };
    find(form);
    ASSERT_NE(control, nullptr);
    // Qt moves the focus on when the widget that has it is disabled, which here leads into the
    // frame without any act of the user.
    control->set_enabled(false);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Makes sure that the focus did enter the frame; had it gone elsewhere, the unchanged caption
    // would prove nothing.
    ASSERT_TRUE(frame->isAncestorOf(QApplication::focusWidget())) << before->objectName().toStdString();
    EXPECT_EQ(p.state->spectra.spec_Rrs->ParText, "Remote sensing reflectance");
}

TEST(MainWindowFrames, ParameterFrameScrollsOnALowWindow) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    auto* area = qobject_cast<QScrollArea*>(p.window->binder().widget(form.Frame_r1));
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    // A window as high as the frame needs no bar.
    EXPECT_EQ(bar->maximum(), 0);
    // On a client area of 400 pixels the frame is 400 high and its rows scroll.
    form.client_resized(form.width(), 400);
    // Layout and scroll range may be brought up to date by queued events, so these are handled
    // before the sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(area->height(), 400);
    // The content keeps its full height of 512 while the visible part has 400, which leaves 512 -
    // 400 = 112 pixels to scroll.
    EXPECT_EQ(area->widget()->height(), 512);
    EXPECT_EQ(bar->maximum(), 112);
    // With tracking on, the rows move while the user drags the bar and not only when it is
    // released.
    EXPECT_TRUE(bar->hasTracking());
    QWidget* last = p.window->binder().widget(*form.Frame_r1.edit(p_view));
    ASSERT_NE(last, nullptr);
    // Gives the lower edge of the last edit in coordinates of the visible part. It is worked out
    // anew at each call, so the same lambda serves before and after scrolling.
    const auto bottom_in_view = [&] { return last->mapTo(area->viewport(), QPoint(0, last->height())).y(); };
    EXPECT_GT(bottom_in_view(), 400);  // below the visible part
    bar->setValue(bar->maximum());
    EXPECT_LE(bottom_in_view(), 400);
    // The bar's width is taken from the content: the right column stays whole.
    QWidget* right = p.window->binder().widget(*form.Frame_r1.edit(p_g_dsa));
    EXPECT_LE(right->geometry().right(), area->viewport()->width());
}

TEST(MainWindowMenu, FileMenuHasSeparatorsAndHidesTheImageItems) {
    WindowProgram p(true);
    p.open();
    TForm1& form = p.window->form();
    QAction* separator = p.window->binder().action(form.N1);
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_FALSE(p.window->binder().action(form.Load_img)->isVisible());
    EXPECT_TRUE(p.window->binder().action(form.LoadINIfile1)->isVisible());
    EXPECT_EQ(p.window->binder().action(form.LoadINIfile1)->text().toStdString(), "Load INI-file");
}

// Unlike the Escape key, this menu item asks nothing when no run is going on.
TEST(MainWindowMenu, FileExitClosesWithoutAsking) {
    WindowProgram p(true);
    p.open();
    p.window->binder().action(p.window->form().Beenden1)->trigger();
    EXPECT_FALSE(p.window->isVisible());
    EXPECT_TRUE(p.services.questions.empty());
}

// The Qt menu of a bound submenu or menu title.
QMenu* menu_of(WindowProgram& p, const vcl::MenuItem& item) {
    // The result is null both for an item the binder does not know and for one that opens no menu.
    QAction* a = p.window->binder().action(item);
    return a ? a->menu() : nullptr;
}

// Opens a bound menu as the user does and closes it again.
void open_and_close(QMenu* menu) {
    // popup() returns at once, where exec() would wait for the user. It also announces the
    // opening, which is when the display menu brings its items up to date.
    menu->popup(QPoint(10, 10));
    QTest::qWait(10);
    menu->close();
}

TEST(MainWindowMenu, DisplayMenuFollowsTheSpectraAtEveryOpening) {
    WindowProgram p(true);
    p.open();
    DisplayMenu& display = p.window->form().Display;
    Binder& binder = p.window->binder();
    QMenu* menu = menu_of(p, display.Display2);
    ASSERT_NE(menu, nullptr);
    QAction* a = binder.action(*display.item("a1"));
    QAction* iop = binder.action(*display.item("IOP1"));
    QAction* depth = binder.action(*display.item("kz90"));
    // No calculation has run yet, so the spectra have no captions; the item of a spectrum and the
    // submenu around it are both hidden.
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(iop->isVisible());
    p.state->spectra.spec_a->ParText = "Absorption";
    p.state->spectra.spec_z_pEd->ParText = "Depth";
    p.state->session.pEd = 10;
    // Changes of the state reach the menu only when it opens. One caption is enough to show both
    // the item a1 and its submenu IOP1, and pEd = 10 gives the text "10 % depth".
    open_and_close(menu);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(iop->isVisible());
    EXPECT_TRUE(depth->isVisible());
    EXPECT_EQ(depth->text().toStdString(), "10 % depth");
    p.state->spectra.spec_a->ParText.clear();
    p.state->session.pEd = 1;
    // The second opening has to take back what the first one showed, so visibility and text are
    // worked out afresh and not only added to.
    open_and_close(menu);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(iop->isVisible());
    EXPECT_EQ(depth->text().toStdString(), "1 % depth");
    // Separators, hints, hidden rows.
    EXPECT_TRUE(binder.action(*display.item("N7"))->isSeparator());
    EXPECT_EQ(binder.action(*display.item("aw1"))->toolTip().toStdString(), "absorption of water");
    EXPECT_EQ(binder.action(display.Display2)->toolTip().toStdString(), "display input spectra");
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_FALSE(binder.action(*display.item("Private1"))->isVisible());
    EXPECT_FALSE(binder.action(*display.item("tA"))->isVisible());
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
}

TEST(MainWindowMenu, OneItemOfEverySubmenuPlotsItsSpectrum) {
    WindowProgram p(false, {}, {});
    p.open();
    TForm1& form = p.window->form();
    // With inversion off, Start runs a forward calculation, which fills the spectra that the menu
    // can then offer.
    p.state->batch.fl_invert = false;
    p.click_start();
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    // The opening updates which items are shown; choosing before it would go by the state from
    // before the calculation.
    open_and_close(menu_of(p, form.Display.Display2));
    // The first shown item of every shown submenu, and one item of the menu itself.
    std::vector<const DisplayMenuRow*> chosen;
    std::set<std::string> done;
    int submenus_shown = 0;
    for (const DisplayMenuRow& r : display_menu_table()) {
        if (r.submenu) {
            if (form.Display.item(r.name)->visible()) ++submenus_shown;
            continue;
        }
        const vcl::MenuItem* it = form.Display.item(r.name);
        // Passes over rows without a spectrum, items that take no input and menus that already
        // have their item. The parent's name is the key, so the first usable row of each menu is
        // taken.
        if (!r.spectrum || !it->accepts_input() || done.count(r.parent)) continue;
        done.insert(r.parent);
        // The address of the row is kept beyond this loop, which relies on the table lasting as
        // long as the test.
        chosen.push_back(&r);
    }
    EXPECT_EQ(submenus_shown, 12);  // all but "private"
    // One item from each of the 12 shown submenus and one from the menu itself make 13.
    ASSERT_EQ(chosen.size(), 13u);
    for (const DisplayMenuRow* r : chosen) {
        QAction* a = p.window->binder().action(*form.Display.item(r->name));
        ASSERT_NE(a, nullptr) << r->name;
        // A count that the action cannot leave by chance: finding 1 afterwards shows that the
        // action set it.
        p.state->run.nr_curves = 5;
        a->trigger();
        const Attr_spec& spectrum = r->spectrum.in(*p.state);
        EXPECT_EQ(p.state->run.nr_curves, 1) << r->name;
        EXPECT_EQ(p.state->session.ylabel, spectrum.ParText) << r->name;
        // Channels count from 1; every 40th is compared, which is enough to tell the spectra
        // apart.
        for (int k = 1; k <= p.state->run.N_channels; k += 40)
            EXPECT_EQ(p.state->curves[1]->y[k], spectrum.y[k]) << r->name << " channel " << k;
    }
    // A hidden row's action does nothing.
    p.state->spectra.spec_Stest->y[10] = 4321;
    p.window->binder().action(*form.Display.item("Stest1"))->trigger();
    // 4321 marks the hidden spectrum. Had its action run, the first curve would hold this value at
    // channel 10.
    EXPECT_NE(p.state->curves[1]->y[10], 4321);
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
}

TEST(MainWindowMenu, StartAfterDisplayingWaterAbsorptionFitsTheLoadedMeasurement) {
    WindowProgram p(false);
    p.open();
    TForm1& form = p.window->form();
    p.load_measurement(p.program.path("data/meas/Rrs_demo.txt"));
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    // A copy, not a reference: the later comparison needs the values as loaded, even if displaying
    // another spectrum were to change them.
    const Attr_spec measured = *p.state->spectra.spec_meas;
    open_and_close(menu_of(p, form.Display.Display2));
    p.window->binder().action(*form.Display.item("aw1"))->trigger();
    // Confirms that the display replaced the first curve, which is where the measurement has to be
    // again after Start.
    ASSERT_EQ(p.state->curves[1]->y[50], p.state->spectra.spec_aW->y[50]);
    p.click_start();
    ASSERT_TRUE(p.services.errors.empty()) << p.services.errors.front();
    EXPECT_EQ(p.state->curves[1]->ParText, "Measurement");
    for (int k = 1; k <= p.state->run.N_channels; k += 25)
        EXPECT_EQ(p.state->curves[1]->y[k], measured.y[k]) << k;
    // The fit matches the measurement, not water absorption.
    EXPECT_LT(p.state->run.fit_residuum, 0.01);
}

TEST(MainWindowMenu, OptionsAndHelpShowTheirDialogs) {
    WindowProgram p(true);
    p.open();
    OptionsMenuItems& o = p.window->form().options_items;
    std::vector<std::string> titles;
    // The dialog is closed from within this callback. A modal dialog waits for its user, and
    // without the key press the trigger() calls below would not return.
    p.window->dialog_runner().on_shown = [&](QDialog& dialog, Binder&) {
        titles.push_back(dialog.windowTitle().toStdString());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    std::vector<std::string> captions;
    for (const vcl::MenuItem* item : o.Bearbeiten1.items()) captions.push_back(item->caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"&Models", "&Forward calculation", "&Invers calculation",
                                                  "&Reconstruction mode", "Data format",
                                                  "Directories", "&Display", "&General", "2D"}));
    // The shipped settings offer no image functions: "2D" is hidden.
    EXPECT_FALSE(p.window->binder().action(o.Opt_2D)->isVisible());
    EXPECT_TRUE(p.window->binder().action(o.General1)->isVisible());
    for (const vcl::MenuItem* item : {&o.Display1, &o.Directories1, &o.About1})
        p.window->binder().action(*item)->trigger();
    EXPECT_EQ(titles.size(), 3u);
    EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
}

// The desktop program on the settings of p, with an event loop that closes
// the window at once; returns the exit status and whether the loop ran.
std::pair<int, bool> run_program(WindowProgram& p) {
    // open() is not used here: desktop_program does the start-up itself, on a fresh state that
    // knows only the program's directory.
    p.state = std::make_unique<State>();
    p.state->session.path_exe = p.program.dir() + "/";
    bool looped = false;
    // The function passed in stands in the place of the event loop. It is called only once a
    // window is open, so looped tells a completed start-up from a failed one.
    const int status = desktop_program(*p.state, p.services, [&looped](MainWindow& window) {
        looped = true;
        EXPECT_TRUE(window.isVisible());
        window.close();
        return 0;
    });
    return {status, looped};
}

// Each failure has to give exit status 1 and exactly one message, and the event loop must not be
// reached.
TEST(DesktopProgram, StartupFailuresAreShownAndNoWindowOpens) {
    const struct {
        const char* title;
        std::map<int, std::string> whole_lines;
        bool remove_settings;
        std::string message;
    } cases[] = {
        {"missing input spectrum", {{L::aW_file, "data/no_such_aW.txt"}}, false,
         "ERROR: File data/no_such_aW.txt not found"},
        {"missing settings file", {}, true, "ERROR: FILE NOT FOUND"},
    };
    for (const auto& c : cases) {
        WindowProgram p(true, {}, c.whole_lines);
        // The file is removed after WindowProgram has set up the directory and before the program
        // reads it.
        if (c.remove_settings) fs::remove(p.program.path("TAVO4.INI"));
        const auto [status, looped] = run_program(p);
        EXPECT_EQ(status, 1) << c.title;
        EXPECT_FALSE(looped) << c.title;
        ASSERT_EQ(p.services.errors.size(), 1u) << c.title;
        EXPECT_NE(p.services.errors[0].find(c.message), std::string::npos) << p.services.errors[0];
    }
}

TEST(DesktopProgram, SettingsAreSavedAtTheEndOnlyWhenAsked) {
    for (const bool save : {false, true}) {
        WindowProgram p(true, {{L::fl_ini, save ? "1" : "0"}});
        const auto [status, looped] = run_program(p);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(looped);
        EXPECT_TRUE(p.services.errors.empty()) << p.services.errors.front();
        // Saving keeps the previous settings under the name with .bak, so the presence of that
        // file tells whether the settings were written at the end.
        EXPECT_EQ(fs::exists(p.program.path("TAVO4.INI.bak")), save);
    }
}

}  // namespace
}  // namespace tavo
