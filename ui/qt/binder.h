#pragma once
// One generic binder from ui/vcl controls to Qt widgets. User input arrives
// through the signals that only user actions emit (textEdited, clicked,
// activated, triggered, actionTriggered) and becomes the controls' user_*
// calls; what code sets on a control reaches its widget under a
// QSignalBlocker. So the event rules live in ui/vcl alone, and every entry
// from Qt into a handler passes the one catch point.

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QMetaObject>

#include "platform/services.h"
#include "ui/vcl/controls.h"

class QAction;
class QMenuBar;
class QWidget;

namespace tavo {

// The catch point: runs handler and shows any exception it throws through
// services, so that no exception leaves a Qt slot or event handler.
void guarded(Services& services, const std::function<void()>& handler) noexcept;

class Binder {
  public:
    // Messages of failing handlers go to services.
    explicit Binder(Services& services) : services_(services) {}
    // Stops listening to the application's focus changes.
    ~Binder();
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    // Creates a widget for every control below form on container (which
    // stands for the form's client area) and the form's menus on menu_bar
    // (may be null), and keeps them showing what the controls hold.
    void bind(vcl::Form& form, QWidget* container, QMenuBar* menu_bar);

    // Creates a widget for control (and its children) on parent, as bind
    // does for every control of a form, and keeps it showing what the
    // control holds: for a window that draws its other controls itself.
    void bind_control(vcl::Control& control, QWidget* parent);

    // The widget of a bound control; null when it has none.
    QWidget* widget(const vcl::Control& control) const;
    // The action of a bound menu item; null when it has none.
    QAction* action(const vcl::MenuItem& item) const;

  private:
    struct Kind;
    void bind_menu(vcl::MenuItem& item, QWidget* parent_menu);
    // Shows the control's state on its widget, without emitting signals.
    void apply(vcl::Control& control, QWidget* widget);
    // The column, in the box's parent, of the middle of the run of blanks in
    // a check box's caption as Qt draws it; nothing without such a run.
    std::optional<int> caption_gap_centre(const vcl::CheckBox& box) const;

    Services& services_;
    std::map<const vcl::Control*, QWidget*> widgets_;
    std::vector<std::pair<vcl::Panel*, QWidget*>> panels_;  // told when the focus enters them
    std::vector<std::pair<vcl::Edit*, QWidget*>> edits_;    // told when the focus leaves them
    // Active while code's change of a control reaches its widget: the focus
    // that Qt moves meanwhile is not moved by the user.
    vcl::Busy applying_;
    std::vector<QMetaObject::Connection> focus_connections_;
    std::map<const vcl::MenuItem*, QAction*> actions_;
};

}  // namespace tavo
