/*
 * Holds the state of a window's controls and menu items and the rules for what runs when it
 * changes. A setter such as set_caption returns early when nothing changes; otherwise it stores
 * the value and calls changed(), which runs the observer or keeps the control in the form's
 * ChangeQueue. User input such as a click counts only if accepts_input finds the whole chain of
 * parents visible and enabled. State is stored before the handler for it runs, so the handler
 * reads the new values.
 */
#include "ui/vcl/controls.h"

#include <algorithm>

namespace tavo::vcl {

Control::Control(Control* parent, std::string name, Bounds design)
    : parent_(parent), name_(std::move(name)), bounds_(design) {
    // The parent does not own the child. The order of creation is also the order in which pages()
    // counts.
    if (parent_) parent_->children_.push_back(this);
}

void Control::changed() const {
    // A queue wins over the observer: while the form defers, nothing reaches the toolkit until
    // show().
    if (ChangeQueue* queue = deferred_changes()) {
        queue->keep(*this);
        return;
    }
    if (observer_) observer_();
}

// Asks up the parents until a Form answers with its own queue; a control outside a form gets null.
ChangeQueue* Control::deferred_changes() const { return parent_ ? parent_->deferred_changes() : nullptr; }

void ChangeQueue::keep(const Control& c) {
    if (std::find(changed_.begin(), changed_.end(), &c) == changed_.end()) changed_.push_back(&c);
}

void ChangeQueue::show() {
    std::vector<const Control*> changed;
    // The list is emptied before the observers run, so a change that an observer causes goes into
    // a new list and does not disturb the loop.
    changed.swap(changed_);
    // The observer is called directly: changed() would put the control back into the queue while
    // the form still defers.
    for (const Control* c : changed)
        if (c->observer_) c->observer_();
}

void Control::set_bounds(const Bounds& b) {
    if (bounds_ == b) return;
    bounds_ = b;
    changed();
}
void Control::set_left(int v) { set_bounds({v, bounds_.top, bounds_.width, bounds_.height}); }
void Control::set_top(int v) { set_bounds({bounds_.left, v, bounds_.width, bounds_.height}); }
void Control::set_width(int v) { set_bounds({bounds_.left, bounds_.top, v, bounds_.height}); }
void Control::set_height(int v) { set_bounds({bounds_.left, bounds_.top, bounds_.width, v}); }

void Control::set_visible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

void Control::set_enabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    changed();
}

// Looks at visible_ alone, so a control on a page that is not the active one still counts as
// showing.
bool Control::showing() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

bool Control::accepts_input() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

void Control::set_caption(const std::string& text) {
    if (caption_ == text) return;
    caption_ = text;
    changed();
}

Label::Label(Control* parent, std::string name, Bounds design, const std::string& caption)
    : Control(parent, std::move(name), design) {
    set_caption(caption);
}

Button::Button(Control* parent, std::string name, Bounds design, const std::string& caption)
    : Control(parent, std::move(name), design) {
    set_caption(caption);
}

void Button::user_click() {
    if (accepts_input() && OnClick) OnClick();
}

Edit::Edit(Control* parent, std::string name, Bounds design, const std::string& text)
    : Control(parent, std::move(name), design), text_(text) {}

void Edit::set_text(const std::string& text) {
    if (text_ == text || typing_) return;
    text_ = text;
    cursor_ = text_.size();
    changed();
    if (OnChange) OnChange();
}

void Edit::set_text_silently(const std::string& text) {
    if (text_ == text || typing_) return;
    text_ = text;
    cursor_ = text_.size();
    changed();
}

void Edit::user_edit(const std::string& text) { typed(text, text.size()); }

// The observer is not told of the new text. An unchanged text only moves the cursor and drops the
// selection, without starting the typing.
void Edit::typed(const std::string& text, std::size_t cursor) {
    if (!accepts_input() || read_only) return;
    all_selected_ = false;
    cursor_ = std::min(cursor, text.size());
    if (text_ == text) return;
    text_ = text;
    // Set before OnChange, so that a handler which calls set_text on this edit leaves the user's
    // text alone. It lasts until focus_left, while user_typing_ covers only the handler's run,
    // even one that throws.
    typing_ = true;
    user_typing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{user_typing_};
    if (OnChange) OnChange();
}

void Edit::user_focus_by_tab() {
    all_selected_ = true;
    cursor_ = text_.size();
}

