#pragma once
// A small control layer without a toolkit: edits, check boxes, radio buttons,
// combo boxes, buttons, labels, progress bars, scroll bars, page controls, frames, menu
// items and forms, as plain objects with their design geometry and the event
// rules the window logic relies on:
// - setting an edit's text from code runs its change handler only when the
//   text changes; set_text_silently runs none;
// - setting a check box's state from code runs its click handler when the
//   state changes; set_checked_silently runs none;
// - setting a combo box's selection from code runs no handler, a user's
//   choice runs its change handler;
// - checking a radio button unchecks its siblings without their handlers;
// - a page control's hidden tabs cannot be chosen by the user;
// - a modal form ends with a modal result.
// The toolkit binding (ui/qt) turns user input into the user_* calls below
// and shows what the controls hold; everything else is testable headless.

#include <functional>
#include <string>
#include <vector>

#include "core/types.h"

namespace tavo::vcl {

// Position and size in pixels, relative to the parent's client area.
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Bounds&) const = default;
};

// Key codes of the keys the window handles.
inline constexpr int vk_pause = 19;
inline constexpr int vk_escape = 27;

enum class ModalResult { none, ok, cancel };

class Control;

// Changes from code kept for the toolkit instead of shown at once: while a
// form defers its changes to the queue (Form::defer_changes), each control
// of the form that code changes is kept once, in the order of its first
// change, and show() lets each show what it holds then. For the moments in
// which the controls must be written quickly and the toolkit's work can
// wait (a run waits while the window takes what it shows); the kept
// controls must live until show().
class ChangeQueue {
  public:
    ChangeQueue() = default;
    ChangeQueue(const ChangeQueue&) = delete;
    ChangeQueue& operator=(const ChangeQueue&) = delete;
    // Keeps c for show(), once.
    void keep(const Control& c);
    // Shows the kept controls on the toolkit and forgets them.
    void show();
    bool empty() const { return changed_.empty(); }

  private:
    std::vector<const Control*> changed_;
};

class Control {
  public:
    // A control is registered with its parent (if any) in creation order;
    // the parent must outlive it.
    Control(Control* parent, std::string name, Bounds design);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }

    const Bounds& bounds() const { return bounds_; }
    int left() const { return bounds_.left; }
    int top() const { return bounds_.top; }
    int width() const { return bounds_.width; }
    int height() const { return bounds_.height; }
    int bottom() const { return bounds_.top + bounds_.height; }
    void set_bounds(const Bounds& b);
    void set_left(int v);
    void set_top(int v);
    void set_width(int v);
    void set_height(int v);

    bool visible() const { return visible_; }
    void set_visible(bool v);
    bool enabled() const { return enabled_; }
    void set_enabled(bool v);
    // True when the control and all its parents are visible.
    bool showing() const;
    // True when the control and all its parents are enabled and showing:
    // only then does user input reach it.
    bool accepts_input() const;

    const std::string& caption() const { return caption_; }
    void set_caption(const std::string& text);

    // Font of the control: bold and height in pixels (0 = the form's font).
    bool bold = false;
    int font_height = 0;
    // Text shown while the mouse rests on the control; empty for none.
    std::string hint;

    // Called after code has changed anything the control shows; the toolkit
    // binding connects it to the widget. One observer per control.
    void set_observer(std::function<void()> observer) { observer_ = std::move(observer); }

  protected:
    // Shows the change on the toolkit, or keeps it while the form defers.
    void changed() const;
    // The queue that the form of the control defers its changes to; null
    // when it shows them at once.
    virtual ChangeQueue* deferred_changes() const;

  private:
    friend class ChangeQueue;
    Control* parent_;
    std::vector<Control*> children_;
    std::string name_;
    Bounds bounds_;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    std::function<void()> observer_;
};

// Marks code that writes controls from the program's values while it runs,
// for the handlers it sets off: a dialog's couplings wait while the dialog
// is filled or while a coupling writes its partners. Scoped, so that an
// exception cannot leave it marked.
class Busy {
  public:
    bool active() const { return depth_ > 0; }
    class Scope {
      public:
        explicit Scope(Busy& busy) : busy_(busy) { ++busy_.depth_; }
        ~Scope() { --busy_.depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Busy& busy_;
    };

  private:
    int depth_ = 0;
};

class CheckBox;

// Static text.
class Label : public Control {
  public:
    Label(Control* parent, std::string name, Bounds design, const std::string& caption);
    TColor font_color = 0x000000;
    // A label that fills the run of blanks in a sibling check box's caption
    // ("if N <       , save ..."): the toolkit centres it in that gap with
    // the font's measures, whatever its designed left edge.
    const CheckBox* in_caption_gap = nullptr;
};

// A push button.
class Button : public Control {
  public:
    Button(Control* parent, std::string name, Bounds design, const std::string& caption);
    std::function<void()> OnClick;
    // A user's click: runs OnClick when the button accepts input.
    void user_click();
};

// A one-line edit.
class Edit : public Control {
  public:
    Edit(Control* parent, std::string name, Bounds design, const std::string& text = "");
    std::function<void()> OnChange;

