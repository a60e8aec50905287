#pragma once
// Settings dialogs on Qt: a modal QDialog whose client area holds the widgets
// that the generic binder makes for the dialog's controls. Enter presses the
// dialog's default button, Esc and the window's close button its cancel
// button; the dialog ends when the form's modal result is set.

#include <functional>

#include "platform/services.h"
#include "ui/vcl/dialog.h"

class QDialog;
class QWidget;

namespace tavo {

class Binder;

class QtDialogRunner : public vcl::DialogRunner {
  public:
    // Dialogs are centred on parent (may be null); messages of failing
    // handlers go to services.
    QtDialogRunner(Services& services, QWidget* parent) : services_(services), parent_(parent) {}

    vcl::ModalResult show_modal(vcl::DialogForm& dialog) override;

    // Runs once the dialog is shown, inside its modal loop (tests drive it from here).
    std::function<void(QDialog&, Binder&)> on_shown;

  private:
    Services& services_;
    QWidget* parent_;
};

}  // namespace tavo
