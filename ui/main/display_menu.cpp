/*
 * Builds a menu of spectra from one fixed table, decides which entries are visible and plots the
 * spectrum of a clicked entry. The constructor creates one menu item per table row in the same
 * order, so items_[i] and row i belong together; update_Menu and row rely on that. A row refers to
 * its spectrum by a pointer to a member of NamedSpectra, which is resolved against the state at
 * the time of use. update_Menu sets visibility and the one caption that depends on a setting,
 * while a click goes through plot to Plot_Spectrum and then to the repaint function.
 */
#include "ui/main/display_menu.h"

#include <stdexcept>

#include "core/plot.h"

namespace tavo {

// Resolves the reference on each call, so it yields the spectrum the state holds at that moment. A
// reference with single set ignores six and index; otherwise index selects from the array and is
// not range-checked, so {&N::spec_aP, 2} gives the third aP spectrum. An empty reference must not
// get here, as it would dereference a null member pointer.
Attr_spec& SpectrumRef::in(State& s) const {
    NamedSpectra& n = s.spectra;
    if (single) return *(n.*single);
    return *(n.*six)[static_cast<std::size_t>(index)];
}

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. Three rules hold for new rows: a submenu stands before the rows that name it as
// parent; names are unique, because parents are looked up by name; and a row marked present that
// is not a submenu names a spectrum, because update_Menu reads it. Rows with the caption "-" have
// no spectrum and so get no click handler.
const std::vector<DisplayMenuRow>& display_menu_table() {
    using N = NamedSpectra;
    using S = DisplayShow;
    // parent, name, caption, spectrum, when shown, hint, caption from pEd, submenu
    static const std::vector<DisplayMenuRow> table{
        {"Display2", "Water1", "water", {}, S::always, "", false, true},
        {"Water1", "aw1", "a&W", &N::spec_aW, S::always, "absorption of water"},
        {"Water1", "dawdT1", "daW/d&T", &N::spec_daW_dT, S::always,
         "temperature gradient of water absorption"},
        {"Water1", "bbW1", "&bbW", &N::spec_bbW, S::present, ""},
        {"Display2",
         "Phytoplankton1",
         "&phytoplankton",
         {},
         S::always,
         "absorption of phytoplankton",
         false,
         true},
        {"Phytoplankton1", "mean1", "aP[&0]", {&N::spec_aP, 0}, S::always, ""},
        {"Phytoplankton1", "cryptol1", "aP[&1]", {&N::spec_aP, 1}, S::always, ""},
        {"Phytoplankton1", "cryptoh1", "aP[&2]", {&N::spec_aP, 2}, S::always, ""},
        {"Phytoplankton1", "diatoms1", "aP[&3]", {&N::spec_aP, 3}, S::always, ""},
        {"Phytoplankton1", "dino1", "aP[&4]", {&N::spec_aP, 4}, S::always, ""},
        {"Phytoplankton1", "green1", "aP[&5]", {&N::spec_aP, 5}, S::always, ""},
        {"Display2", "Suspendedmatter1", "&suspended matter", {}, S::present, "", false, true},
        {"Suspendedmatter1", "bbL1", "b&X", &N::spec_bX, S::present, ""},
        {"Suspendedmatter1", "bMie1", "b_Mie", &N::spec_b_Mie, S::present, ""},
        {"Suspendedmatter1", "bbS1", "bb&_Mie", &N::spec_bb_Mie, S::present, ""},
        {"Display2", "Gelbstoff1", "&Gelbstoff", {}, S::present, "", false, true},
        {"Gelbstoff1", "aY1", "a&Y*", &N::spec_aY, S::present, ""},
        {"Display2", "Detritus1", "detritus", {}, S::always, "", false, true},
        {"Detritus1", "aD1", "a&D*", &N::spec_aD, S::always, ""},
        {"Display2", "Bottom1", "&bottom", {}, S::always, "", false, true},
        {"Bottom1", "surface01", "albedo[0]", {&N::spec_albedo, 0}, S::always, ""},
        {"Bottom1", "surface11", "albedo[1]", {&N::spec_albedo, 1}, S::always, ""},
        {"Bottom1", "surface21", "albedo[2]", {&N::spec_albedo, 2}, S::always, ""},
        {"Bottom1", "surface31", "albedo[3]", {&N::spec_albedo, 3}, S::always, ""},
        {"Bottom1", "surface41", "albedo[4]", {&N::spec_albedo, 4}, S::always, ""},
        {"Bottom1", "surface51", "albedo[5]", {&N::spec_albedo, 5}, S::always, ""},
        {"Display2", "Atmosphere1", "&atmosphere", {}, S::always, "", false, true},
        {"Atmosphere1", "aO21", "a_O2", &N::spec_a_O2, S::always, ""},
        {"Atmosphere1", "aO31", "a_O3", &N::spec_a_O3, S::always, ""},
        {"Atmosphere1", "awv1", "a_wv", &N::spec_a_wv, S::always, ""},
        {"Atmosphere1", "N5", "-"},
        {"Atmosphere1", "TO2", "T_O2", &N::spec_T_O2, S::present, ""},
        {"Atmosphere1", "TO3", "T_O3", &N::spec_T_O3, S::present, ""},
        {"Atmosphere1", "T_wv1", "T_wv", &N::spec_T_wv, S::present, ""},
        {"Atmosphere1", "taua1", "tau_a", &N::spec_tau_a, S::present, ""},
        {"Atmosphere1", "T_r1", "T_r", &N::spec_T_r, S::present, ""},
        {"Atmosphere1", "T_as1", "T_as", &N::spec_T_as, S::present, ""},
        {"Atmosphere1", "T_aa1", "T_aa", &N::spec_T_aa, S::present, ""},
        {"Atmosphere1", "N6", "-"},
        {"Atmosphere1", "tA", "tA", &N::spec_tA, S::never, ""},
        {"Atmosphere1", "tR", "tR", &N::spec_tR, S::never, ""},
        {"Atmosphere1", "tM", "tM", &N::spec_tM, S::never, ""},
        {"Atmosphere1", "tC", "tC", &N::spec_tC, S::never, ""},
        {"Display2", "N7", "-"},
        {"Display2", "Irradiance1", "&irradiance", {}, S::always, "", false, true},
        {"Irradiance1", "E01", "E&0", &N::spec_E0, S::always, ""},
        {"Irradiance1", "Ed01", "Ed0", &N::spec_Ed0, S::present, ""},
        {"Irradiance1", "Ed1", "E&d", &N::spec_Ed, S::present, ""},
        {"Irradiance1", "Edd1", "f_dd*E_dd", &N::spec_Edd, S::present, ""},
        {"Irradiance1", "Eds1", "f_ds*E_ds", &N::spec_Eds, S::present, ""},
        {"Irradiance1", "Edsr1", "E_dsr", &N::spec_Edsr, S::present, ""},
        {"Irradiance1", "Edsa1", "E_dsa", &N::spec_Edsa, S::present, ""},
        {"Irradiance1", "r_d1", "r_d", &N::spec_r_d, S::present, ""},
        {"Display2", "Radiance1", "radiance", {}, S::present, "", false, true},
        {"Radiance1", "Lu1", "Lu", &N::spec_Lu, S::present, ""},
        {"Radiance1", "Lr1", "Lr", &N::spec_Lr, S::present, ""},
        {"Radiance1", "Ls1", "Ls", &N::spec_Ls, S::present, ""},
        {"Radiance1", "Lf1", "L&f", &N::spec_Lf, S::present, ""},
        {"Display2", "Attenuation1", "attenuation", {}, S::present, "", false, true},
        {"Attenuation1", "Kd1", "&Kd", &N::spec_Kd, S::present, ""},
        {"Attenuation1", "Kdd1", "Kdd", &N::spec_Kdd, S::present, ""},
        {"Attenuation1", "Kds1", "Kds", &N::spec_Kds, S::present, ""},
        {"Attenuation1", "KEuW", "K_uW", &N::spec_KuW_E, S::present, ""},
        {"Attenuation1", "KEuB", "K_uB", &N::spec_KuB_E, S::present, ""},
        {"Attenuation1", "kLuW", "k_uW", &N::spec_KuW_L, S::present, ""},
        {"Attenuation1", "kLuB", "k_uB", &N::spec_KuB_L, S::present, ""},
        {"Display2", "Reflectance1", "reflectance", {}, S::present, "", false, true},
        {"Reflectance1", "R1", "&R", &N::spec_R, S::present, ""},
        {"Reflectance1", "LuEd1", "&Rrs", &N::spec_Rrs, S::present, ""},
        {"Reflectance1", "Rsurf1", "Rrs_&surf", &N::spec_R_surf, S::present, ""},
        {"Reflectance1", "Rrsf1", "Rrs_f", &N::spec_Rrs_fluo, S::present, ""},
        {"Reflectance1", "Rnw", "R_nw", &N::spec_R_nw, S::always, ""},
        {"Reflectance1", "f1", "f", &N::spec_f, S::present, ""},
        {"Reflectance1", "frs1", "frs", &N::spec_f_rs, S::present, ""},
        {"Reflectance1", "bottom1", "bottom", &N::spec_R_bottom, S::present, ""},
        {"Display2", "IOP1", "IOP", {}, S::present, "", false, true},
        {"IOP1", "a1", "&a", &N::spec_a, S::present, ""},
        {"IOP1", "b1", "b", &N::spec_b, S::present, ""},
        {"IOP1", "bb1", "bb", &N::spec_bb, S::present, ""},
        {"IOP1", "acalc", "a_calc", &N::spec_a_calc, S::present, ""},
        {"IOP1", "aPhcalc", "aPh_calc", &N::spec_aPh_calc, S::present, ""},
        {"IOP1", "bcalc1", "b_calc", &N::spec_b_calc, S::present, ""},
        {"IOP1", "bbcalc", "bb_calc", &N::spec_bb_calc, S::present, ""},
        {"IOP1", "omegab1", "omega_b", &N::spec_omega_b, S::present, ""},
        {"Display2", "N8", "-"},
        {"Display2", "FWHM1", "FWHM", &N::spec_FWHM, S::fwhm, ""},
        {"Display2", "gew1", "weight", &N::spec_weight, S::always, ""},
        {"Display2", "kz90", "1 % depth", &N::spec_z_pEd, S::present, "", true},
        {"Display2", "offset1", "offset", &N::spec_offset, S::always, ""},
        {"Display2", "scale1", "scale", &N::spec_scale, S::always, ""},
        {"Display2", "noise1", "noise", &N::spec_noise, S::always, ""},
        {"Display2", "Private1", "private", {}, S::never, "", false, true},
        {"Private1", "Stest1", "Stest", &N::spec_Stest, S::never, ""},
        {"Private1", "sigmac1", "u_c", &N::spec_u_c, S::never, ""},
        {"Private1", "sigmat1", "u_t", &N::spec_u_t, S::never, ""},
        {"Private1", "sigmap1", "u_p", &N::spec_u_p, S::never, ""},
        {"Private1", "sigman1", "u_n", &N::spec_u_n, S::never, ""},
        {"Private1", "CMFL1", "CMF_L", &N::spec_CMF_L, S::never, ""},
        {"Private1", "CMFM1", "CMF_M", &N::spec_CMF_M, S::never, ""},
        {"Private1", "CMFS1", "CMF_S", &N::spec_CMF_S, S::never, ""},
    };
    return table;
}

// Creates the items in table order and must add exactly one per row, since the position in items_
// is the link back to the table. The handlers capture this, so the object has to stay at its
// address as long as the menu can call them.
DisplayMenu::DisplayMenu(State& s, std::function<void()> repaint)
    : s_(s), repaint_(std::move(repaint)) {
    Display2.hint = "display input spectra";
    Display2.OnOpen = [this] { Display2Click(); };
    const std::vector<DisplayMenuRow>& table = display_menu_table();
    items_.reserve(table.size());
    for (const DisplayMenuRow& r : table) {
        // A submenu stands before its items, so the parent exists already.
        vcl::MenuItem* parent = r.parent == Display2.name() ? &Display2 : item(r.parent);
        // A misspelt parent or a submenu placed after its items is reported here, while the menu
        // is being built, instead of leaving an item without a place.
        if (!parent) throw std::logic_error(std::string("display menu: no submenu ") + r.parent);
        items_.push_back(std::make_unique<vcl::MenuItem>(parent, r.name, r.caption));
        vcl::MenuItem& it = *items_.back();
        it.hint = r.hint;
        // r refers to the table element itself, not to something local to the loop, so the
        // captured reference stays valid after the constructor returns. Submenus and separators
        // have no spectrum and stay without a handler.
        if (r.spectrum) it.OnClick = [this, &r] { plot(r); };
    }
}

// Searches the items created so far and returns null for an unknown name, which the constructor
// turns into its exception. Display2 is not in items_, so the constructor compares with its name
// separately. If two items had the same name, the first would be found.
vcl::MenuItem* DisplayMenu::item(const std::string& name) const {
    for (const auto& it : items_)
        if (it->name() == name) return it.get();
    return nullptr;
}

// Compares addresses, not names, and uses the position found as the table index. Display2 itself
// or an item of another menu ends in the exception.
const DisplayMenuRow& DisplayMenu::row(const vcl::MenuItem& item) const {
    const std::vector<DisplayMenuRow>& table = display_menu_table();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return table[i];
    throw std::logic_error("display menu: " + item.name() + " is not one of its items");
}

// Walks through the table and items_ with one index and sets each item's visibility anew, so no
// result of an earlier call remains. It reads the state as it is now and has to be called again
// after spectra were loaded or calculated.
void DisplayMenu::update_Menu() {
    const std::vector<DisplayMenuRow>& table = display_menu_table();
    // A spectrum counts as present when its ParText is not empty; its values are not looked at.
    // Call this only for rows that name a spectrum.
    auto present = [this](const DisplayMenuRow& r) { return !r.spectrum.in(s_).ParText.empty(); };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DisplayMenuRow& r = table[i];
        vcl::MenuItem& it = *items_[i];
        // Replaces the table's caption "1 % depth", which serves only until the first update, with
        // the number from pEd.
        if (r.caption_from_pEd) it.set_caption(std::to_string(s_.session.pEd) + " % depth");
        bool shown = true;
        switch (r.show) {
            case DisplayShow::always: shown = true; break;
            case DisplayShow::never: shown = false; break;
            // Depends on the data format flag alone; whether the FWHM spectrum has a ParText plays
            // no part.
            case DisplayShow::fwhm: shown = s_.data_format.fl_fwhm; break;
            case DisplayShow::present:
                if (!r.submenu) {
                    shown = present(r);
                } else {
                    // Its items that show when present count; the others do not.
                    shown = false;
                    // One present item is enough to show the submenu. Reflectance1, for example,
                    // stays hidden while its present items are all empty, although its item Rnw is
                    // marked always; once R1 has data, the submenu appears and Rnw with it. Nested
                    // submenus are not counted.
                    for (const DisplayMenuRow& sub : table)
                        if (sub.parent == std::string(r.name) && sub.show == DisplayShow::present &&
                            !sub.submenu && present(sub))
                            shown = true;
                }
                break;
        }
        // Set for each item on its own, also inside a hidden submenu, so the items are already
        // right when their submenu becomes visible.
        it.set_visible(shown);
    }
}

// The spectrum is looked up at the click, not when the menu is built, so a spectrum replaced in
// the state since then is plotted in its new form. repaint_ comes second, to show what
// Plot_Spectrum changed, and must hold a callable: an empty std::function would throw here.
void DisplayMenu::plot(const DisplayMenuRow& row) {
    Plot_Spectrum(s_, row.spectrum.in(s_));
    repaint_();
}

}  // namespace tavo