void Edit::user_key(char c) {
    if (all_selected_) {
        typed(std::string(1, c), 1);
        return;
    }
    const std::size_t at = std::min(cursor_, text_.size());
    // Text "ab" with the cursor at 1 and the key x gives "axb" and the cursor at 2.
    typed(text_.substr(0, at) + c + text_.substr(at), at + 1);
}

void Edit::user_backspace() {
    if (all_selected_) {
        typed("", 0);
        return;
    }
    const std::size_t at = std::min(cursor_, text_.size());
    if (at == 0) return;
    typed(text_.substr(0, at - 1) + text_.substr(at), at - 1);
}

void Edit::focus_left() {
    // Must come before OnExit: the handler can then rewrite the text, which set_text refuses while
    // typing_ is set.
    typing_ = false;
    all_selected_ = false;
    if (OnExit) OnExit();
}

void Edit::set_refusal(const std::string& why) {
    if (refusal_ == why) return;
    refusal_ = why;
    changed();
}

// color is public, and a direct write to it reports nothing; this setter, or a repaint()
// afterwards, makes the change show.
void Edit::set_color(TColor c) {
    if (color == c) return;
    color = c;
    changed();
}

CheckBox::CheckBox(Control* parent, std::string name, Bounds design, const std::string& caption,
                   bool checked)
    : Control(parent, std::move(name), design), checked_(checked) {
    set_caption(caption);
}

void CheckBox::set_checked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    changed();
    if (OnClick) OnClick();
}

void CheckBox::set_checked_silently(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    changed();
}

void CheckBox::user_click() {
    if (!accepts_input()) return;
    checked_ = !checked_;
    changed();
    if (OnClick) OnClick();
}

RadioButton::RadioButton(Control* parent, std::string name, Bounds design,
                         const std::string& caption, bool checked)
    : Control(parent, std::move(name), design), checked_(checked) {
    set_caption(caption);
}

void RadioButton::set_checked(bool checked) {
    if (check(checked) && OnClick) OnClick();
}

void RadioButton::set_checked_silently(bool checked) { check(checked); }

// Only direct children of the same parent form the group, and a button without a parent has none.
// The siblings are reported before this button. The result is false for an uncheck as well, so
// callers run OnClick only for a button newly checked.
bool RadioButton::check(bool checked) {
    if (checked_ == checked) return false;
    checked_ = checked;
    if (checked && parent()) {
        for (Control* sibling : parent()->children()) {
            auto* radio = dynamic_cast<RadioButton*>(sibling);
            if (radio && radio != this && radio->checked_) {
                radio->checked_ = false;
                radio->changed();
            }
        }
    }
    changed();
    return checked;
}

void RadioButton::user_click() {
    if (accepts_input() && check(true) && OnClick) OnClick();
}

ComboBox::ComboBox(Control* parent, std::string name, Bounds design,
                   std::vector<std::string> items)
    : Control(parent, std::move(name), design), items_(std::move(items)) {}

// Keeps the selection on the same item: with item 2 selected, deleting item 0 makes the index 1.
// OnChange is not run, even when the selected item goes.
void ComboBox::delete_item(int i) {
    if (i < 0 || i >= static_cast<int>(items_.size())) return;
    items_.erase(items_.begin() + i);
    if (index_ == i)
        index_ = -1;
    else if (index_ > i)
        --index_;
    changed();
}

// An index past the end appends one item and leaves no gap: with two items, index 7 creates item
// 2.
void ComboBox::set_item(int i, const std::string& text) {
    if (i < 0) return;
    if (i < static_cast<int>(items_.size()))
        items_[static_cast<std::size_t>(i)] = text;
    else
        items_.push_back(text);
    changed();
}

void ComboBox::set_item_index(int i) {
    if (i < 0 || i >= static_cast<int>(items_.size())) i = -1;
    if (index_ == i) return;
    index_ = i;
    changed();
}

// Choosing the item already selected runs OnChange again.
void ComboBox::user_select(int i) {
    if (!accepts_input() || i < 0 || i >= static_cast<int>(items_.size())) return;
    index_ = i;
    changed();
    if (OnChange) OnChange();
}

std::string ComboBox::text() const {
    return index_ < 0 ? std::string() : items_[static_cast<std::size_t>(index_)];
}

