/*
 * Shows the image form in a scrollable window and hands user input back to it. The form's graphic
 * is copied into the retained preview_, whole by rebuild_preview or in part by repaint_area;
 * paintEvent draws that copy and adds the colour bar, labels and drag frame straight from the
 * form. In the other direction, mouse, key, scroll and close events call the form's handlers
 * inside guarded. The form owns the scroll position, and place_content moves the two real widgets
 * to match it.
 */
#include "ui/qt/image_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

#include <algorithm>

#include "ui/qt/qt_services.h"

namespace tavo {

namespace {

// The key code of the window logic for a Qt key: the arrows, F1, Pause and
// Esc by their codes, any other key as itself (every key re-reads the
// spectrum under the cursor).
int image_key(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Left: return vk_left;
        case Qt::Key_Up: return vk_up;
        case Qt::Key_Right: return vk_right;
        case Qt::Key_Down: return vk_down;
        case Qt::Key_F1: return vk_f1;
        case Qt::Key_Pause: return vcl::vk_pause;
        case Qt::Key_Escape: return vcl::vk_escape;
        // The mask drops the high bit Qt sets on keys without a character: Home, 0x01000010,
        // becomes 0x10, while the letter A stays 0x41.
        default: return qt_key & 0xFFFF;
    }
}

// Turns content coordinates into viewport ones: a left edge of 100 scrolled by 30 is drawn at 70.
QRect rect_of(const vcl::Bounds& b, int dx, int dy) { return QRect(b.left - dx, b.top - dy, b.width, b.height); }

}  // namespace

ImageWindow::ImageWindow(TForm2& form, Services& services, QWidget* parent)
    : QAbstractScrollArea(parent), form_(form), services_(services), binder_(services) {
    // With a parent, the widget would otherwise be embedded in it instead of being a window of its
    // own.
    setWindowFlag(Qt::Window, true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::CrossCursor);
    // Qt then skips erasing the viewport, so paintEvent has to fill all of it before drawing.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    content_ = new QWidget(viewport());
    // A plain widget passes the mouse events it gets on to its parent, the
    // moves without a button only while it tracks the mouse.
    content_->setMouseTracking(true);
    binder_.bind_control(form_.ScrollBar_Bands, content_);
    binder_.bind_control(form_.Button_ScrollBands, content_);
    // Attaching waits until content_ exists, because the form may call layout_changed from then on
    // and that reaches place_content.
    form_.attach(this);
    layout_changed();
}

ImageWindow::~ImageWindow() {
    form_.attach(nullptr);
    // The form outlives the window: its controls no longer reach the widgets.
    form_.ScrollBar_Bands.set_observer(nullptr);
    form_.Button_ScrollBands.set_observer(nullptr);
}

void ImageWindow::rebuild_preview() {
    const Bitmap& g = form_.TheGraphic;
    // An empty graphic leaves a null preview, which paintEvent skips.
    if (g.width < 1 || g.height < 1) {
        preview_ = QImage();
        return;
    }
    if (preview_.width() != g.width || preview_.height() != g.height)
        preview_ = QImage(g.width, g.height, QImage::Format_RGB32);
    for (int y = 0; y < g.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(preview_.scanLine(y));
        // Format_RGB32 expects 0xFF in the top byte of every pixel.
        for (int x = 0; x < g.width; ++x) line[x] = qt_rgb(g.at(x, y)) | 0xFF000000u;
    }
}

// Fits the window, scroll bars, preview and visibility to the form's present state. The form's
// size is that of the visible area, so a scroll bar is added outside it: with a form of 400 by
// 300, a horizontal range of 600 and bars 16 thick, the window becomes 400 by 316 and the
// horizontal bar runs from 0 to 200.
void ImageWindow::layout_changed() {
    setWindowTitle(QString::fromStdString(form_.caption()));
    const bool need_h = form_.horizontal_range > form_.width();
    const bool need_v = form_.vertical_range > form_.height();
    const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A narrow image still gets a window in which the coordinate labels
    // ("Mean 41=..., 24=..., 10=...") show whole, within the screen.
    int labels = 0;
    for (const std::string& caption : form_.widest_label_captions())
        labels = std::max(labels, fontMetrics().horizontalAdvance(QString::fromStdString(caption)) + 4);
    if (const QScreen* screen = this->screen()) labels = std::min(labels, screen->availableGeometry().width() - 16);
    const int width = std::max(form_.width(), labels);
    resize(width + (need_v ? sb : 0), form_.height() + (need_h ? sb : 0));
    // Qt clamps a value that the new range no longer holds, and that change runs scrollContentsBy
    // and so the form's user_scroll.
    horizontalScrollBar()->setRange(0, std::max(form_.horizontal_range - form_.width(), 0));
    horizontalScrollBar()->setPageStep(form_.width());
    verticalScrollBar()->setRange(0, std::max(form_.vertical_range - form_.height(), 0));
    verticalScrollBar()->setPageStep(form_.height());
    rebuild_preview();
    place_content();
    if (form_.visible() && !isVisible()) show();
    if (!form_.visible() && isVisible()) {
        closing_from_form_ = true;
        hide();
        closing_from_form_ = false;
    }
    viewport()->update();
}

void ImageWindow::place_content() {
    // The widget covers at least the visible area and at most the larger of range and form, so
    // controls beyond the visible part are not clipped by it.
    content_->setGeometry(-form_.scroll_x, -form_.scroll_y, std::max(form_.horizontal_range, form_.width()),
                          std::max(form_.vertical_range, form_.height()));
}

void ImageWindow::repaint() {
    rebuild_preview();
    viewport()->update();
}

