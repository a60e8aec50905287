/*
 * Drives the Display and Options menus of the main form as a user would, by opening titles and
 * clicking items, and compares what then shows with fixed expectations. The visibility tests
 * compare whole sets of names, a constant always set joined with what the case adds, so an item
 * that wrongly shows fails as surely as one that is missing. For the items with a condition, the
 * link is mostly the ParText of their spectrum: text means present, empty means absent, and the
 * menu takes this over only when update_Menu runs, which opening Display2 triggers. The plot tests
 * then follow a click into s.curves, s.run and the painted scenes.
 */
#include "ui/main/display_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/window_fixture.h"
#include "ui/dialogs/fit_parameters.h"

namespace tavo {
namespace {

using testing_support::ProgramWindow;
using testing_support::Window;

// Names of the items (not submenus or separators) that show, all the way up
// to the menu title.
std::set<std::string> shown_items(const DisplayMenu& menu) {
    std::set<std::string> out;
    for (const DisplayMenuRow& r : display_menu_table()) {
        const vcl::MenuItem* it = menu.item(r.name);
        // The item is used without a null check, so this relies on each table name being found in
        // the menu, which the table test below asserts.
        if (r.submenu || it->is_separator()) continue;
        bool shown = true;
        // An item can be visible by its own flag and still be out of reach because its submenu is
        // hidden. The walk therefore combines the flags of the item and its ancestors until
        // parent() gives null. Rnw shows the difference: with Reflectance1 hidden it is not
        // reported, although its own rule always shows it.
        for (const vcl::MenuItem* m = it; m; m = m->parent()) shown = shown && m->visible();
        if (shown) out.insert(r.name);
    }
    return out;
}

// Looks only at the flag of the submenu itself, not at its ancestors as shown_items does.
std::set<std::string> shown_submenus(const DisplayMenu& menu) {
    std::set<std::string> out;
    for (const DisplayMenuRow& r : display_menu_table())
        if (r.submenu && menu.item(r.name)->visible()) out.insert(r.name);
    return out;
}

// The items whose rule is "always" outside a submenu that hides, and the
// submenus that are never hidden. R_nw, always shown itself, shows with the
// reflectance submenu.
const std::set<std::string> always_items{
    "aw1",  "dawdT1",    "mean1",     "cryptol1",  "cryptoh1",  "diatoms1",  "dino1",     "green1",
    "aD1",  "surface01", "surface11", "surface21", "surface31", "surface41", "surface51", "aO21",
    "aO31", "awv1",      "E01",       "gew1",      "offset1",   "scale1",    "noise1"};
const std::set<std::string> always_submenus{"Water1",  "Phytoplankton1", "Detritus1",
                                            "Bottom1", "Atmosphere1",    "Irradiance1"};

// The first set is taken by value, so the shared constants stay unchanged. A name in both sets
// appears once in the result.
std::set<std::string> joined(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST(DisplayMenuTable, SubmenusItemsAndSeparatorsInMenuOrder) {
    Window w;
    const DisplayMenu& menu = w.form->Display;
    int submenus = 0, items = 0, separators = 0;
    std::set<std::string> names;
    std::vector<std::string> top;
    for (const DisplayMenuRow& r : display_menu_table()) {
        // The menu looks rows up by name, so a duplicate would make one of the two rows
        // unreachable. insert() returns false in second when the name is already there.
        EXPECT_TRUE(names.insert(r.name).second) << "name twice: " << r.name;
        const vcl::MenuItem* it = menu.item(r.name);
        // This has to be an ASSERT, because the next lines dereference the item.
        ASSERT_NE(it, nullptr) << r.name;
        EXPECT_EQ(it->caption(), r.caption);
        EXPECT_EQ(it->parent()->name(), r.parent) << r.name;
        if (r.submenu) {
            ++submenus;
            // A spectrum is what tells an item from a submenu or separator. The rules test further
            // down relies on this when it clears the text of each row that has one.
            EXPECT_FALSE(r.spectrum) << r.name;
        } else if (it->is_separator()) {
            ++separators;
        } else {
            ++items;
            EXPECT_TRUE(r.spectrum) << r.name;
            EXPECT_TRUE(it->items().empty()) << r.name;
        }
        if (std::string(r.parent) == "Display2") top.push_back(r.caption);
    }
    // The three kinds exclude each other, so the counts add up to the 100 rows of the table. A new
    // row must change one of them, and the list of top captions too if its parent is Display2.
    EXPECT_EQ(submenus, 13);
    EXPECT_EQ(items, 83);
    EXPECT_EQ(separators, 4);
    // The captions were collected in table order, so comparing them as a vector also pins the
    // sequence and both separators at this level.
    EXPECT_EQ(top, (std::vector<std::string>{"water",
                                             "&phytoplankton",
                                             "&suspended matter",
                                             "&Gelbstoff",
                                             "detritus",
                                             "&bottom",
                                             "&atmosphere",
                                             "-",
                                             "&irradiance",
                                             "radiance",
                                             "attenuation",
                                             "reflectance",
                                             "IOP",
                                             "-",
                                             "FWHM",
                                             "weight",
                                             "1 % depth",
                                             "offset",
                                             "scale",
                                             "noise",
                                             "private"}));
    EXPECT_EQ(menu.Display2.caption(), "&Display");
    EXPECT_EQ(menu.Display2.hint, "display input spectra");
    EXPECT_EQ(menu.item("aw1")->hint, "absorption of water");
    EXPECT_EQ(menu.item("Phytoplankton1")->hint, "absorption of phytoplankton");
    // The menu bar: File, Display, Options, Tools (shown with flag_2D), Help.
    std::vector<std::string> bar;
    for (const vcl::MenuItem* m : w.form->menu) bar.push_back(m->caption());
    EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&Display", "&Options", "&Tools", "&Help"}));
}

TEST(DisplayMenuVisibility, BeforeAnyCalculationOnlyInputsAndAnalyticSpectraShow) {
    ProgramWindow w;
    DisplayMenu& menu = w.form->Display;
    menu.Display2.user_open();
    // Read or computed at start-up: water and particle scattering,
    // Gelbstoff, and the measured Ed, Ls, Kd and R the settings name.
    const std::set<std::string> inputs{"bbW1", "bbL1", "bMie1", "bbS1", "aY1",
                                       "Ed1",  "Ls1",  "Kd1",   "R1",   "Rnw"};
    // Rnw is expected here because the measured R1 makes the reflectance submenu visible, and Rnw
    // comes into view with it.
    EXPECT_EQ(shown_items(menu), joined(always_items, inputs));
    EXPECT_EQ(shown_submenus(menu),
              joined(always_submenus, {"Suspendedmatter1", "Gelbstoff1", "Radiance1",
                                       "Attenuation1", "Reflectance1"}));
}

TEST(DisplayMenuVisibility, RulesOfTheCountedItemsFwhmDepthAndHiddenRows) {
    Window w;
    State& s = *w.s;
    DisplayMenu& menu = w.form->Display;
    const struct {
        const char* title;
        // These pointers are borrowed from the state and taken once, when the table is built. They
        // stay usable because no case replaces the spectra, only their ParText.
        std::vector<Attr_spec*> present;
        bool fwhm;
        int32_t pEd;
        std::set<std::string> items;     // shown beyond the always items
        std::set<std::string> submenus;  // shown beyond the never-hidden ones
        const char* depth_caption;
    } cases[] = {
        {"nothing computed", {}, false, 1, {}, {}, "1 % depth"},
        {"R_nw alone keeps reflectance hidden", {s.spectra.spec_R_nw.get()}, false, 1, {}, {}, "1 % depth"},
        {"one counted item shows reflectance",
         {s.spectra.spec_f_rs.get()},
         false,
         1,
         {"frs1", "Rnw"},
         {"Reflectance1"},
         "1 % depth"},
        {"band widths in use", {}, true, 1, {"FWHM1"}, {}, "1 % depth"},
        {"depth of 10 %", {s.spectra.spec_z_pEd.get()}, false, 10, {"kz90"}, {}, "10 % depth"},
        {"the never rows stay hidden",
         {s.spectra.spec_tA.get(), s.spectra.spec_tM.get(), s.spectra.spec_Stest.get(), s.spectra.spec_CMF_S.get(),
          s.spectra.spec_u_c.get()},
         false,
         1,
         {},
         {},
         "1 % depth"},
        {"each submenu by one of its items",
         {s.spectra.spec_bb_Mie.get(), s.spectra.spec_aY.get(), s.spectra.spec_T_aa.get(), s.spectra.spec_r_d.get(),
          s.spectra.spec_Lf.get(), s.spectra.spec_KuB_L.get(), s.spectra.spec_omega_b.get()},
         false,
         1,
         {"bbS1", "aY1", "T_aa1", "r_d1", "Lf1", "kLuB", "omegab1"},
         {"Suspendedmatter1", "Gelbstoff1", "Radiance1", "Attenuation1", "IOP1"},
         "1 % depth"},
    };
    for (const auto& c : cases) {
        // The cases share one window, so the texts left by the previous case are wiped first. This
        // empties the spectra of the always items as well, and they are still expected to show, so
        // their rule cannot depend on ParText.
        for (const DisplayMenuRow& r : display_menu_table())
            if (r.spectrum) r.spectrum.in(s).ParText.clear();
        for (Attr_spec* p : c.present) p->ParText = "present";
        s.data_format.fl_fwhm = c.fwhm;
        s.session.pEd = c.pEd;
        // update_Menu is called directly here; that opening the title leads to it is checked by a
        // test of its own.
        menu.update_Menu();
        EXPECT_EQ(shown_items(menu), joined(always_items, c.items)) << c.title;
        EXPECT_EQ(shown_submenus(menu), joined(always_submenus, c.submenus)) << c.title;
        // The caption follows pEd even while the item is hidden: with pEd 1 and no spectrum the
        // text is still "1 % depth", and with pEd 10 it becomes "10 % depth".
        EXPECT_EQ(menu.item("kz90")->caption(), c.depth_caption) << c.title;
        EXPECT_FALSE(menu.item("Private1")->visible()) << c.title;
    }
}

TEST(DisplayMenuVisibility, AForwardRunOfEachTypeShowsItsSpectrumAndReloadingHidesIt) {
    // The item of the spectrum each type computes, and its submenu.
    const struct {
        int type;
        const char* item;
        const char* submenu;
    } cases[] = {
        {0, "Ed1", "Irradiance1"},  {1, "Lu1", "Radiance1"},        {2, "LuEd1", "Reflectance1"},
        {3, "R1", "Reflectance1"},  {4, "Rsurf1", "Reflectance1"},  {5, "a1", "IOP1"},
        {6, "Kd1", "Attenuation1"}, {7, "bottom1", "Reflectance1"},
    };
    for (const auto& c : cases) {
        // A new window for each type keeps the spectra computed by one run from counting as
        // present in the next.
        ProgramWindow w;
        w.s->batch.fl_invert = false;
        w.s->batch.fl_batch = true;
        w.form->ComboBox.user_select(c.type);
        DisplayMenu& menu = w.form->Display;
        menu.Display2.user_open();
        // The baseline is taken after an opening, since the flags are only up to date then. It
        // serves twice: the run must add to it, and reloading must lead back to exactly this set.
        const std::set<std::string> before = shown_items(menu);
        w.form->StartButtonClick();
        // The message is streamed only when the assertion fails, so front() is not reached on an
        // empty list.
        ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
        menu.Display2.user_open();
        const std::set<std::string> after = shown_items(menu);
        EXPECT_TRUE(after.count(c.item)) << "type " << c.type;
        EXPECT_TRUE(menu.item(c.submenu)->visible()) << "type " << c.type;
        // The run shows what it computed on the way, and hides nothing.
        EXPECT_GT(after.size(), before.size()) << "type " << c.type;
        // A larger count alone could hide an item that was lost while others were gained, so each
        // earlier name is looked up as well.
        for (const std::string& name : before) EXPECT_TRUE(after.count(name)) << name;
        for (const char* never : {"tA", "tR", "tM", "tC", "Stest1"})
            EXPECT_FALSE(after.count(never)) << never;
        // Options > General with OK reads the input spectra again: the
        // computed items hide until the next calculation.
        w.form->options_items.General1.user_click();
        // Without this check, a click that opened no dialog would surface only as a puzzling
        // difference in the sets below.
        ASSERT_EQ(w.ws.scripted_dialogs.shown.size(), 1u);
        menu.Display2.user_open();
        EXPECT_EQ(shown_items(menu), before) << "type " << c.type;
    }
}

TEST(DisplayMenuOpening, EveryOpeningOfTheMenuRunsUpdateMenu) {
    Window w;
    w.create();
    State& s = *w.s;
    DisplayMenu& menu = w.form->Display;
    vcl::MenuItem& lu = *menu.item("Lu1");
    // Changing the spectrum does not touch the item. The flag is a stored result and stays false
    // until the next opening.
    s.spectra.spec_Lu->ParText = "Upwelling radiance";
    EXPECT_FALSE(lu.visible());  // not before the menu opens
    menu.Display2.user_open();
    EXPECT_TRUE(lu.visible());
    EXPECT_TRUE(menu.item("Radiance1")->visible());
    s.spectra.spec_Lu->ParText.clear();
    s.session.pEd = 5;
    menu.Display2.user_open();
    EXPECT_FALSE(lu.visible());
    EXPECT_FALSE(menu.item("Radiance1")->visible());
    EXPECT_EQ(menu.item("kz90")->caption(), "5 % depth");
    // A menu that cannot be opened (during a run its title is disabled) runs nothing.
    s.spectra.spec_Lu->ParText = "again";
    // The text was set again beforehand, so an update that ran in spite of the disabled title
    // would turn lu visible and fail the last check.
    menu.Display2.set_enabled(false);
    menu.Display2.user_open();
    EXPECT_FALSE(lu.visible());
}

TEST(DisplayMenuPlot, AnItemReplacesThePlotByItsSpectrumAlone) {
    ProgramWindow w;
    State& s = *w.s;
    DisplayMenu& menu = w.form->Display;
    // A value other than 1 makes it provable that the click itself resets the number of curves.
    s.run.nr_curves = 7;
    const std::size_t painted = w.ws.scenes.size();
    menu.Display2.user_open();
    const struct {
        const char* item;
        Attr_spec* spectrum;
        std::string title;
    } cases[] = {
        {"aw1", s.spectra.spec_aW.get(), legend_file_name(s, s.spectra.spec_aW->FName)},
        {"cryptoh1", s.spectra.spec_aP[2].get(), legend_file_name(s, s.spectra.spec_aP[2]->FName)},
        {"surface51", s.spectra.spec_albedo[5].get(), legend_file_name(s, s.spectra.spec_albedo[5]->FName)},
        {"gew1", s.spectra.spec_weight.get(), legend_file_name(s, s.spectra.spec_weight->FName)},
    };
    for (const auto& c : cases) {
        menu.item(c.item)->user_click();
        EXPECT_EQ(s.run.nr_curves, 1) << c.item;
        EXPECT_EQ(s.session.ylabel, c.spectrum->ParText) << c.item;
        EXPECT_EQ(s.session.plot_title, c.title) << c.item;
        // Channels and curves count from 1, so the displayed spectrum is in curves[1] and
        // N_channels is itself a valid index. The step of 50 samples channels 1, 51, 101 and so
        // on.
        for (int k = 1; k <= s.run.N_channels; k += 50)
            EXPECT_EQ(s.curves[1]->y[k], c.spectrum->y[k]) << c.item;
    }
    // One scene for each click: the four cases add exactly four, so opening the menu paints
    // nothing.
    EXPECT_EQ(w.ws.scenes.size(), painted + std::size(cases));
    EXPECT_FALSE(w.form->show_bkgrd());
    // A computed spectrum is titled as calculated; a hidden item plots nothing.
    w.form->StartButtonClick();
    menu.Display2.user_open();
    menu.item("LuEd1")->user_click();
    EXPECT_EQ(s.session.plot_title, "Calculated spectrum");
    EXPECT_EQ(s.curves[1]->y[100], s.spectra.spec_Rrs->y[100]);
    // The marker value would appear in curves[1] if the click on the hidden item plotted its
    // spectrum after all.
    s.spectra.spec_tA->y[100] = 12345;
    menu.item("tA")->user_click();
    EXPECT_NE(s.curves[1]->y[100], 12345);
}

// The counter is the run counter of the series: "N = 121" after the default
// series. A Display item replaces only the plot memory and leaves the counter
// as it is; it goes when batch mode is cleared (update_GUI) or a series of
// one spectrum ends.
TEST(DisplayMenuPlot, TheSeriesCounterStaysOverDisplayPlotsUntilBatchModeEnds) {
    ProgramWindow w;
    State& s = *w.s;
    TForm1& f = *w.form;
    // The test starts from the settings the window comes with. If these defaults change, the
    // expected 121 below no longer applies.
    ASSERT_TRUE(s.batch.fl_batch);
    ASSERT_FALSE(s.batch.fl_invert);
    f.StartButton.user_click();
    EXPECT_EQ(f.Counter.text(), "N = 121");
    EXPECT_TRUE(f.Counter.visible());
    f.Display.Display2.user_open();
    for (const char* item : {"aw1", "LuEd1", "surface01"}) {
        const std::size_t painted = w.ws.scenes.size();
        f.Display.item(item)->user_click();
        EXPECT_EQ(w.ws.scenes.size(), painted + 1) << item;
        EXPECT_EQ(s.run.nr_curves, 1) << item;
        EXPECT_TRUE(f.Counter.visible()) << item;
        EXPECT_EQ(f.Counter.text(), "N = 121") << item;
    }
    // "invert spectra" keeps batch mode (a series of inversions): the counter stays.
    f.Frame_Batch1.CheckInvert->user_click();
    ASSERT_TRUE(s.batch.fl_batch);
    EXPECT_TRUE(f.Counter.visible());
    // Batch mode cleared: the counter goes.
    f.Frame_Batch1.CheckBatch->user_click();
    ASSERT_FALSE(s.batch.fl_batch);
    EXPECT_FALSE(f.Counter.visible());
    // Plotting must not bring the counter back once batch mode has hidden it.
    f.Display.item("aw1")->user_click();
    EXPECT_FALSE(f.Counter.visible());
    // A series of one spectrum hides it at its end.
    f.Frame_Batch1.CheckBatch->user_click();
    // With the three batch parameters at 0 the series has a single spectrum, hence "N = 1" below.
    // They are written to the state directly and not through the controls, so update_GUI is called
    // by hand.
    s.batch.batch_par1 = s.batch.batch_par2 = s.batch.batch_par3 = 0;
    f.update_GUI();
    // Each click toggles. Both boxes were clicked once above, so the second clicks restore batch
    // mode on and inversion off, which the two assertions confirm before the run starts.
    f.Frame_Batch1.CheckInvert->user_click();  // forward mode again
    ASSERT_TRUE(s.batch.fl_batch);
    ASSERT_FALSE(s.batch.fl_invert);
    f.StartButton.user_click();
    EXPECT_EQ(f.Counter.text(), "N = 1");
    // The text is still brought up to date; only the visibility differs from a longer series.
    EXPECT_FALSE(f.Counter.visible());
}

TEST(DisplayMenuPlot, StartAfterShowingAnInputSpectrumFitsTheLoadedMeasurement) {
    ProgramWindow w;
    State& s = *w.s;
    // The path must be set before the click, because it stands in for the user's choice in the
    // file dialog.
    w.ws.recorded.open_file = w.dir.path("data/meas/Rrs_demo.txt");
    w.form->LoadSpec.user_click();
    ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    // A copy by value keeps the data as loaded, so the comparison at the end does not depend on
    // what the run does to spec_meas.
    const Attr_spec measured = *s.spectra.spec_meas;
    w.form->Display.Display2.user_open();
    w.form->Display.item("aw1")->user_click();
    // Makes sure the measurement really has been displaced from curves[1]. Otherwise the checks
    // after the run would pass without the run having restored anything.
    ASSERT_EQ(s.curves[1]->y[100], s.spectra.spec_aW->y[100]);
    w.form->StartButtonClick();
    ASSERT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    // The measurement comes first and the second curve is added by the run. A count of 1 would
    // mean the input spectrum or the measurement stood alone.
    EXPECT_EQ(s.run.nr_curves, 2);
    EXPECT_EQ(s.curves[1]->ParText, "Measurement");
    for (int k = 1; k <= s.run.N_channels; k += 25) EXPECT_EQ(s.curves[1]->y[k], measured.y[k]) << k;
    EXPECT_GT(s.run.fit_iterations, 0);
}

TEST(OptionsMenu, ItemsOpenTheirDialogsAndHelpTheAboutBox) {
    ProgramWindow w;
    TForm1& form = *w.form;
    OptionsMenuItems& o = form.options_items;
    auto& dialogs = w.ws.scripted_dialogs;
    // Cancel lets the loop open one dialog after another without committing anything between them.
    dialogs.press = vcl::ModalResult::cancel;
    for (vcl::MenuItem* item :
         {&o.Data1, &o.Fittuning1, &o.Definefitparameters1, &o.Reconstructionmode1, &o.Directories1,
          &o.Display1, &o.General1, &o.About1}) {
        const std::size_t before = dialogs.shown.size();
        item->user_click();
        EXPECT_EQ(dialogs.shown.size(), before + 1) << item->name();
    }
    EXPECT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
    // OK in the display options: the counter takes the background colour and
    // the plot, once shown, is redrawn.
    dialogs.press = vcl::ModalResult::ok;
    // The plot has to be shown once before the click, since only then does OK redraw it. The
    // scenes are counted after this call so that its own painting is not included.
    form.Zeichne();
    const std::size_t painted = w.ws.scenes.size();
    w.s->display.color_bk = 0x123456;
    o.Display1.user_click();
    EXPECT_EQ(form.Counter.color, 0x123456u);
    EXPECT_EQ(w.ws.scenes.size(), painted + 1);
    // During a run the menus cannot be reached.
    {
        // The guard marks a run for as long as it lives, so the block limits the locked state to
        // these clicks.
        RunGuard guard(form);
        const std::size_t shown = dialogs.shown.size();
        o.General1.user_click();
        o.About1.user_click();
        EXPECT_EQ(dialogs.shown.size(), shown);
    }
}

TEST(OptionsMenu, FitParametersOkShowsTheNewStartValuesInTheParameterFrame) {
    ProgramWindow w;
    TForm1& form = *w.form;
    // Inverse mode: the frame shows the start values.
    form.Frame_Batch1.CheckInvert->user_click();
    ASSERT_TRUE(w.s->batch.fl_invert);
    // The callback acts as the user while the dialog is open. The cast to a reference throws if
    // another dialog appears, so a wrong one cannot pass unnoticed.
    w.ws.scripted_dialogs.user = [](vcl::DialogForm& f) {
        dynamic_cast<TPopup_Fitparameters&>(f).get<vcl::Edit>("CY_0").user_edit("0.1");
    };
    form.options_items.Definefitparameters1.user_click();
    // The typed text passes through single precision, so the stored value is that of 0.1f and not
    // the double 0.1. The frame's four decimals hide the difference.
    EXPECT_EQ(w.s->params.C_Y.actual, static_cast<double>(0.1f));
    EXPECT_EQ(form.Frame_r1.edit(p_C_Y)->text(), "0.1000");
    EXPECT_TRUE(w.ws.recorded.errors.empty()) << w.ws.recorded.errors.front();
}

}  // namespace
}  // namespace tavo
