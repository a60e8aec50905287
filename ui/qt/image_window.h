#pragma once
// The image window "TAVO-2D" on Qt: a scrolled view of the window logic's
// preview (TForm2), drawn on a retained QImage as the plot canvas draws the
// plot, with the colour bar, the labels and the rubber band. The band
// exploration's scroll bar and ">" button are widgets of the binder on a
// content widget that scrolls with the preview. Mouse, keys, scrolling and
// the close request go to the form's handlers through the catch point.

#include <QAbstractScrollArea>
#include <QImage>

#include "platform/services.h"
#include "ui/image/image_form.h"
#include "ui/qt/binder.h"

namespace tavo {

class ImageWindow : public QAbstractScrollArea, public ImageWindowSystem {
  public:
    // Shows form (which must outlive the window) and attaches itself to it;
    // errors of its handlers go to services.
    ImageWindow(TForm2& form, Services& services, QWidget* parent = nullptr);
    ~ImageWindow() override;

    // The preview as painted so far (one pixel per image pixel).
    const QImage& preview() const { return preview_; }

    // ImageWindowSystem
    void layout_changed() override;
    void repaint() override;
    void repaint_area(int x1, int y1, int x2, int y2) override;
    void move_cursor(int dx, int dy) override;
    void pause_ms(int ms) override;
    bool load_picture(const std::string& path, Bitmap& picture) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The retained preview from the form's TheGraphic.
    void rebuild_preview();
    // Moves the content widget by the scroll position and sizes it to the
    // form's content.
    void place_content();

    TForm2& form_;
    Services& services_;
    QImage preview_;
    Binder binder_;
    // The form's scrolled content on the viewport: the bound controls lie on
    // it in content coordinates. Mouse events that its controls do not take
    // pass on to the viewport.
    QWidget* content_;
    bool closing_from_form_ = false;
};

}  // namespace tavo
