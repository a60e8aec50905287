#include "ui/qt/binder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>
#include <exception>

#include "ui/qt/qt_services.h"

namespace tavo {

void guarded(Services& services, const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        try {
            services.error(e.what(), "Error");
        } catch (...) {
            // A message that cannot be shown must not end the program either.
        }
    } catch (...) {
        try {
            services.error("Unknown error", "Error");
        } catch (...) {
        }
    }
}

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QColor colour(TColor bgr) { return QColor::fromRgb(qt_rgb(bgr & 0xFFFFFF)); }

// Labels and check boxes may grow to what Qt's font needs, never narrower
// or lower than designed.
bool grows_to_size_hint(const vcl::Control& c) {
    return dynamic_cast<const vcl::Label*>(&c) || dynamic_cast<const vcl::CheckBox*>(&c) ||
           dynamic_cast<const vcl::RadioButton*>(&c);
}

void apply_font(const vcl::Control& c, QWidget* w) {
    if (!c.bold && c.font_height == 0) return;
    QFont f = w->font();
    f.setBold(c.bold);
    if (c.font_height > 0) f.setPixelSize(c.font_height);
    w->setFont(f);
}

}  // namespace

std::optional<int> Binder::caption_gap_centre(const vcl::CheckBox& box) const {
    auto* w = qobject_cast<QCheckBox*>(widget(box));
    if (!w) return std::nullopt;
    const QString caption = w->text();
    const qsizetype gap = caption.indexOf("  ");
    if (gap < 0) return std::nullopt;
    qsizetype end = gap;
    while (end < caption.size() && caption[end] == ' ') ++end;
    // Where the box draws its caption, and the blanks' extent in its font.
    QStyleOptionButton option;
    option.initFrom(w);
    option.text = caption;
    const QRect text = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
    const QFontMetrics metrics(w->font());
    const int from = metrics.horizontalAdvance(caption.left(gap));
    const int to = metrics.horizontalAdvance(caption.left(end));
    return w->x() + text.left() + (from + to) / 2;
}

Binder::~Binder() {
    for (const QMetaObject::Connection& c : focus_connections_) QObject::disconnect(c);
}