    std::string text() const { return text_; }
    // From code: OnChange runs when the text changes. While the user types
    // into the edit (from the first keystroke until the focus leaves it) code
    // never rewrites the text: what the user typed stays under the cursor.
    void set_text(const std::string& text);
    // From code, without OnChange; the same exception while the user types.
    void set_text_silently(const std::string& text);
    void repaint() { changed(); }
    // A user's edit: the new text, then OnChange when it differs.
    void user_edit(const std::string& text);
    // The user's keys, one at a time, as the toolkit reports them: the focus
    // arriving by the Tab key selects the whole text; a character replaces
    // the selection or goes in at the cursor; Backspace deletes the selection
    // or the character before the cursor; each then runs OnChange as a
    // user's edit does.
    void user_focus_by_tab();
    void user_key(char c);
    void user_backspace();
    // Position of the cursor in the text (0 = before the first character).
    std::size_t cursor() const { return cursor_; }
    // True while OnChange runs for a user's edit, false when code set the text.
    bool user_typing() const { return user_typing_; }
    // True from the user's first keystroke until the focus leaves the edit.
    bool typing() const { return typing_; }
    // Runs when the focus leaves the edit.
    std::function<void()> OnExit;
    // The toolkit's report that the focus left the edit: the typing ends, then OnExit.
    void focus_left();

    // Why the text in the edit is not taken (shown at the edit with a mark);
    // empty when it is.
    const std::string& refusal() const { return refusal_; }
    void set_refusal(const std::string& why);

    bool read_only = false;
    bool bevel = true;     // drawn with a sunken border
    bool tab_stop = true;  // reached with the Tab key
    // The toolkit widens the edit to show its whole text, keeping its right
    // edge (a display field whose numbers can grow long).
    bool fit_text = false;
    TColor color = 0xFFFFFF;  // background, 0x00BBGGRR
    void set_color(TColor c);

  private:
    // Puts text in place of the old as the user's edit, the cursor at `cursor`.
    void typed(const std::string& text, std::size_t cursor);
    std::string text_;
    std::size_t cursor_ = 0;
    bool all_selected_ = false;
    bool user_typing_ = false;
    bool typing_ = false;
    std::string refusal_;
};

// A check box.
class CheckBox : public Control {
  public:
    CheckBox(Control* parent, std::string name, Bounds design, const std::string& caption,
             bool checked = false);
    std::function<void()> OnClick;

    bool checked() const { return checked_; }
    // From code: OnClick runs when the state changes.
    void set_checked(bool checked);
    // From code, running no handler.
    void set_checked_silently(bool checked);
    // A user's click: the state toggles, then OnClick.
    void user_click();
    // The caption stands left of the box.
    bool caption_left = false;

  private:
    bool checked_;
};

// A radio button; the radio buttons with the same parent form one group.
class RadioButton : public Control {
  public:
    RadioButton(Control* parent, std::string name, Bounds design, const std::string& caption,
                bool checked = false);
    std::function<void()> OnClick;

    bool checked() const { return checked_; }
    // From code. Checking unchecks the siblings without their handlers and
    // runs this button's OnClick when it was not checked; unchecking runs none.
    void set_checked(bool checked);
    // From code as set_checked, running no handler.
    void set_checked_silently(bool checked);
    // A user's click: checks the button as set_checked(true) does.
    void user_click();

  private:
    // Sets the state; true when it changed to checked.
    bool check(bool checked);
    bool checked_;
};

// A drop-down list.
class ComboBox : public Control {
  public:
    ComboBox(Control* parent, std::string name, Bounds design, std::vector<std::string> items);
    std::function<void()> OnChange;

    const std::vector<std::string>& items() const { return items_; }
    // Removes item i; a selection of it is lost, a later one moves up.
    void delete_item(int i);
    // Replaces item i by text, or appends it when the list is shorter.
    void set_item(int i, const std::string& text);
    // Selected item, -1 for none.
    int item_index() const { return index_; }
    // From code, without OnChange; an index outside the items selects none.
    void set_item_index(int i);
    // A user's choice of item i: selected, then OnChange.
    void user_select(int i);
    // Text of the selected item; empty for none.
    std::string text() const;

  private:
    std::vector<std::string> items_;
    int index_ = -1;
};

// A progress bar.
class ProgressBar : public Control {
  public:
    ProgressBar(Control* parent, std::string name, Bounds design);
    int position() const { return position_; }
    int max() const { return max_; }
    void set_position(int p);
    void set_max(int m);

