// Real screenshots of every settings dialog on a virtual X server: the
// dialog is shown at its size, every control lies inside it, no two visible
// controls of the same parent overlap, the captions are drawn (dark text
// pixels on every label) and the display dialog's swatch shows color_bk.

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

#include "tests/qt/dialog_support.h"
#include "tests/ui/recording_services.h"
#include "ui/qt/binder.h"
#include "ui/qt/dialog_binder.h"

namespace tavo {
namespace {

using namespace testing_support;

void each_control(vcl::Control& c, const std::function<void(vcl::Control&)>& f) {
    for (vcl::Control* child : c.children()) {
        f(*child);
        each_control(*child, f);
    }
}

// Pixels of r darker than the grey level below.
int dark_pixels(const QImage& shot, const QRect& r, int below = 100) {
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), shot.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), shot.width() - 1); ++x)
            if (qGray(shot.pixel(x, y)) < below) ++n;
    return n;
}

TEST(DialogScreenshot, EveryDialogShowsItsControlsInsideWithoutOverlap) {
    State s;
    RecordingServices services;
    int disabled_labels = 0;
    for (MadeDialog& made : make_all_dialogs(s, services)) {
        SCOPED_TRACE(made.file_stem);
        vcl::DialogForm& form = *made.form;
        QtDialogRunner runner(services, nullptr);
        runner.on_shown = [&](QDialog& dialog, Binder& binder) {
            for (int i = 0; i < 10; ++i) QTest::qWait(20);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            auto grab = [&dialog](const std::string& stem) {
                const QImage shot = dialog.screen()->grabWindow(dialog.winId()).toImage();
                shot.save(QString::fromStdString(std::string(TAVO_SCREENSHOT_DIR) + "/" + stem + ".png"));
                return shot;
            };
            const QImage shot = grab(made.file_stem);
            ASSERT_FALSE(shot.isNull());
            EXPECT_EQ(shot.size(), QSize(form.width(), form.height()));
            // The caption of a disabled control is drawn grey: no dark pixel.
            each_control(form, [&](vcl::Control& c) {
                QWidget* w = binder.widget(c);
                if (!dynamic_cast<vcl::Label*>(&c) || !w || !w->isVisibleTo(&dialog) || w->isEnabled()) return;
                if (QWidget* p = w->parentWidget(); p && !p->isVisible()) return;  // on a page not shown
                ++disabled_labels;
                const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
                EXPECT_EQ(dark_pixels(shot, r), 0) << c.name() << " \"" << c.caption() << "\" looks enabled";
            });

            const QRect inside(QPoint(0, 0), dialog.size());
            auto check_shown = [&](const QImage& image, const std::string& view) {
                each_control(form, [&](vcl::Control& c) {
                    QWidget* w = binder.widget(c);
                    if (!w || !w->isVisibleTo(&dialog)) return;
                    const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
                    EXPECT_TRUE(inside.contains(r)) << view << ": " << c.name() << " is cut off";
                    // Within its parent as well (a group box or a page).
                    QWidget* p = w->parentWidget();
                    if (p && p != &dialog) {
                        EXPECT_TRUE(p->rect().contains(w->geometry()))
                            << view << ": " << c.name() << " is cut off by its parent";
                    }
                    // Siblings on the same parent must not overlap.
                    if (c.parent())
                        for (vcl::Control* other : c.parent()->children()) {
                            if (other == &c) break;
                            QWidget* o = binder.widget(*other);
                            if (!o || !o->isVisibleTo(&dialog)) continue;
                            if (dynamic_cast<vcl::TabSheet*>(other)) continue;
                            // The count of spectra sits in the gap its check box's caption leaves for it.
                            if (c.name() == "NMax" && other->name() == "CheckSvTable") continue;
                            EXPECT_FALSE(o->geometry().intersects(w->geometry()))
                                << view << ": " << c.name() << " overlaps " << other->name();
                        }
                    // A visible label draws its caption.
                    auto* label = dynamic_cast<vcl::Label*>(&c);
                    // A disabled one draws it in grey, lighter than the text of enabled ones.
                    if (label && !label->caption().empty()) {
                        EXPECT_GT(dark_pixels(image, r, w->isEnabled() ? 100 : 235), 3)
                            << view << ": " << c.name() << " shows no text";
                    }
                });
            };
            check_shown(shot, "as opened");
            // Every other tab the user can choose, each in a screenshot of its own.
            each_control(form, [&](vcl::Control& c) {
                auto* pages = dynamic_cast<vcl::PageControl*>(&c);
                if (!pages) return;
                const int opened = pages->active_page();
                for (int i = 0; i < static_cast<int>(pages->pages().size()); ++i) {
                    if (i == opened || !pages->pages()[static_cast<std::size_t>(i)]->tab_visible()) continue;
                    pages->set_active_page(i);
                    for (int k = 0; k < 5; ++k) QTest::qWait(20);
                    const std::string view = made.file_stem + "_" + c.name() + "_" + std::to_string(i);
                    check_shown(grab(view), view);
                }
                pages->set_active_page(opened);
            });
            for (vcl::Swatch* swatch : form.swatches) {
                QWidget* w = binder.widget(*swatch);
                const QPoint centre = w->mapTo(&dialog, w->rect().center());
                const QColor expected = QColor::fromRgb(static_cast<int>(swatch->colour() & 0xFF),
                                                        static_cast<int>((swatch->colour() >> 8) & 0xFF),
                                                        static_cast<int>((swatch->colour() >> 16) & 0xFF));
                EXPECT_EQ(QColor(shot.pixel(centre)), expected) << swatch->name();
            }
            form.cancel_button->user_click();
        };
        runner.show_modal(form);
        EXPECT_NE(form.modal_result(), vcl::ModalResult::none);
    }
    EXPECT_TRUE(services.errors.empty()) << services.errors.front();
    EXPECT_GT(disabled_labels, 0);  // the display options show ymin and ymax disabled under autoscale
}

}  // namespace
}  // namespace tavo