QWidget* Binder::widget(const vcl::Control& control) const {
    const auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

QAction* Binder::action(const vcl::MenuItem& item) const {
    const auto it = actions_.find(&item);
    return it == actions_.end() ? nullptr : it->second;
}

void Binder::bind(vcl::Form& form, QWidget* container, QMenuBar* menu_bar) {
    for (vcl::Control* child : form.children()) bind_control(*child, container);
    // A panel is entered when the user moves the focus into it from outside;
    // an edit is left whenever the focus leaves it.
    auto entered = [this](QWidget* old, QWidget* now) {
        if (old)
            for (const auto& [edit, w] : edits_)
                if (w == old) guarded(services_, [edit] { edit->focus_left(); });
        // Focus that Qt moves because code disabled or hid the focused
        // widget (Start disabled for a run) is no entry of the user's.
        if (!now || applying_.active()) return;
        for (const auto& [panel, w] : panels_)
            if (w->isAncestorOf(now) && !(old && w->isAncestorOf(old)))
                guarded(services_, [panel] { panel->focus_entered(); });
    };
    focus_connections_.push_back(
        QObject::connect(qApp, &QApplication::focusChanged, container, entered));
    if (menu_bar)
        for (vcl::MenuItem* item : form.menu) bind_menu(*item, menu_bar);
}

// The kinds of control, each with how its widget is made and wired to the
// control's user_* calls, and how the control's state is shown on it. A new
// kind of control is one entry of kinds(); the first entry whose control
// class the control is of serves it (a class before the classes it derives
// from).
struct Binder::Kind {
    bool (*is)(const vcl::Control& control);
    QWidget* (*make)(Binder& binder, vcl::Control& control, QWidget* parent);
    void (*show)(vcl::Control& control, QWidget* widget);

    template <class C>
    static bool of(const vcl::Control& control) {
        return dynamic_cast<const C*>(&control) != nullptr;
    }
    static void nothing(vcl::Control&, QWidget*) {}

    static QWidget* make_button(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::Button*>(&control);
        auto* w = new QPushButton(parent);
        QObject::connect(w, &QPushButton::clicked, [&b, c] { guarded(b.services_, [c] { c->user_click(); }); });
        return w;
    }
    static void show_button(vcl::Control& control, QWidget* w) {
        static_cast<QPushButton*>(w)->setText(q(static_cast<vcl::Button&>(control).caption()));
    }

    static QWidget* make_edit(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::Edit*>(&control);
        auto* w = new QLineEdit(parent);
        QObject::connect(w, &QLineEdit::textEdited, [&b, c](const QString& text) {
            guarded(b.services_, [c, &text] { c->user_edit(text.toStdString()); });
        });
        b.edits_.emplace_back(c, w);
        return w;
    }
    static void show_edit(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::Edit*>(&control);
        auto* e = static_cast<QLineEdit*>(w);
        const QString text = q(c->text());
        if (e->text() != text) e->setText(text);
        e->setReadOnly(c->read_only);
        e->setFrame(c->bevel);
        // Without a tab stop the edit takes the focus only from a click.
        e->setFocusPolicy(c->tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
        // A text that is not taken is marked while it stands: a reddish
        // background, and the reason where the hint would show.
        constexpr TColor refused_colour = 0xD0D0FF;
        QPalette p = e->palette();
        p.setColor(QPalette::Base, colour(c->refusal().empty() ? c->color : refused_colour));
        e->setPalette(p);
        e->setToolTip(q(c->refusal().empty() ? c->hint : c->refusal()));
        if (!c->refusal().empty() && e->hasFocus())
            QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), q(c->refusal()), e);
        else if (c->refusal().empty() && e->hasFocus())
            QToolTip::hideText();
    }

    static QWidget* make_check_box(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::CheckBox*>(&control);
        auto* box = new QCheckBox(parent);
        QObject::connect(box, &QCheckBox::clicked, [&b, c, box](bool checked) {
            guarded(b.services_, [c, checked] {
                if (c->checked() != checked) c->user_click();
            });
            // A refused click leaves the widget as the control is.
            b.apply(*c, box);
        });
        if (c->caption_left) box->setLayoutDirection(Qt::RightToLeft);
        return box;
    }
    static void show_check_box(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::CheckBox*>(&control);
        auto* box = static_cast<QCheckBox*>(w);
        box->setText(q(c->caption()));
        box->setChecked(c->checked());
    }

    static QWidget* make_radio_button(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::RadioButton*>(&control);
        auto* radio = new QRadioButton(parent);
        // The control layer unchecks the siblings itself.
        radio->setAutoExclusive(false);
        QObject::connect(radio, &QRadioButton::clicked, [&b, c, radio] {
            guarded(b.services_, [c] { c->user_click(); });
            b.apply(*c, radio);
        });
        return radio;
    }
    static void show_radio_button(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::RadioButton*>(&control);
        auto* radio = static_cast<QRadioButton*>(w);
        radio->setText(q(c->caption()));
        radio->setChecked(c->checked());
    }

    static QWidget* make_combo_box(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::ComboBox*>(&control);
        auto* combo = new QComboBox(parent);
        QObject::connect(combo, &QComboBox::activated, [&b, c, combo](int index) {
            guarded(b.services_, [c, index] { c->user_select(index); });
            b.apply(*c, combo);
        });
        return combo;
    }
    static void show_combo_box(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::ComboBox*>(&control);
        auto* combo = static_cast<QComboBox*>(w);
        QStringList items;
        for (const std::string& item : c->items()) items << q(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(c->item_index());
    }

    static QWidget* make_scroll_bar(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::ScrollBar*>(&control);
        auto* bar = new QScrollBar(Qt::Horizontal, parent);
        // Only the user's moves of the slider (arrows, page, drag) emit it.
        QObject::connect(bar, &QScrollBar::actionTriggered, [&b, c, bar](int) {
            const int position = bar->sliderPosition();
            guarded(b.services_, [c, position] { c->user_scroll(position); });
            b.apply(*c, bar);
        });
        return bar;
    }
    static void show_scroll_bar(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::ScrollBar*>(&control);
        auto* bar = static_cast<QScrollBar*>(w);
        bar->setRange(c->min, c->max);
        bar->setValue(c->position);
    }

    static QWidget* make_label(Binder&, vcl::Control&, QWidget* parent) { return new QLabel(parent); }
    static void show_label(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::Label*>(&control);
        auto* label = static_cast<QLabel*>(w);
        label->setText(q(c->caption()));
        // The colour of an enabled label; a disabled one keeps the style's grey.
        QPalette p = label->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            p.setColor(g, QPalette::WindowText, colour(c->font_color));
        label->setPalette(p);
    }

    static QWidget* make_progress_bar(Binder&, vcl::Control&, QWidget* parent) { return new QProgressBar(parent); }
    static void show_progress_bar(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::ProgressBar*>(&control);
        auto* bar = static_cast<QProgressBar*>(w);
        // QProgressBar paints a new value at once, on its own, with a flush
        // of the window of its own; held, the value is painted with the rest
        // of the window when the window paints next.
        bar->setUpdatesEnabled(false);
        bar->setRange(0, c->max());
        bar->setValue(c->position());
        bar->setUpdatesEnabled(true);
    }

    static QWidget* make_page_control(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::PageControl*>(&control);
        auto* tabs = new QTabWidget(parent);
        for (vcl::TabSheet* page : c->pages()) {
            auto* page_widget = new QWidget;
            tabs->addTab(page_widget, q(page->caption()));
            b.widgets_[page] = page_widget;
            page->set_observer([&b, c, tabs] { b.apply(*c, tabs); });
            for (vcl::Control* child : page->children()) b.bind_control(*child, page_widget);
        }
        QObject::connect(tabs, &QTabWidget::currentChanged, [&b, c, tabs](int index) {
            guarded(b.services_, [c, index] { c->user_select_page(index); });
            b.apply(*c, tabs);
        });
        return tabs;
    }
    static void show_page_control(vcl::Control& control, QWidget* w) {
        const auto* c = static_cast<const vcl::PageControl*>(&control);
        auto* tabs = static_cast<QTabWidget*>(w);
        const std::vector<vcl::TabSheet*> pages = c->pages();
        for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
            tabs->setTabText(i, q(pages[static_cast<std::size_t>(i)]->caption()));
            tabs->setTabVisible(i, pages[static_cast<std::size_t>(i)]->tab_visible());
        }
        if (c->active_page() >= 0) tabs->setCurrentIndex(c->active_page());
    }

    // A plain panel (no caption) is a frame that covers what lies under it,
    // in a scroll area when it scrolls; a captioned one is a group box.
    static QWidget* make_panel(Binder& b, vcl::Control& control, QWidget* parent) {
        auto* c = static_cast<vcl::Panel*>(&control);
        QWidget* w = nullptr;
        QWidget* content = nullptr;
        if (!c->caption().empty()) {
            content = w = new QGroupBox(parent);
        } else {
            auto* frame = new QFrame(c->scrolls_vertically ? nullptr : parent);
            frame->setFrameShape(QFrame::NoFrame);
            frame->setAutoFillBackground(true);
            content = w = frame;
            if (c->scrolls_vertically) w = scroll_area_of(frame, parent);
        }
        for (vcl::Control* child : c->children()) b.bind_control(*child, content);
        b.panels_.emplace_back(c, w);
        return w;
    }
    static QScrollArea* scroll_area_of(QFrame* frame, QWidget* parent) {
        auto* area = new QScrollArea(parent);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The content follows the bar while it is dragged.
        area->verticalScrollBar()->setTracking(true);
        area->setWidget(frame);
        return area;
    }
    static void show_panel(vcl::Control& control, QWidget* w) {
        if (auto* group = dynamic_cast<QGroupBox*>(w)) group->setTitle(q(control.caption()));
    }

    static QWidget* make_plain(Binder&, vcl::Control&, QWidget* parent) { return new QWidget(parent); }

    static const Kind& of_control(const vcl::Control& control) {
        static const Kind kinds[] = {
            {of<vcl::Button>, make_button, show_button},
            {of<vcl::Edit>, make_edit, show_edit},
            {of<vcl::CheckBox>, make_check_box, show_check_box},
            {of<vcl::RadioButton>, make_radio_button, show_radio_button},
            {of<vcl::ComboBox>, make_combo_box, show_combo_box},
            {of<vcl::ScrollBar>, make_scroll_bar, show_scroll_bar},
            {of<vcl::Label>, make_label, show_label},
            {of<vcl::ProgressBar>, make_progress_bar, show_progress_bar},
            {of<vcl::PageControl>, make_page_control, show_page_control},
            {of<vcl::Panel>, make_panel, show_panel},
        };
        static const Kind plain{nullptr, make_plain, nothing};
        for (const Kind& kind : kinds)
            if (kind.is(control)) return kind;
        return plain;
    }
};

