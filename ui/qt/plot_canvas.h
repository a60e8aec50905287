#pragma once
// The main window's client area: runs the plot's drawing commands on a
// retained image, so that a repaint shows what the last paint routine drew
// (curves added by a series included) without running it again. The
// window's controls are its child widgets.

#include <QFont>
#include <QImage>
#include <QWidget>

class QPainter;

#include <functional>
#include <optional>

#include "ui/main/plot_drawing.h"

namespace tavo {

class PlotCanvas : public QWidget {
  public:
    explicit PlotCanvas(QWidget* parent = nullptr);

    // Executes the commands on the retained image (resized to the widget
    // first, cleared in the button face when it grows) and schedules a
    // repaint: a paint of the whole plot that follows one of the same size
    // repaints only where the two differ, and nothing when they are the same.
    void execute(const PlotScene& scene);
    // Width and height of a text in the plot font (bold for the axis titles).
    TextExtent measure(const std::string& text, bool bold) const;
    // The image as drawn so far.
    const QImage& image() const { return image_; }
    // Runs after the widget got a new size.
    std::function<void(int width, int height)> on_resize;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A new palette or style draws the plot shown again in its colours.
    void changeEvent(QEvent* event) override;

  private:
    void fit_image_to_widget();
    QColor colour(TColor c) const;
    // Where the widget must be repainted after the scene is drawn: all of it,
    // or for a paint of the whole plot over one of the same size only where
    // the two differ; none when they are the same.
    std::optional<QRect> area_to_repaint(const PlotScene& scene, bool resized) const;
    // Keeps the scene as the paint shown, or adds it to the paint shown.
    void remember_shown(const PlotScene& scene, bool resized);
    // Draws one command on the image.
    void draw(QPainter& p, const DrawCommand& c) const;
    // Draws a text command: its box filled unless the brush is clear, then the text.
    void draw_text(QPainter& p, const DrawCommand& c) const;
    // Draws the scene shown again on a cleared image, in the current palette;
    // without one it is only forgotten.
    void redraw_in_new_colours();
    QImage image_;
    QFont font_, bold_font_;
    // The last paint of the whole plot and the paints added over it since,
    // as the image shows them; empty when the image was resized since.
    std::optional<PlotScene> shown_;
};

}  // namespace tavo