  private:
    int position_ = 0;
    int max_ = 100;
};

// A container of controls: a panel, a group box or a frame placed on a form.
class Panel : public Control {
  public:
    Panel(Control* parent, std::string name, Bounds design, const std::string& caption = "");
    // Runs when the focus moves from outside the panel to a control in it.
    std::function<void()> OnEnter;
    // The toolkit's report of that move: OnEnter.
    void focus_entered() {
        if (OnEnter) OnEnter();
    }

    // A panel that scrolls vertically shows its children on a content of
    // content_height() pixels; when that is more than the panel's height, a
    // vertical scroll bar moves the content while it is dragged. Set before
    // the toolkit binds the panel.
    bool scrolls_vertically = false;
    int content_height() const { return content_height_; }
    void set_content_height(int h);

  private:
    int content_height_ = 0;
};

// One page of a page control; a hidden tab is not offered to the user.
class TabSheet : public Control {
  public:
    TabSheet(Control* parent, std::string name, const std::string& caption);
    bool tab_visible() const { return tab_visible_; }
    void set_tab_visible(bool v);

  private:
    bool tab_visible_ = true;
};

// A horizontal scroll bar: its range and position.
class ScrollBar : public Control {
  public:
    ScrollBar(Control* parent, std::string name, Bounds design);
    int min = 1, max = 100, position = 1;
    // Runs for a user's scroll to a new position.
    std::function<void(int position)> OnScroll;
    // A user's scroll: the position clamped to min..max, then OnScroll.
    void user_scroll(int new_position);
    // Shows min, max and position as code has set them.
    void repaint() { changed(); }
};

// Pages with tabs; its TabSheet children are the pages.
class PageControl : public Control {
  public:
    PageControl(Control* parent, std::string name, Bounds design);
    std::function<void()> OnChange;

    std::vector<TabSheet*> pages() const;
    // Index of the shown page among pages(); -1 for none.
    int active_page() const { return active_; }
    // From code, without OnChange; any page, hidden tabs included.
    void set_active_page(int i);
    // A user's choice of the tab of page i: ignored for a hidden tab,
    // otherwise shown, then OnChange.
    void user_select_page(int i);

  private:
    int active_ = -1;
};

// A menu item with its sub-items. An item with the caption "-" is a
// separator line: it can be hidden, never chosen. An item with sub-items
// opens them; OnOpen runs each time the user opens it, before its sub-items
// are shown, so that it can set their captions and visibility.
class MenuItem {
  public:
    MenuItem(MenuItem* parent, std::string name, const std::string& caption);
    static constexpr const char* separator_caption = "-";
    bool is_separator() const { return caption_ == separator_caption; }
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    std::function<void()> OnClick;
    std::function<void()> OnOpen;

    const std::string& name() const { return name_; }
    MenuItem* parent() const { return parent_; }
    const std::string& caption() const { return caption_; }
    // From code, shown at once; the "&" marks the key letter.
    void set_caption(const std::string& caption);
    const std::vector<MenuItem*>& items() const { return items_; }
    bool visible() const { return visible_; }
    void set_visible(bool v);
    bool enabled() const { return enabled_; }
    void set_enabled(bool v);
    // True when the item and its parents are visible and enabled: only then
    // can the user reach it.
    bool accepts_input() const;
    // A user's choice: runs OnClick when the item accepts input.
    void user_click();
    // The user opens the item's sub-items: runs OnOpen when it accepts input.
    void user_open();

    // Text shown while the mouse rests on the item; empty for none.
    std::string hint;

    void set_observer(std::function<void()> observer) { observer_ = std::move(observer); }

  private:
    void changed() const;
    MenuItem* parent_;
    std::vector<MenuItem*> items_;
    std::string name_;
    std::string caption_;
    bool visible_ = true;
    bool enabled_ = true;
    std::function<void()> observer_;
};

// A window or dialog. Its bounds are the client area; its menu the top-level items.
class Form : public Control {
  public:
    Form(std::string name, const std::string& caption, int client_width, int client_height);

    std::vector<MenuItem*> menu;
    // Smallest outer window size the form may take.
    int min_width = 0;
    int min_height = 0;
    // Runs after the client area changed its size (OnResize).
    std::function<void()> OnResize;
    // Runs for a key pressed while the form is active (OnKeyDown).
    std::function<void(int key)> OnKeyDown;

    // The toolkit's report of a new client size: stored, then OnResize.
    void client_resized(int width, int height);
    // A key from the toolkit: OnKeyDown.
    void key_down(int key);

    // A modal form ends when its modal result is set to something else than none.
    ModalResult modal_result() const { return modal_result_; }
    void set_modal_result(ModalResult r);

    // From now on the changes of the form's controls go to queue (which must
    // outlive the deferral) until this is called with null; the queue then
    // still holds what it kept.
    void defer_changes(ChangeQueue* queue) { deferred_ = queue; }

  protected:
    ChangeQueue* deferred_changes() const override { return deferred_; }

  private:
    ModalResult modal_result_ = ModalResult::none;
    ChangeQueue* deferred_ = nullptr;
};

}  // namespace tavo::vcl
