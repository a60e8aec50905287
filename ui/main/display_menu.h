#pragma once
// The "&Display" menu of the main window: every named spectrum the model
// holds, one item each, in submenus by topic. The menu is one table (menu
// order, caption, spectrum, when the row shows); update_Menu evaluates it
// each time the menu opens, and one handler plots the spectrum of any item
// alone.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "ui/vcl/controls.h"

namespace tavo {

// One named spectrum of the State, a plain one or an entry of an array of six.
struct SpectrumRef {
    SpecPtr NamedSpectra::*single = nullptr;
    std::array<SpecPtr, 6> NamedSpectra::*six = nullptr;
    int index = 0;

    SpectrumRef() = default;
    SpectrumRef(SpecPtr NamedSpectra::*p) : single(p) {}
    SpectrumRef(std::array<SpecPtr, 6> NamedSpectra::*p, int i) : six(p), index(i) {}
    explicit operator bool() const { return single || six; }
    Attr_spec& in(State& s) const;
};

// When a row shows.
enum class DisplayShow {
    always,   // never hidden
    present,  // an item: when its spectrum's caption is not empty; a submenu:
              // when one of its items of that kind shows
    never,    // always hidden
    fwhm,     // when per-channel band widths are in use (fl_fwhm)
};

struct DisplayMenuRow {
    const char* parent;    // name of the submenu it belongs to ("Display2": the menu itself)
    const char* name;      // name of the item (a separator's or submenu's as well)
    const char* caption;   // "-" for a separator
    SpectrumRef spectrum{};  // empty for a submenu or a separator
    DisplayShow show = DisplayShow::always;
    const char* hint = "";
    // The caption is rebuilt from pEd: its decimal text + " % depth".
    bool caption_from_pEd = false;
    // True for a submenu: rows name it as their parent.
    bool submenu = false;
};

// The rows in menu order; a submenu comes before its items.
const std::vector<DisplayMenuRow>& display_menu_table();

class DisplayMenu {
  public:
    // The items work on s; repaint draws the plot after an item has replaced
    // it. Both must outlive the menu.
    DisplayMenu(State& s, std::function<void()> repaint);
    DisplayMenu(const DisplayMenu&) = delete;
    DisplayMenu& operator=(const DisplayMenu&) = delete;

    // The menu title "&Display"; its opening runs Display2Click.
    vcl::MenuItem Display2{nullptr, "Display2", "&Display"};

    // The click on the menu title: update_Menu.
    void Display2Click() { update_Menu(); }
    // Shows and hides the rows by the table's rule for the current spectra
    // and settings, and rebuilds the depth item's caption.
    void update_Menu();
    // The one handler of every item: the row's spectrum, copied, becomes the
    // only plotted curve (Plot_Spectrum), then the plot is drawn.
    void plot(const DisplayMenuRow& row);

    // The item of the row with this name; null when there is none.
    vcl::MenuItem* item(const std::string& name) const;
    // The row of an item.
    const DisplayMenuRow& row(const vcl::MenuItem& item) const;

  private:
    State& s_;
    std::function<void()> repaint_;
    // Parallel to display_menu_table().
    std::vector<std::unique_ptr<vcl::MenuItem>> items_;
};

}  // namespace tavo
