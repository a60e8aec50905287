/*
 * Runs plot scenes on a retained image and copies that image to the widget whenever Qt asks for a
 * paint. A scene passes through execute, which fits the image to the widget, compares the scene
 * with the one in shown_, draws its commands and schedules a repaint. The comparison needs the old
 * shown_, so the new scene is remembered only after it. A resize drops shown_, and so does a
 * palette change before it draws the scene again; without shown_ the whole widget is repainted.
 */
#include "ui/qt/plot_canvas.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include "ui/qt/qt_services.h"

namespace tavo {

PlotCanvas::PlotCanvas(QWidget* parent) : QWidget(parent), font_(font()), bold_font_(font()) {
    bold_font_.setBold(true);
    // Qt does not clear the widget before a paint, so paintEvent must cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor PlotCanvas::colour(TColor c) const {
    // A system colour: the desktop's own background of dialogs.
    if (c == clBtnFace) return palette().color(QPalette::Window);
    return QColor::fromRgb(qt_rgb(c & 0xFFFFFF));
}

void PlotCanvas::fit_image_to_widget() {
    if (image_.size() == size()) return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(colour(clBtnFace));
    if (!image_.isNull()) {
        QPainter p(&grown);
        // The old picture keeps its place at the top left; a smaller widget cuts it off at the
        // right and bottom.
        p.drawImage(0, 0, image_);
    }
    image_ = grown;
}

TextExtent PlotCanvas::measure(const std::string& text, bool bold) const {
    const QFontMetrics m(bold ? bold_font_ : font_);
    return {m.horizontalAdvance(QString::fromStdString(text)), m.height()};
}

std::optional<QRect> PlotCanvas::area_to_repaint(const PlotScene& scene, bool resized) const {
    if (!scene.full_redraw || !shown_ || resized) return QRect(QPoint(0, 0), size());
    const PixelRect a = changed_area(*shown_, scene, [this](const std::string& text, bool bold) {
        return measure(text, bold);
    });
    if (a.right <= a.left) return std::nullopt;
    return QRect(a.left, a.top, a.right - a.left, a.bottom - a.top);
}

void PlotCanvas::remember_shown(const PlotScene& scene, bool resized) {
    // Added commands need a known base: without one, or after a resize, shown_ stays empty until
    // the next full scene.
    if (scene.full_redraw)
        shown_ = scene;
    else if (shown_ && !resized)
        shown_->commands.insert(shown_->commands.end(), scene.commands.begin(), scene.commands.end());
    else
        shown_.reset();
}

void PlotCanvas::draw(QPainter& p, const DrawCommand& c) const {
    const QRect rect(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
    switch (c.kind) {
        case DrawKind::fill_rect: p.fillRect(rect, colour(c.brush)); break;
        case DrawKind::frame_rect:
            // One pixel inside the rectangle, whose right and bottom are exclusive.
            p.setPen(QPen(colour(c.brush), 0));
            // The painter keeps its brush between commands, so a brush left by an ellipse would
            // fill the frame.
            p.setBrush(Qt::NoBrush);
            // Qt's outline reaches one pixel past the size given: for left 10 and right 20 the
            // width 10 becomes 9, and the frame covers columns 10 to 19.
            p.drawRect(rect.adjusted(0, 0, -1, -1));
            break;
        case DrawKind::line:
            if (c.points.size() < 2) break;
            p.setPen(QPen(colour(c.pen), 0));
            p.drawLine(c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y);
            break;
        case DrawKind::polyline: {
            if (c.points.size() < 2) break;
            QPolygon polygon;
            polygon.reserve(static_cast<int>(c.points.size()));
            for (const PixelPoint& pt : c.points) polygon << QPoint(pt.x, pt.y);
            p.setPen(QPen(colour(c.pen), 0));
            p.drawPolyline(polygon);
            break;
        }
        case DrawKind::ellipse:
            p.setPen(QPen(colour(c.pen), 0));
            p.setBrush(colour(c.brush));
            p.drawEllipse(rect.adjusted(0, 0, -1, -1));
            break;
        case DrawKind::text: draw_text(p, c); break;
    }
}

void PlotCanvas::draw_text(QPainter& p, const DrawCommand& c) const {
    if (c.points.empty()) return;
    const QString text = QString::fromStdString(c.text);
    p.setFont(c.bold ? bold_font_ : font_);
    const QFontMetrics m(p.font());
    // The box uses the same fonts and metrics as measure, so the background filled is as large as
    // the extent that measure reports.
    const QRect box(c.points[0].x, c.points[0].y, m.horizontalAdvance(text), m.height());
    if (!c.brush_clear) p.fillRect(box, colour(c.brush));
    p.setPen(colour(c.pen));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void PlotCanvas::execute(const PlotScene& scene) {
    // Taken before the image is fitted, since the sizes are equal afterwards. After a resizeEvent
    // it is false, but shown_ is empty then.
    const bool resized = image_.size() != size();
    fit_image_to_widget();
    if (image_.isNull()) return;
    // The whole scene is drawn, so that the image is what it would be without
    // the comparison; outside the changed area its pixels stay as they were.
    const std::optional<QRect> changed = area_to_repaint(scene, resized);
    if (!changed) return;
    remember_shown(scene, resized);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const DrawCommand& c : scene.commands) draw(p, c);
    p.end();
    update(*changed);
}

void PlotCanvas::redraw_in_new_colours() {
    // The retained image holds the system colours as they were when it was
    // drawn, and a paint of the same scene would change none of its pixels:
    // the scene shown is drawn again on a cleared image, as a paint of the
    // whole plot after nothing.
    std::optional<PlotScene> scene = std::move(shown_);
    // Moving out of an optional leaves it holding a value, so without the reset execute would
    // compare against a moved-from scene.
    shown_.reset();
    if (!scene || image_.isNull()) return;
    image_.fill(colour(clBtnFace));
    execute(*scene);
}

void PlotCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::PaletteChange || type == QEvent::StyleChange) redraw_in_new_colours();
}

void PlotCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (image_.size() != size()) p.fillRect(rect(), colour(clBtnFace));
    p.drawImage(0, 0, image_);
}

void PlotCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_image_to_widget();
    shown_.reset();
    // The image already has the new size here, so the handler may call execute at once.
    if (on_resize) on_resize(width(), height());
}

}  // namespace tavo