ProgressBar::ProgressBar(Control* parent, std::string name, Bounds design)
    : Control(parent, std::move(name), design) {}

void ProgressBar::set_position(int p) {
    // Needs max_ not below 0, which set_max ensures.
    p = std::clamp(p, 0, max_);
    if (position_ == p) return;
    position_ = p;
    changed();
}

void ProgressBar::set_max(int m) {
    m = std::max(m, 0);
    if (max_ == m) return;
    max_ = m;
    // Position 80 under a maximum lowered to 50 becomes 50.
    position_ = std::min(position_, max_);
    changed();
}

Panel::Panel(Control* parent, std::string name, Bounds design, const std::string& caption)
    : Control(parent, std::move(name), design) {
    set_caption(caption);
}

void Panel::set_content_height(int h) {
    if (h == content_height_) return;
    content_height_ = h;
    changed();
}

TabSheet::TabSheet(Control* parent, std::string name, const std::string& caption)
    : Control(parent, std::move(name), {}) {
    set_caption(caption);
}

void TabSheet::set_tab_visible(bool v) {
    if (tab_visible_ == v) return;
    tab_visible_ = v;
    changed();
}

PageControl::PageControl(Control* parent, std::string name, Bounds design)
    : Control(parent, std::move(name), design) {}

// Other children are skipped, so a page index counts only the tab sheets, hidden tabs included.
std::vector<TabSheet*> PageControl::pages() const {
    std::vector<TabSheet*> out;
    for (Control* c : children())
        if (auto* page = dynamic_cast<TabSheet*>(c)) out.push_back(page);
    return out;
}

ScrollBar::ScrollBar(Control* parent, std::string name, Bounds design)
    : Control(parent, std::move(name), design) {}

void ScrollBar::user_scroll(int new_position) {
    if (!accepts_input()) return;
    // Needs min not above max. With the range 1 to 100, a scroll to 150 stores 100, and OnScroll
    // gets that value even when the position stays the same.
    position = std::clamp(new_position, min, max);
    changed();
    if (OnScroll) OnScroll(position);
}

void PageControl::set_active_page(int i) {
    if (i < 0 || i >= static_cast<int>(pages().size())) i = -1;
    if (active_ == i) return;
    active_ = i;
    changed();
}

void PageControl::user_select_page(int i) {
    const std::vector<TabSheet*> all = pages();
    if (!accepts_input() || i < 0 || i >= static_cast<int>(all.size())) return;
    if (!all[static_cast<std::size_t>(i)]->tab_visible()) return;
    active_ = i;
    changed();
    if (OnChange) OnChange();
}

MenuItem::MenuItem(MenuItem* parent, std::string name, const std::string& caption)
    : parent_(parent), name_(std::move(name)), caption_(caption) {
    if (parent_) parent_->items_.push_back(this);
}

// Menu items have no queue: their changes are shown at once, even while the form defers those of
// its controls.
void MenuItem::changed() const {
    if (observer_) observer_();
}

void MenuItem::set_visible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

void MenuItem::set_enabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    changed();
}

void MenuItem::set_caption(const std::string& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    changed();
}

bool MenuItem::accepts_input() const {
    for (const MenuItem* m = this; m; m = m->parent_)
        if (!m->visible_ || !m->enabled_) return false;
    return true;
}

void MenuItem::user_click() {
    if (is_separator() || !accepts_input()) return;
    if (OnClick) OnClick();
}

void MenuItem::user_open() {
    // An item without sub-items is ignored before OnOpen runs, so at least one must exist
    // beforehand.
    if (items_.empty() || !accepts_input()) return;
    if (OnOpen) OnOpen();
}

Form::Form(std::string name, const std::string& caption, int client_width, int client_height)
    : Control(nullptr, std::move(name), {0, 0, client_width, client_height}) {
    set_caption(caption);
}

void Form::client_resized(int width, int height) {
    // The new size is stored first, so that OnResize can read it; the handler runs even for an
    // unchanged size.
    set_bounds({left(), top(), width, height});
    if (OnResize) OnResize();
}

void Form::key_down(int key) {
    if (OnKeyDown) OnKeyDown(key);
}

// Reports the result through changed(), so a form that defers its changes keeps it in the queue
// until show().
void Form::set_modal_result(ModalResult r) {
    if (modal_result_ == r) return;
    modal_result_ = r;
    changed();
}

}  // namespace tavo::vcl