void Binder::bind_control(vcl::Control& control, QWidget* parent) {
    QWidget* w = Kind::of_control(control).make(*this, control, parent);
    w->setObjectName(q(control.name()));
    apply_font(control, w);
    if (!control.hint.empty()) w->setToolTip(q(control.hint));
    widgets_[&control] = w;
    control.set_observer([this, &control, w] { apply(control, w); });
    apply(control, w);
}

void Binder::apply(vcl::Control& control, QWidget* w) {
    const QSignalBlocker block(w);
    const vcl::Busy::Scope applying(applying_);
    Kind::of_control(control).show(control, w);
    int width = control.width();
    int height = control.height();
    if (grows_to_size_hint(control)) {
        const QSize hint = w->sizeHint();
        width = std::max(width, hint.width());
        // A check box keeps its designed height: its rows are laid out
        // tightly (the window's last box ends at the client area's bottom).
        if (!dynamic_cast<const vcl::CheckBox*>(&control)) height = std::max(height, hint.height());
    }
    int left = control.left();
    if (const auto* edit = dynamic_cast<const vcl::Edit*>(&control); edit && edit->fit_text) {
        auto* e = static_cast<QLineEdit*>(w);
        const QMargins m = e->textMargins();
        // The frame and the line edit's own inner margin on both sides.
        const int needed = e->fontMetrics().horizontalAdvance(e->text()) + m.left() + m.right() + 8;
        if (needed > width) {
            left -= needed - width;
            width = needed;
        }
    }
    if (const auto* label = dynamic_cast<const vcl::Label*>(&control); label && label->in_caption_gap)
        if (const std::optional<int> centre = caption_gap_centre(*label->in_caption_gap)) {
            width = w->sizeHint().width();
            left = *centre - width / 2;
        }
    w->setGeometry(left, control.top(), width, height);
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        // The content is as high as the panel's content, at least the panel;
        // a shown scroll bar takes its width from the content.
        const auto* c = static_cast<const vcl::Panel*>(&control);
        const int content = std::max(height, c->content_height());
        const int bar = content > height ? area->verticalScrollBar()->sizeHint().width() : 0;
        area->widget()->resize(std::max(0, width - bar), content);
    }
    w->setEnabled(control.enabled());
    w->setVisible(control.visible());
}