void ImageWindow::repaint_area(int x1, int y1, int x2, int y2) {
    const Bitmap& g = form_.TheGraphic;
    // Both corners are inclusive and must lie in the graphic, otherwise nothing is redrawn.
    if (!g.contains(x1, y1) || !g.contains(x2, y2)) return;
    if (preview_.width() != g.width || preview_.height() != g.height) {
        repaint();
        return;
    }
    for (int y = y1; y <= y2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(preview_.scanLine(y));
        for (int x = x1; x <= x2; ++x) line[x] = qt_rgb(g.at(x, y)) | 0xFF000000u;
    }
    const State& s = form_.state();
    // The changed area is moved from image to viewport coordinates; columns 10 to 12 give a width
    // of 3.
    viewport()->update(s.run.Img_left + x1 - form_.scroll_x, s.run.Img_top + y1 - form_.scroll_y, x2 - x1 + 1,
                       y2 - y1 + 1);
}

void ImageWindow::move_cursor(int dx, int dy) { QCursor::setPos(QCursor::pos() + QPoint(dx, dy)); }

void ImageWindow::pause_ms(int ms) {
    QElapsedTimer timer;
    timer.start();
    // The labels and the preview are shown; input waits (the form ignores it).
    repaint();
    // repaint only schedules the painting, so events must run here for it to appear. Excluded user
    // input stays queued and is delivered later, and the short sleep keeps the loop from using a
    // whole processor.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }
}

bool ImageWindow::load_picture(const std::string& path, Bitmap& picture) {
    QImage image(QString::fromStdString(path));
    // On failure picture is left as it was.
    if (image.isNull()) return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    picture.resize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) picture.at(x, y) = bgr_from_qt_rgb(image.pixel(x, y) & 0xFFFFFF);
    return true;
}

void ImageWindow::paintEvent(QPaintEvent*) {
    const State& s = form_.state();
    const int dx = form_.scroll_x, dy = form_.scroll_y;
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    // Later drawing covers earlier drawing, so the preview comes before the bar, the labels and
    // the frame.
    if (!preview_.isNull()) p.drawImage(s.run.Img_left - dx, s.run.Img_top - dy, preview_);
    if (form_.scale_shown && form_.RGB_Scale.width > 0) {
        QImage bar(form_.RGB_Scale.width, form_.RGB_Scale.height, QImage::Format_RGB32);
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x) bar.setPixel(x, y, qt_rgb(form_.RGB_Scale.at(x, y)) | 0xFF000000u);
        p.drawImage(s.run.Scale_left - dx, s.run.Scale_top - dy, bar);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    for (const vcl::Control* c : form_.children()) {
        const auto* label = dynamic_cast<const vcl::Label*>(c);
        if (!label || !label->visible()) continue;
        int align = Qt::AlignLeft;
        if (label == &form_.Label_min || label == &form_.Label_Scroll_BB || label == &form_.Label_Scroll_BG ||
            label == &form_.Label_Scroll_BR)
            align = Qt::AlignRight;
        if (label == &form_.Label_Band) align = Qt::AlignHCenter;
        QRect box = rect_of(label->bounds(), dx, dy);
        // Labels size themselves to their text.
        const int text_width = fontMetrics().horizontalAdvance(QString::fromStdString(label->caption()));
        // drawText clips to its box, so a caption 55 wide in a box of 40 would be cut. Only
        // left-aligned boxes grow, since widening the others to the right would shift their text.
        if (align == Qt::AlignLeft && text_width > box.width()) box.setWidth(text_width);
        p.drawText(box, align | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(label->caption()));
    }
    if (form_.Rahmen.width > 0 && form_.Rahmen.height > 0) {
        p.setPen(QPen(QColor::fromRgb(qt_rgb(form_.brush_color)), 0));
        p.setBrush(Qt::NoBrush);
        // The frame is in viewport coordinates, without the scroll offset. A one-pixel pen draws
        // the right and bottom edges one pixel further out, hence the 1 taken off.
        p.drawRect(form_.Rahmen.left, form_.Rahmen.top, form_.Rahmen.width - 1, form_.Rahmen.height - 1);
    }
}

void ImageWindow::scrollContentsBy(int, int) {
    // The absolute bar values are passed on, not the deltas; place_content then uses the position
    // the form has settled on.
    guarded(services_, [this] { form_.user_scroll(horizontalScrollBar()->value(), verticalScrollBar()->value()); });
    place_content();
    viewport()->update();
}

void ImageWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    guarded(services_, [this, at] { form_.FormMouseDown(at.x(), at.y()); });
}

void ImageWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    guarded(services_, [this, at] { form_.show_coordinates(at.x(), at.y()); });
    // Labels and the drag frame are painted, not widgets, so what the handler changed shows only
    // after an update.
    viewport()->update();
}

void ImageWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The click comes first, then the end of a drag (which replaces it by the area).
    guarded(services_, [this] {
        form_.show_spectrum();
        form_.FormMouseUp();
    });
}

// The base class is not called, so the arrow keys reach the form without scrolling the view.
void ImageWindow::keyPressEvent(QKeyEvent* event) {
    const int key = image_key(event->key());
    guarded(services_, [this, key] { form_.FormKeyDown(key); });
}

void ImageWindow::closeEvent(QCloseEvent* event) {
    if (closing_from_form_) {
        event->accept();
        return;
    }
    // Starting from true means that the window still closes when close_request throws.
    bool closes = true;
    guarded(services_, [this, &closes] { closes = form_.close_request(); });
    if (closes)
        event->accept();
    else
        event->ignore();
}

}  // namespace tavo
