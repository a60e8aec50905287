#include "ui/qt/dialog_binder.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "ui/qt/binder.h"
#include "ui/qt/qt_services.h"

namespace tavo {

namespace {

// A QDialog that leaves its end to the form: Esc and the close button press
// the form's cancel button, a resize reaches the form's OnResize.
class FormDialog : public QDialog {
  public:
    FormDialog(vcl::DialogForm& form, Services& services, QWidget* parent)
        : QDialog(parent), form_(form), services_(services) {}

    void reject() override {
        guarded(services_, [this] {
            if (form_.cancel_button)
                form_.cancel_button->user_click();
            else
                form_.set_modal_result(vcl::ModalResult::cancel);
        });
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        const QSize size = event->size();
        if (size.width() != form_.width() || size.height() != form_.height())
            guarded(services_, [this, size] { form_.client_resized(size.width(), size.height()); });
    }

  private:
    vcl::DialogForm& form_;
    Services& services_;
};

void paint_swatch(QWidget* w, const vcl::Swatch& swatch) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(qt_rgb(swatch.colour() & 0xFFFFFF)));
    w->setPalette(p);
}

// Detaches the widgets from the controls below c.
void unbind(vcl::Control& c) {
    for (vcl::Control* child : c.children()) {
        child->set_observer(nullptr);
        unbind(*child);
    }
}

// The dialog takes the form's size; a resizable form keeps its minimum width.
void apply_form_size(const vcl::DialogForm& form, QDialog& dialog) {
    if (form.resizable) {
        dialog.setMinimumSize(form.min_width - vcl::dialog_frame_width, 0);
        if (dialog.width() != form.width() || dialog.height() != form.height())
            dialog.resize(form.width(), form.height());
    } else {
        dialog.setFixedSize(form.width(), form.height());
    }
}

// Paints each swatch's widget in its colour, now and whenever the swatch changes.
void bind_swatches(vcl::DialogForm& form, const Binder& binder) {
    for (vcl::Swatch* swatch : form.swatches)
        if (QWidget* w = binder.widget(*swatch)) {
            paint_swatch(w, *swatch);
            swatch->paint_observer = [w, swatch] { paint_swatch(w, *swatch); };
        }
}

// What the form asks of its widgets beyond their controls: check boxes with
// the caption on the left, tabs as narrow as their captions (so that a
// dialog's row of tabs fits its width) and the default button.
void dress_widgets(const vcl::DialogForm& form, QDialog& dialog, const Binder& binder) {
    for (vcl::CheckBox* box : form.captions_left)
        if (QWidget* w = binder.widget(*box)) w->setLayoutDirection(Qt::RightToLeft);
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        tabs->tabBar()->setUsesScrollButtons(false);
        tabs->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
    }
    if (form.default_button)
        if (auto* b = qobject_cast<QPushButton*>(binder.widget(*form.default_button))) {
            b->setDefault(true);
            b->setAutoDefault(true);
        }
}

}  // namespace

vcl::ModalResult QtDialogRunner::show_modal(vcl::DialogForm& form) {
    form.set_modal_result(vcl::ModalResult::none);
    FormDialog dialog(form, services_, parent_);
    dialog.setWindowTitle(QString::fromStdString(form.caption()));
    dialog.setFont(parent_ ? parent_->font() : dialog.font());
    Binder binder(services_);
    binder.bind(form, &dialog, nullptr);

    apply_form_size(form, dialog);
    form.set_observer([&form, &dialog] {
        apply_form_size(form, dialog);
        dialog.setWindowTitle(QString::fromStdString(form.caption()));
        if (form.modal_result() != vcl::ModalResult::none && dialog.isVisible())
            dialog.done(form.modal_result() == vcl::ModalResult::ok ? QDialog::Accepted : QDialog::Rejected);
    });
    bind_swatches(form, binder);
    dress_widgets(form, dialog, binder);
    if (on_shown)
        QTimer::singleShot(0, &dialog, [this, &dialog, &binder] { on_shown(dialog, binder); });
    if (form.modal_result() == vcl::ModalResult::none) dialog.exec();
    // The widgets go with the dialog: the controls must not call them any more.
    form.set_observer(nullptr);
    for (vcl::Swatch* swatch : form.swatches) swatch->paint_observer = nullptr;
    unbind(form);
    if (form.modal_result() == vcl::ModalResult::none) form.set_modal_result(vcl::ModalResult::cancel);
    return form.modal_result();
}

}  // namespace tavo