void Binder::bind_menu(vcl::MenuItem& item, QWidget* parent_menu) {
    QAction* a = nullptr;
    if (!item.items().empty()) {
        QMenu* menu = nullptr;
        if (auto* bar = qobject_cast<QMenuBar*>(parent_menu))
            menu = bar->addMenu(q(item.caption()));
        else
            menu = static_cast<QMenu*>(parent_menu)->addMenu(q(item.caption()));
        menu->setObjectName(q(item.name()));
        // The items' hints show while the mouse rests on them.
        menu->setToolTipsVisible(true);
        a = menu->menuAction();
        for (vcl::MenuItem* sub : item.items()) bind_menu(*sub, menu);
        // Emitted before the menu is laid out: what OnOpen sets is shown.
        QObject::connect(menu, &QMenu::aboutToShow, [this, &item] {
            guarded(services_, [&item] { item.user_open(); });
        });
    } else if (item.is_separator()) {
        a = new QAction(parent_menu);
        a->setSeparator(true);
        parent_menu->addAction(a);
    } else {
        a = new QAction(q(item.caption()), parent_menu);
        parent_menu->addAction(a);
        QObject::connect(a, &QAction::triggered, [this, &item] {
            guarded(services_, [&item] { item.user_click(); });
        });
    }
    a->setObjectName(q(item.name()));
    if (!item.hint.empty()) {
        a->setToolTip(q(item.hint));
        a->setStatusTip(q(item.hint));
    }
    actions_[&item] = a;
    auto show = [a, &item] {
        if (!item.is_separator()) a->setText(q(item.caption()));
        a->setVisible(item.visible());
        a->setEnabled(item.enabled());
    };
    item.set_observer(show);
    show();
}

}  // namespace tavo
