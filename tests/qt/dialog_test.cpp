// The settings dialogs on Qt's offscreen platform: each opens modally at its
// size with its caption, OK ends it with OK, Esc with Cancel; the image
// options dialog takes a list choice and typed texts into the settings.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/qt/dialog_support.h"
#include "core/parameters.h"
#include "tests/ui/recording_services.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/model_options.h"
#include "ui/main/options_menu.h"
#include "ui/qt/binder.h"
#include "ui/qt/dialog_binder.h"
#include "ui/qt/qt_services.h"

namespace tavo {
namespace {

using namespace testing_support;

TEST(QtDialogs, EachOpensAtItsSizeAndEndsWithOkOrEsc) {
    State s;
    RecordingServices services;
    for (bool ok : {true, false}) {
        std::vector<MadeDialog> all = make_all_dialogs(s, services);
        for (MadeDialog& made : all) {
            vcl::DialogForm& form = *made.form;
            QtDialogRunner runner(services, nullptr);
            QSize shown;
            QString title;
            runner.on_shown = [&](QDialog& dialog, Binder& binder) {
                shown = dialog.size();
                title = dialog.windowTitle();
                if (ok)
                    qobject_cast<QPushButton*>(binder.widget(*form.default_button))->click();
                else
                    QTest::keyClick(&dialog, Qt::Key_Escape);
            };
            const vcl::ModalResult result = runner.show_modal(form);
            // The about box's one button is both its default and its cancel button.
            const bool one_button = form.default_button == form.cancel_button;
            EXPECT_EQ(result, ok || one_button ? vcl::ModalResult::ok : vcl::ModalResult::cancel)
                << made.file_stem;
            EXPECT_EQ(title.toStdString(), form.caption());
            EXPECT_EQ(shown, QSize(form.width(), form.height())) << made.file_stem;
            if (made.outer_width > 0) {
                EXPECT_EQ(shown.width() + vcl::dialog_frame_width, made.outer_width) << made.file_stem;
                EXPECT_EQ(shown.height() + vcl::dialog_frame_height, made.outer_height) << made.file_stem;
            }
        }
    }
    EXPECT_TRUE(services.errors.empty()) << services.errors.front();
}

// "131" stands in the gap of the caption "if N <       , save all spectra in
// a single table": after "<" and before the comma, whatever the font.
TEST(QtDialogs, TheTableLimitFillsTheGapOfItsCaption) {
    State s;
    RecordingServices services;
    for (MadeDialog& made : make_all_dialogs(s, services)) {
        if (made.file_stem != "dialog_forward") continue;
        auto& form = dynamic_cast<TFormData&>(*made.form);
        QtDialogRunner runner(services, nullptr);
        bool checked = false;
        runner.on_shown = [&](QDialog& dialog, Binder& binder) {
            auto* box = qobject_cast<QCheckBox*>(binder.widget(form.get<vcl::CheckBox>("CheckSvTable")));
            auto* label = qobject_cast<QLabel*>(binder.widget(form.get<vcl::Label>("NMax")));
            ASSERT_TRUE(box && label);
            const QString caption = box->text();
            ASSERT_EQ(caption.toStdString(), "if N <       , save all spectra in a single table");
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = caption;
            const int text_left = box->x() + box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
            const QFontMetrics box_font(box->font());
            const int after_less = text_left + box_font.horizontalAdvance("if N <");
            const int comma = text_left + box_font.horizontalAdvance(caption.left(caption.indexOf(',')));
            const int drawn = QFontMetrics(label->font()).horizontalAdvance(label->text());
            EXPECT_EQ(label->text(), "131");
            EXPECT_EQ(label->parentWidget(), box->parentWidget());
            EXPECT_GT(label->x(), after_less) << "covers the \"<\"";
            EXPECT_LT(label->x() + drawn, comma) << "covers the comma";
            checked = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        runner.show_modal(form);
        EXPECT_TRUE(checked);
    }
}

// The Tab key walks "Display options" as it stands on screen: the axis
// edits, the left column top down with the dot settings below it, the right
// column, then the buttons.
TEST(QtDialogs, DisplayOptionsTabOrderFollowsTheLayout) {
    State s;
    RecordingServices services;
    for (MadeDialog& made : make_all_dialogs(s, services)) {
        if (made.file_stem != "dialog_display") continue;
        auto& form = dynamic_cast<TFormDisplay&>(*made.form);
        // Every edit enabled, so that each takes the focus.
        form.get<vcl::CheckBox>("CheckBoxDots").set_checked(true);
        form.get<vcl::CheckBox>("CheckBoxAutoscale").set_checked(false);
        QtDialogRunner runner(services, nullptr);
        std::vector<std::string> order;
        runner.on_shown = [&](QDialog& dialog, Binder& binder) {
            // The widgets that Tab reaches, in the order of the focus chain.
            QWidget* first = binder.widget(form.get<vcl::Edit>("Edit_xmin"));
            QWidget* w = first;
            do {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&dialog))
                    order.push_back(w->objectName().toStdString());
                w = w->nextInFocusChain();
            } while (w && w != first && order.size() < 20);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        runner.show_modal(form);
        EXPECT_EQ(order, (std::vector<std::string>{"Edit_xmin", "Edit_xmax", "Edit_ymin", "Edit_ymax",
                                                   "CheckBoxAutoscale", "CheckBoxGrid", "CheckBoxSubgrid",
                                                   "CheckBoxDots", "EditNmax", "EditDotSize", "CheckBoxFileName",
                                                   "CheckBoxPath", "ButtonBk", "ButtonOK", "ButtonCancel"}));
    }
}

// When a file or directory chooser opened by a "set" button closes, the
// focus is on the dialog's OK button: Return confirms the dialog instead of
// opening the chooser again.
// The Tab key walks "Reconstruction mode settings" down each column of
// boxes from the left (C_D between C_Mie and C_Y, alpha before beta), then
// the buttons; the hidden fifth column is skipped.
TEST(QtDialogs, ReconstructionTabOrderFollowsTheColumns) {
    State s;
    RecordingServices services;
    for (MadeDialog& made : make_all_dialogs(s, services)) {
        if (made.file_stem != "dialog_reconstruction") continue;
        vcl::DialogForm& form = *made.form;
        QtDialogRunner runner(services, nullptr);
        std::vector<std::string> order;
        runner.on_shown = [&](QDialog& dialog, Binder&) {
            QWidget* first = dialog.findChild<QWidget*>("Check_CP");
            ASSERT_TRUE(first);
            QWidget* w = first;
            do {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&dialog))
                    order.push_back(w->objectName().toStdString());
                w = w->nextInFocusChain();
            } while (w && w != first && order.size() < 60);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        runner.show_modal(form);
        const std::vector<std::string> expected{
            "Check_CP",    "Check_C1",    "Check_C2",    "Check_C3",    "Check_C4",     "Check_C5",
            "Check_CL",    "Check_CMie",  "Check_CD",    "Check_CY",    "Check_S",      "Check_n",
            "Check_TW",    "Check_Q",     "Check_fluo",  "Check_rho_L", "Check_rho_dd", "Check_rho_ds",
            "Check_alpha", "Check_beta",  "Check_f_dd",  "Check_f_ds",  "Check_H_oz",   "Check_WV",
            "Check_f",     "Check_z",     "Check_zB",    "Check_sun",   "Check_view",   "Check_dphi",
            "Check_f_nw",  "Check_fA0",   "Check_fA1",   "Check_fA2",   "Check_fA3",    "Check_fA4",
            "Check_fA5",   "Check_g_dd",  "Check_g_dsr", "Check_g_dsa", "ButtonOK",     "ButtonCancel"};
        EXPECT_EQ(order, expected);
    }
}

TEST(QtDialogs, AfterAChooserTheFocusIsOnTheDefaultButton) {
    State s;
    s.forward.fl_noise = true;
    s.forward.fl_noise_c = false;
    QtServices services;
    struct Case {
        const char* button;
        std::function<std::unique_ptr<vcl::DialogForm>()> make;
    };
    const Case cases[] = {
        {"Button_set_noisefile",
         [&] {
             auto d = std::make_unique<TFormData>(s, services);
             d->FormCreate(s);
             return std::unique_ptr<vcl::DialogForm>(std::move(d));
         }},
        {"ButtonDirSaveFw",
         [&] {
             auto d = std::make_unique<TFormDir>(s, services);
             d->FormCreate();
             return std::unique_ptr<vcl::DialogForm>(std::move(d));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::unique_ptr<vcl::DialogForm> form = c.make();
        QtDialogRunner runner(services, nullptr);
        // Names only: the widgets go with the dialog.
        std::string focus_after = "no focus";
        bool chooser_seen = false;
        runner.on_shown = [&](QDialog& dialog, Binder&) {
            QWidget* set = nullptr;
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->objectName() == c.button) set = b;
            if (set) {
                set->setFocus(Qt::TabFocusReason);
                // The chooser is cancelled as soon as it is shown.
                auto* poll = new QTimer(&dialog);
                QObject::connect(poll, &QTimer::timeout, [&chooser_seen] {
                    if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                        chooser_seen = true;
                        chooser->reject();
                    }
                });
                poll->start(20);
                qobject_cast<QPushButton*>(set)->click();
                poll->stop();
                if (QWidget* w = dialog.focusWidget()) focus_after = w->objectName().toStdString();
            }
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        runner.show_modal(*form);
        EXPECT_TRUE(chooser_seen);
        EXPECT_EQ(focus_after, form->default_button->name());
    }
}

// Options > "2D" on Qt: a list choice and typed texts reach the settings on OK.
TEST(QtDialogs, ImageOptionsChoicesReachTheSettings) {
    State s;
    set_parameter_names(s);
    RecordingServices services;
    QtDialogRunner runner(services, nullptr);
    OptionsMenu m{s, services, runner};
    runner.on_shown = [](QDialog& dialog, Binder&) {
        QComboBox* types = nullptr;
        for (QComboBox* c : dialog.findChildren<QComboBox*>())
            if (c->findText("12: 16-bit unsigned integer") >= 0) types = c;
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(4);
        emit types->activated(4);
        for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) {
            if (e->text() == "500") {  // the width: "61." is no integer, though "61" was one
                e->selectAll();
                QTest::keyClicks(e, "61.");
            } else if (e->text() == "400") {  // the height
                e->selectAll();
                QTest::keyClicks(e, "41");
            }
        }
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
    };
    Opt_2DClick(m);
    EXPECT_EQ(s.image_options.HSI_datatype, 12);
    EXPECT_EQ(s.image_options.HSI_width, 500);  // "61." is no integer: the width typed over stays
    EXPECT_EQ(s.image_options.HSI_height, 41);
    // The refused width is said once, by its caption, when the focus leaves it.
    ASSERT_EQ(services.errors.size(), 1U);
    EXPECT_NE(services.errors[0].find("Width: \"61.\" is not a whole number"), std::string::npos) << services.errors[0];
}

// Model options on Qt, typed key by key as a user types: "2,5" over the
// normalisation wavelength stays in the edit as typed (the partner edit of the
// detritus tab is not written into it), is marked with its reason, and gives
// way to the stored 440 when the focus moves on; "1,7" over the FWHM leaves
// sigma as it was, though "1" was a number.
TEST(QtDialogs, ModelOptionsKeepWhatIsTypedAndStoreOnlyWhatIsTaken) {
    State s;
    RecordingServices services;
    TForm_Models d(s, services, 1920, 1080);
    d.FormCreate();
    const int32_t lambda_0 = d.copy().settings.Lambda_0;
    const double sigma = d.copy().settings.chl_sig;
    ASSERT_EQ(lambda_0, 440);
    QtDialogRunner runner(services, nullptr);
    std::string typed, tooltip, after_tab, partner_after_tab, sigma_text_after, fwhm_after;
    int cursor = -1;
    runner.on_shown = [&](QDialog& dialog, Binder&) {
        auto edit = [&dialog](const char* name) {
            for (QLineEdit* e : dialog.findChildren<QLineEdit*>())
                if (e->objectName() == name) return e;
            return static_cast<QLineEdit*>(nullptr);
        };
        QLineEdit* e = edit("EditYLambda0");
        QLineEdit* partner = edit("EditDLambda0");
        ASSERT_TRUE(e && partner);
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        QTest::keyClicks(e, "2,5");
        typed = e->text().toStdString();
        cursor = e->cursorPosition();
        tooltip = e->toolTip().toStdString();
        QTest::keyClick(e, Qt::Key_Tab);
        after_tab = e->text().toStdString();
        partner_after_tab = partner->text().toStdString();
        QLineEdit* fwhm = edit("Edit_chl_FWHM");
        ASSERT_NE(fwhm, nullptr);
        fwhm->setFocus(Qt::TabFocusReason);
        fwhm->selectAll();
        QTest::keyClicks(fwhm, "1,7");
        QTest::keyClick(fwhm, Qt::Key_Tab);
        fwhm_after = fwhm->text().toStdString();
        sigma_text_after = edit("Edit_chl_sig")->text().toStdString();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    runner.show_modal(d);
    EXPECT_EQ(typed, "2,5");
    EXPECT_EQ(cursor, 3);
    EXPECT_NE(tooltip.find("decimal point"), std::string::npos) << tooltip;
    EXPECT_EQ(after_tab, "440");
    EXPECT_EQ(partner_after_tab, "440");
    EXPECT_EQ(d.copy().settings.Lambda_0, lambda_0);
    EXPECT_EQ(d.copy().settings.chl_sig, sigma);
    EXPECT_EQ(sigma_text_after, format_significant(sigma, 4));
    EXPECT_EQ(fwhm_after, format_significant(d.copy().chl_FWHM, 3));
    ASSERT_EQ(services.errors.size(), 2U);
    EXPECT_NE(services.errors[0].find("normalize absorption spectrum at: \"2,5\""), std::string::npos)
        << services.errors[0];
}

}  // namespace
}  // namespace tavo
