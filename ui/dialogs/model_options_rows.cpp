// The rows of the dialog "Model options", page by page, with the enabling
// and visibility rules of their controls.

#include "ui/dialogs/model_options_rows.h"

#include "core/input_spectra.h"
#include "ui/vcl/rows.h"

namespace tavo::model_options {

namespace {

using vcl::FieldRef;
using Builder = vcl::RowBuilder<ModelOptionsCopy>;
using Field = Builder::Field;

// The lambda names no dialog, so rows can be declared before a copy exists; the copy is passed in
// at each call and the result points into it, which means the copy has to outlive any use of the
// reference. The int is ignored here and matters to indexed rows such as the BRDF edits.
#define FIELD(member) [](ModelOptionsCopy& c, int) -> FieldRef { return &c.member; }
// Goes one level down into settings, which are still the working copy: a row bound this way
// changes the session at the commit, unless its coupling writes through at once as fluo and
// bb_water do.
#define SETTING(member) FIELD(settings.member)

// A measured spectrum: "File:", the name, "...", and header lines and
// columns, on one line.
void file_line(Builder& r, const std::string& parent, const std::string& suffix, int top, Field header, Field x,
               Field y, int pick, const std::string& caption = "File:", const std::string& button_caption = "...",
               int format_coupling = 0) {
    // The offsets centre controls of different heights on one line: with top = 42 the edit (21
    // high) spans 42 to 63, the button (23) 41 to 64 and the label (16) 45 to 61. The suffix
    // becomes part of the names, so "Y" gives "EditYFile", and the couplings look controls up by
    // exactly these strings; changing a suffix means changing them too.
    r.label(parent, caption, {8, top + 3, 52, 16}, "LabelFile" + suffix);
    // The name is bound to no field here. The pick coupling of the button stores the chosen name
    // in the copy and then writes the kept name to the edit, which also restores the text when the
    // choice is cancelled.
    r.text("Edit" + suffix + "File", parent, {62, top, 228, 21});
    r.button("Button" + suffix + "File", parent, button_caption, {294, top - 1, 30, 23}, pick);
    r.label(parent, "header", {330, top + 3, 40, 16}, "LabelHeader" + suffix);
    // Header and both columns carry the same format_coupling, since Ed_format rewrites the three
    // numbers together. The two lines that show the Ed file pass it; the others keep the default
    // 0, having no second place to update.
    r.whole("EditHeader" + suffix, parent, {372, top, 40, 21}, header, 0, max_header_lines).coupling = format_coupling;
    r.label(parent, "X-Col", {420, top + 3, 34, 16}, "LabelXCol" + suffix);
    r.whole("EditXCol" + suffix, parent, {456, top, 36, 21}, x, 0, max_column).coupling = format_coupling;
    r.label(parent, "Y-Col", {500, top + 3, 34, 16}, "LabelYCol" + suffix);
    r.whole("EditYCol" + suffix, parent, {536, top, 36, 21}, y, 0, max_column).coupling = format_coupling;
}

}  // namespace

// Declares the whole dialog as a list of rows in which a control names its parent by string, so a
// page or group is added before its contents. A row ties a control to a field of the working copy,
// and optionally to a coupling id that TForm_Models::couple dispatches and to rules for enabling
// or visibility. Positions inside the pages are fixed; the client size cw by ch moves just the
// page control's far edges and the two buttons. Control names are shared with the couplings, and
// the order of radio items is the stored value, so neither can change alone.
std::vector<vcl::DialogRow<ModelOptionsCopy>> rows(int cw, int ch) {
    Builder r;
    // The page control ends at ch - 44 and the buttons start at ch - 36, leaving 8 pixels between
    // them. For a client of 640 by 420 it is 624 by 368 and ends at y = 376, with the buttons at
    // 384.
    r.pages("PageControl1", "", {8, 8, cw - 16, ch - 52});
    // One string serves as caption and as the tail of the name: "R_rs" becomes the tab "TabR_rs",
    // the parent used further down. Rewording a caption here therefore breaks the parent names
    // below, and it may also break code that opens a tab by caption.
    for (const char* tab : {"Atmosphere", "Absorption", "Scattering", "Fluorescence", "Attenuation", "Reflectance", "R_rs", "Surface", "Bottom",
                            "Irradiance"})
        r.tab(std::string("Tab") + tab, "PageControl1", tab);

    // Atmosphere.
    r.group("GroupAtmosphere", "TabAtmosphere", "Atmosphere parameters", {8, 8, 290, 104});
    r.label("GroupAtmosphere", "air pressure (mbar)", {10, 23, 190, 16});
    r.real("Edit_P", "GroupAtmosphere", {204, 20, 76, 21}, FIELD(P), 6);
    r.label("GroupAtmosphere", "air mass type", {10, 49, 190, 16});
    // AM is a double in the copy, yet this edit takes whole numbers from 0 to 255.
    r.whole("Edit_AM", "GroupAtmosphere", {204, 46, 76, 21}, FIELD(AM), 0, 255);
    r.label("GroupAtmosphere", "relative humidity (%)", {10, 75, 190, 16});
    r.real("Edit_RH", "GroupAtmosphere", {204, 72, 76, 21}, FIELD(RH), 0);
    const std::string calc = "GroupCalculated";
    r.group(calc, "TabAtmosphere", "Calculated parameters", {306, 8, 304, 242});
    // Pairs of caption and control name. These rows take no field, so nothing typed or shown in
    // them reaches the copy through the row.
    const char* calculated[][2] = {{"Path length  ", "Edit_M"},
                                   {"Path length corrected for pressure   ", "Edit_MM"},
                                   {"Ozone path length ", "Edit_Moz"},
                                   {"Horizontal visibility (km)", "Edit_V"}};
    for (int i = 0; i < 4; ++i) {
        r.label(calc, calculated[i][0], {10, 23 + 26 * i, 200, 16});
        r.text(calculated[i][1], calc, {214, 20 + 26 * i, 80, 21});
    }
    r.label(calc, "integrals from", {10, 133, 84, 16});
    // Either limit triggers the same coupling, because update_E_texts computes the three integrals
    // from both limits together.
    r.whole("Edit_Integral_min", calc, {96, 130, 44, 21}, SETTING(E_min)).coupling = integrals;
    r.label(calc, "to", {146, 133, 14, 16});
    r.whole("Edit_Integral_max", calc, {162, 130, 44, 21}, SETTING(E_max)).coupling = integrals;
    r.label(calc, "nm", {212, 133, 20, 16});
    const char* integral[][2] = {{"Ed (W m^-2)", "Edit_Integral_Ed"},
                                 {"Edd (W m^-2)", "Edit_Integral_Edd"},
                                 {"Eds (W m^-2)", "Edit_Integral_Eds"}};
    for (int i = 0; i < 3; ++i) {
        r.label(calc, std::string("integral of ") + integral[i][0], {10, 161 + 26 * i, 200, 16});
        r.text(integral[i][1], calc, {214, 158 + 26 * i, 80, 21});
    }

    // Absorption.
    const std::string ys = "GroupGelbstoff";
    r.group(ys, "TabAbsorption", "Gelbstoff", {8, 8, 600, 124});
    // This box owns the flag. Its partner CheckYFile has no field, so ticking the partner changes
    // fl_Y_exp by way of Y_file, which unticks this box. Y_exp does not test filling_, so the
    // partner can take its state from the copy while the dialog is being filled as well.
    r.check("CheckExp", ys, "Exponential function", {10, 18, 300, 18}, SETTING(fl_Y_exp), Y_exp);
    r.check("CheckYFile", ys, "Specific absorption from file", {10, 40, 300, 18}, nullptr, Y_file);
    file_line(r, ys, "Y", 64, FIELD(Y.header), FIELD(Y.x_column), FIELD(Y.y_column), pick_Y, "Filename:", "set");
    // The rows are fetched by name, so this loop has to come after the file_line that adds them.
    for (const char* name : {"LabelFileY", "ButtonYFile", "LabelHeaderY"})
        r[name].enabled_when = [](const ModelOptionsCopy& c) { return !c.settings.fl_Y_exp; };
    r.label(ys, "normalize absorption spectrum at", {10, 97, 200, 16});
    // Gelbstoff and detritus share one Lambda_0. This edit and EditDLambda0 bind to the same
    // field, and the coupling writes the stored number into both, so a change made in one group
    // also moves the normalization of the other.
    r.whole("EditYLambda0", ys, {214, 94, 50, 21}, SETTING(Lambda_0)).coupling = lambda_0;
    r.label(ys, "nm", {270, 97, 20, 16});
    const std::string det = "GroupDetritus";
    r.group(det, "TabAbsorption", "Detritus", {8, 138, 600, 104});
    r.label(det, "Specific absorption from file", {10, 20, 300, 16});
    file_line(r, det, "D", 42, FIELD(D.header), FIELD(D.x_column), FIELD(D.y_column), pick_D, "Filename:", "set");
    r.check("CheckNormD", det, "Normalize absorption spectrum", {10, 74, 220, 18}, SETTING(fl_norm_D));
    r.label(det, "at", {236, 75, 16, 16}, "LabelDLambda0");
    r.whole("EditDLambda0", det, {256, 72, 50, 21}, SETTING(Lambda_0)).coupling = lambda_0;
    r.label(det, "nm", {312, 75, 20, 16}, "LabelDnm");
    // Hides the wavelength of the detritus group without touching its value: Lambda_0 still serves
    // the Gelbstoff and stays editable in EditYLambda0.
    for (const char* name : {"LabelDLambda0", "EditDLambda0", "LabelDnm"})
        r[name].visible_when = [](const ModelOptionsCopy& c) { return c.settings.fl_norm_D; };

    // Scattering.
    const std::string sc = "TabScattering";
    r.group("GroupWater", sc, "Pure water", {8, 8, 600, 46});
    r.label("GroupWater", "backscattering coefficient at 500 nm (m^-1)", {10, 23, 260, 16});
    // The one row of this tab whose coupling reaches into the State; the others stop at the
    // working copy until the commit.
    r.real("Editbb1", "GroupWater", {274, 20, 70, 21}, SETTING(bbW500), 3).coupling = bb_water;
    r.check("Check_CLisCP", sc, "correlate with phytoplankton (set X = C[0], useful in case-1 water types)",
            {10, 60, 560, 18}, SETTING(fl_CLisCP), 0);
    // The bound box is the file box here, while for the Gelbstoff it is the formula box. The
    // polarity is thus reversed: the file controls below are enabled when fl_bX_file is true,
    // those of the Gelbstoff when fl_Y_exp is false.
    r.check("Check_bFile", sc, "scattering function from file", {10, 80, 280, 18}, SETTING(fl_bX_file), b_file);
    r.check("Check_b_aP", sc, "scattering function calculated from phytoplankton absorption", {296, 80, 310, 18},
            nullptr, b_aP);
    const std::string t1 = "GroupTypeI";
    r.group(t1, sc, " Suspended particles Type I ", {8, 102, 600, 128});
    file_line(r, t1, "bL", 20, FIELD(bL.header), FIELD(bL.x_column), FIELD(bL.y_column), pick_bL, "Filename:", "set");
    for (const char* name : {"LabelFilebL", "ButtonbLFile", "LabelHeaderbL"})
        r[name].enabled_when = [](const ModelOptionsCopy& c) { return c.settings.fl_bX_file; };
    r.label(t1, "specific scattering coefficient (m^2 g^-1)", {10, 51, 250, 16});
    r.real("EditbX", t1, {264, 48, 64, 21}, SETTING(bX), 3);
    r.label(t1, "specific backscattering coefficient (m^2 g^-1)", {10, 77, 250, 16});
    // One edit serves two fields, chosen anew whenever the field is asked for. With fl_bX_linear
    // true it shows and stores bbX; after the nonlinear box is ticked, bbL_A. The hidden factor
    // keeps its value. The flag must be switched before the row is refilled, as the coupling does,
    // or the edit would show the factor of the previous state.
    r.real("EditbbX", t1, {264, 74, 64, 21},
           [](ModelOptionsCopy& c, int) -> FieldRef {
               return c.settings.fl_bX_linear ? &c.settings.bbX : &c.settings.bbL_A;
           },
           3);
    r.label(t1, "at (nm)", {340, 77, 44, 16});
    r.whole("EditLambdaL", t1, {388, 74, 50, 21}, SETTING(Lambda_L));
    // Has no field because the box means the opposite of the stored flag: ticked gives
    // fl_bX_linear = false. The coupling writes the negation and then refills EditbbX.
    r.check("Check_Nonlinear", t1, "backscattering nonlinear with concentration", {10, 102, 300, 18}, nullptr,
            nonlinear);
    r.label(t1, "Power of X", {340, 103, 64, 16}, "LabelPower");
    r.real("EditPower", t1, {408, 100, 64, 21}, SETTING(bbL_B), 3);
    for (const char* name : {"LabelPower", "EditPower"})
        r[name].visible_when = [](const ModelOptionsCopy& c) { return !c.settings.fl_bX_linear; };
    const std::string t2 = "GroupTypeII";
    r.group(t2, sc, " Suspended particles Type II ", {8, 236, 600, 74});
    r.label(t2, "specific scattering coefficient (m^2 g^-1)", {10, 23, 250, 16});
    r.real("EditbMie", t2, {264, 20, 64, 21}, SETTING(bMie), 3);
    r.label(t2, "specific backscattering coefficient (m^2 g^-1)", {10, 49, 250, 16});
    r.real("EditbbMie", t2, {264, 46, 64, 21}, SETTING(bbMie), 3);
    r.label(t2, "at (nm)", {340, 49, 44, 16});
    r.whole("EditLambdaS", t2, {388, 46, 50, 21}, SETTING(Lambda_S));

    // Fluorescence.
    const std::string chl = "GroupChl";
    r.group(chl, "TabFluorescence", "Chlorophyll-a", {8, 8, 420, 168});
    r.check("CheckFluo", chl, "include fluorescence (slows down calculation!)", {10, 20, 400, 18}, SETTING(fl_fluo),
            fluo);
    // Marks where the dependent rows begin. CheckFluo is added before the mark on purpose: if it
    // fell under the rule, unticking it would disable the very box needed to switch fluorescence
    // on again.
    const std::size_t fluorescence = r.size();
    r.label(chl, "center wavelength (nm)", {10, 49, 220, 16}, "LabelChl0");
    r.real("Edit_chl_0", chl, {236, 46, 70, 21}, SETTING(chl_0), 4);
    r.label(chl, "peak width sigma (nm)", {10, 75, 220, 16}, "LabelChlSig");
    // The digits here (4) and in the FWHM row (3) equal those the couplings give to
    // format_significant. Keep them in step, or the same value would look different depending on
    // which edit was typed in.
    r.real("Edit_chl_sig", chl, {236, 72, 70, 21}, SETTING(chl_sig), 4).coupling = sigma;
    r.label(chl, "FWHM (nm)", {10, 101, 220, 16}, "LabelChlFWHM");
    // The FWHM exists in the working copy alone; what is kept as a setting is chl_sig. Typing a
    // width makes sigma_from_FWHM divide it by FWHM_per_sigma and store the result there.
    r.real("Edit_chl_FWHM", chl, {236, 98, 70, 21}, FIELD(chl_FWHM), 3).coupling = FWHM;
    r.label(chl, "PAR range min (nm)", {10, 127, 120, 16}, "LabelPARmin");
    r.whole("Edit_PAR_min", chl, {134, 124, 50, 21}, SETTING(PAR_min));
    r.label(chl, "max (nm)", {196, 127, 56, 16}, "LabelPARmax");
    r.whole("Edit_PAR_max", chl, {256, 124, 50, 21}, SETTING(PAR_max));
    // Takes a start but no end, so it belongs directly after the last dependent row, before rows
    // of the next page are added.
    r.enable_from(fluorescence, [](const ModelOptionsCopy& c) { return c.settings.fl_fluo; });

    // Attenuation.
    const std::string att = "TabAttenuation";
    // Model_Ed is chosen on the Irradiance tab, where item 0 is the formula with Kd and item 1 the
    // one with Kdd and Kds. This group follows item 0, the groups Kdd and Kds follow item 1, so
    // reordering those radio items would enable the wrong factors here.
    r.group("GroupKd", att, " Kd ", {8, 8, 600, 48}).enabled_when = [](const ModelOptionsCopy& c) {
        return c.settings.Model_Ed == 0;
    };
    r.label("GroupKd", "Kd = ld * (a+bb) / cos(sun_w)", {10, 23, 200, 16});
    r.label("GroupKd", "ld =", {220, 23, 28, 16});
    r.real("Edit_ld", "GroupKd", {250, 20, 70, 21}, SETTING(ld), 5);
    r.label("GroupKd", "Gordon (1989)", {340, 23, 200, 16});
    r.group("GroupKddModel", att, " Kdd model ", {8, 62, 600, 62});
    r.radios("GroupKddModel", {"(a+bb) * ldd / cos(sun_w)", "a * ldda / cos(sun_w) + bb * lddb"}, SETTING(Model_Kdd),
             0, 10, 18, 320);
    r.label("GroupKddModel", "Nodu and Vrelo (2011)", {340, 19, 200, 16});
    const Builder::Predicate two_streams = [](const ModelOptionsCopy& c) { return c.settings.Model_Ed == 1; };
    r.group("GroupKdd", att, " Kdd ", {8, 130, 600, 48}).enabled_when = two_streams;
    r.label("GroupKdd", "path length factors of direct irradiance:", {10, 23, 230, 16});
    r.label("GroupKdd", "ldd", {246, 23, 20, 16});
    r.real("Edit_ldd", "GroupKdd", {268, 20, 64, 21}, SETTING(ldd), 5);
    r.label("GroupKdd", "ldda", {342, 23, 26, 16});
    r.real("Edit_ldda", "GroupKdd", {370, 20, 64, 21}, SETTING(ldda), 5);
    r.label("GroupKdd", "lddb", {444, 23, 26, 16});
    r.real("Edit_lddb", "GroupKdd", {472, 20, 64, 21}, SETTING(lddb), 5);
    r.group("GroupKds", att, " Kds ", {8, 184, 600, 92}).enabled_when = two_streams;
    r.label("GroupKds", "Kds = (a+bb + ldsb * bb * cos(sun_w)) * lds", {10, 21, 300, 16});
    r.label("GroupKds", "lds = lds0 + lds1 * (1-cos(sun_w))", {10, 41, 300, 16});
    r.label("GroupKds", "lds0", {10, 67, 26, 16});
    r.real("Edit_lds0", "GroupKds", {38, 64, 64, 21}, SETTING(lds0), 4);
    r.label("GroupKds", "lds1", {112, 67, 26, 16});
    r.real("Edit_lds1", "GroupKds", {140, 64, 64, 21}, SETTING(lds1), 4);
    r.label("GroupKds", "ldsb", {214, 67, 26, 16});
    r.real("Edit_ldsb", "GroupKds", {242, 64, 64, 21}, SETTING(ldsb), 4);

    // Reflectance.
    const std::string refl = "TabReflectance";
    r.group("GroupAlgorithm", refl, "Algorithm", {8, 8, 420, 62});
    // The item index is the stored Model_R, and the couplings address the buttons as
    // "GroupAlgorithm_0" and "GroupAlgorithm_1". Both items must stay in the order of the first
    // two items of GroupBelow: choosing the second one here sets Model_R_rsB to 1 and checks
    // "GroupBelow_1", unless Model_R_rsB is 2, which has no counterpart and is left alone.
    r.radios("GroupAlgorithm", {"R = f * bb / (a + bb)", "R = f * bb / a"}, SETTING(Model_R), algorithm, 10, 18, 400);
    r.label(refl, "Gordon et al. (1975)", {440, 27, 168, 16});
    r.label(refl, "Prieur (1976)", {440, 47, 168, 16});
    r.group("GroupF", refl, "f factor", {8, 76, 420, 122});
    const std::vector<std::string> f_items = {
        "f = constant ", "f = 0.975 - 0.629 * cos(sun_w) ",
        "f = 0.6279-0.2227n-0.0513n^2 + (-0.3119+0.2465n) * cos(sun) ", "f = 0.5 / (0.5 + cos(sun_w))  ",
        "f = p1 * (1 + p2*x + p3*x^2 + p4*x^3) * (1 + p5 / cos(sun_w)) "};
    r.radios("GroupF", f_items, SETTING(Model_f), 0, 10, 18, 404);
    const char* f_notes[] = {"Gordon et al. (1975)", "Kirk (1984)", "Morel & Gentili (1991)",
                             "Sathyendranath & Platt (1997)", "Albert & Mobley (2003)"};
    // The sources stand beside the group, not in it, and are matched to f_items by index alone.
    // Item i lies at 76 + 18 + 20 * i on the tab, and its note one pixel lower, at 95 + 20 * i. A
    // new formula needs an entry in both arrays and a larger loop bound.
    for (int i = 0; i < 5; ++i) r.label(refl, f_notes[i], {440, 95 + 20 * i, 168, 16});
    const char* refl_notes[] = {"sun = sun zenith angle above water surface",
                                "sun_w = sun zenith angle below water surface", "n = bb_W / b", "x = bb / (a + bb)"};
    for (int i = 0; i < 4; ++i) r.label(refl, refl_notes[i], {10, 210 + 20 * i, 400, 16});

    // R_rs.
    const std::string rrs = "TabR_rs";
    r.group("GroupBelow", rrs, "Below water surface", {8, 8, 300, 82});
    // The third item (2) takes Rrs- from R and Q, so choosing it leaves Model_R as it was; the
    // first two carry their index over to the reflectance algorithm.
    r.radios("GroupBelow", {"Rrs- = f_rs * bb / (a + bb)", "Rrs- = f_rs * bb / a", "Rrs- = R / Q"},
             SETTING(Model_R_rsB), below_water, 10, 18, 280);
    const char* rrs_notes[] = {"xi = (1 - sigma) * (1 - sigma_L-) / n_W^2",
                               "sun_w = sun zenith angle below water surface",
                               "view_w = viewing angle below water surface"};
    for (int i = 0; i < 3; ++i) r.label(rrs, rrs_notes[i], {320, 20 + 20 * i, 290, 16});
    // The third formula, R / Q, contains no f_rs, so the choice of that factor disappears with it.
    r.group("GroupFrs", rrs, "f_rs factor", {8, 94, 600, 62}).visible_when = [](const ModelOptionsCopy& c) {
        return c.settings.Model_R_rsB < 2;
    };
    r.radios("GroupFrs",
             {"f_rs = p1 * (1 + p2*x + p3*x^2 + p4*x^3) * [1 + p5 / cos(sun_w)] * [(1 + p7 / cos(view_w))",
              "f_rs = f / Q"},
             SETTING(Model_f_rs), 0, 10, 18, 580);
    r.group("GroupAbove", rrs, "Above water surface", {8, 160, 600, 82});
    r.radios("GroupAbove",
             {"Rrs+ = xi * Rrs- / (1 - sigma- * Q * Rrs-) + R_surf", "Rrs+ = xi / Q * R / (1 - sigma- * R) + R_surf",
              "Rrs+ = xi * Rrs- / (1 - sigma * R) + R_surf"},
             SETTING(Model_R_rsA), none, 10, 18, 580);
    // The model needs R in these cases only.
    r.group("GroupR", rrs, "Irradiance reflectance", {8, 246, 600, 72}).visible_when = [](const ModelOptionsCopy& c) {
        return c.settings.Model_R_rsA != 0 || c.settings.Model_R_rsB == 2;
    };
    r.check("CheckUseR", "GroupR", "use R measurement", {10, 18, 300, 18}, SETTING(fl_use_R));
    const std::size_t R_file = r.size();
    file_line(r, "GroupR", "R", 42, FIELD(R.header), FIELD(R.x_column), FIELD(R.y_column), pick_R);
    r.enable_from(R_file, [](const ModelOptionsCopy& c) { return c.settings.fl_use_R; });

    // Surface: sky radiance or downwelling irradiance measured, tied to the
    // wavelength dependence of the surface reflectance.
    const std::string surf = "GroupSurf";
    r.group(surf, "TabSurface", "Radiation reflected at the water surface ", {8, 8, 600, 160});
    // Ticking this box also ticks CheckWvDependent and unticks CheckUseEd. Unticking it moves
    // nothing, since the coupling acts on a set flag only; that is how both measurements can be
    // off together.
    r.check("CheckUseLs", surf, "use L_sky measurement", {10, 18, 300, 18}, FIELD(use_Ls), use_Ls);
    const std::size_t Ls_file = r.size();
    file_line(r, surf, "Ls", 42, FIELD(Ls.header), FIELD(Ls.x_column), FIELD(Ls.y_column), pick_Ls);
    // Called before CheckUseEd is added, so that the box of the other measurement does not fall
    // under the rule of this one and can still be ticked while L_sky is off.
    r.enable_from(Ls_file, [](const ModelOptionsCopy& c) { return c.use_Ls; });
    r.check("CheckUseEd", surf, "use E_d measurement", {10, 74, 300, 18}, FIELD(use_E_d), use_E_d);
    const std::size_t E_d_file = r.size();
    // Binds to the same Ed copy as the line on the Irradiance tab. The different suffix, "E_d"
    // against "Ed", keeps the control names distinct, while pick_Ed and Ed_format update both
    // lines. The enabling differs: use_E_d here, fl_use_Ed there.
    file_line(r, surf, "E_d", 98, FIELD(Ed.header), FIELD(Ed.x_column), FIELD(Ed.y_column), pick_Ed, "File:",
              "...", Ed_format);
    r.enable_from(E_d_file, [](const ModelOptionsCopy& c) { return c.use_E_d; });
    // Clicking this box while a measurement is in use swaps the measurement: with L_sky ticked,
    // unticking it turns L_sky off and E_d on. With neither in use it changes just its own flag.
    r.check("CheckWvDependent", surf, "Wavelength dependent surface reflectance", {10, 132, 400, 18},
            FIELD(fl_wv_Surf), wv_dependent);
    r.label("TabSurface", "Reflection factor of diffuse downwelling irradiance, rho_Ed =", {10, 181, 380, 16});
    r.real("Edit_rho_Ed", "TabSurface", {394, 178, 60, 21}, SETTING(rho_Ed), 3);

    // Bottom.
    const std::string bottom = "TabBottom";
    r.group("GroupBRDF", bottom, " Reflection factors of bottom substrate ", {8, 8, 600, 76});
    for (int i = 0; i < 6; ++i) {
        const int column = i % 3, line = i / 3;
        r.label("GroupBRDF", "bottom type #" + std::to_string(i) + " (sr^-1)", {10 + 196 * column, 23 + 26 * line, 120, 16});
        // The trailing i is stored with the row and comes back as k, so one lambda without
        // captures serves the six edits. BRDF needs at least six entries.
        r.real("Edit_BRDF" + std::to_string(i), "GroupBRDF", {132 + 196 * column, 20 + 26 * line, 56, 21},
               [](ModelOptionsCopy& c, int k) -> FieldRef {
                   return &c.settings.BRDF[static_cast<std::size_t>(k)];
               },
               3, i);
    }
    const std::string sum = "GroupSum";
    r.group(sum, bottom, " Adjust areal fraction of bottom substrates (inverse mode) ", {8, 90, 600, 72});
    r.label(sum, "Sum of areal fractions          min =", {10, 23, 220, 16});
    r.real("Edit_sum_min", sum, {234, 20, 60, 21}, SETTING(SfA_min), 3);
    r.label(sum, "Sum of areal fractions         max =", {10, 49, 220, 16});
    r.real("Edit_sum_max", sum, {234, 46, 60, 21}, SETTING(SfA_max), 3);
    r.group("GroupFill", bottom, " Adjust areal fraction of bottom substrates (forward mode) ", {8, 168, 600, 100});
    // "none" takes item 0 and shifts the types by one: "Bottom type #2" is item 3 in bottom_item
    // and 2 in bottom_fill, and "none" corresponds to -1.
    std::vector<std::string> fill_items = {"none"};
    for (int i = 0; i < 6; ++i) fill_items.push_back("Bottom type #" + std::to_string(i));
    // The last two numbers break the list into columns: four items, then the remaining three 220
    // pixels to the right, which keeps the seven items within the group's height of 100.
    r.radios("GroupFill", fill_items, FIELD(bottom_item), 0, 10, 18, 200, 4, 220);

    // Irradiance.
    const std::string irr = "TabIrradiance";
    r.group("GroupDepth", irr, " Depth dependency ", {8, 8, 600, 62});
    // Besides the depth formula, this choice decides which factor groups on the Attenuation tab
    // are enabled, through their tests of Model_Ed against 0 and 1.
    r.radios("GroupDepth",
             {"Ed(z) = Ed(0) * exp{-Kd*z}", "Ed(z) = fdd*Edd(0)*exp{-Kdd*z} + fds*Eds(0)*exp{-Kds*z}"},
             SETTING(Model_Ed), none, 10, 18, 440);
    r.label("GroupDepth", "Gordon (1989)", {460, 19, 130, 16});
    r.label("GroupDepth", "Nodu (2012)", {460, 39, 130, 16});
    const std::string rho = "GroupRho";
    r.group(rho, irr, " Reflection factors for downwelling irradiance ", {8, 74, 600, 62});
    // Switching the box recomputes the copy's rho_dd first and refills the edit afterwards, so the
    // edit shows the new number. During filling the coupling skips the refill.
    r.check("Check_rho_dd_Fresnel", rho, "Calculate rho_dd using sun zenith angle and Fresnel equation",
            {10, 18, 370, 18}, FIELD(fl_fresnel_sun), fresnel);
    r.label(rho, "rho_dd =", {386, 19, 50, 16}, "Label_rho_dd");
    // Open for typing only while the formula is off, so a typed factor cannot stand beside a
    // ticked formula box. Edit_rho_ds follows the same rule with its own flag.
    r.real("Edit_rho_dd", rho, {438, 16, 60, 21}, FIELD(rho_dd), 4).enabled_when = [](const ModelOptionsCopy& c) {
        return !c.fl_fresnel_sun;
    };
    r.label(rho, "Jerlov (1976)", {506, 19, 90, 16});
    r.check("Check_rho_ds", rho, "Calculate rho_ds using sun zenith angle and empirical equation",
            {10, 40, 370, 18}, FIELD(fl_calc_rho_ds), rho_ds_formula);
    r.label(rho, "rho_ds =", {386, 41, 50, 16}, "Label_rho_ds");
    r.real("Edit_rho_ds", rho, {438, 38, 60, 21}, FIELD(rho_ds), 4).enabled_when = [](const ModelOptionsCopy& c) {
        return !c.fl_calc_rho_ds;
    };
    r.label(rho, "Nodu (2012)", {506, 41, 90, 16});
    r.group("GroupRhoU", irr, " Reflection factor for upwelling irradiance ", {8, 140, 212, 48});
    r.label("GroupRhoU", "rho_u =", {10, 23, 50, 16});
    r.real("Edit_rho_u", "GroupRhoU", {62, 20, 60, 21}, SETTING(rho_u), 4);
    const std::string par = "GroupParameters";
    r.group(par, irr, " Parameters  ", {226, 140, 382, 96});
    r.label(par, "day of year D", {10, 23, 300, 16});
    // Days run from 1 to 365; there is no day 366.
    r.whole("Edit_day", par, {314, 20, 56, 21}, SETTING(day), 1, 365);
    r.label(par, "average spectrum by (forward model only) +- channels", {10, 47, 300, 16});
    r.whole("Edit_dsmpl", par, {314, 44, 56, 21}, SETTING(dsmpl));
    r.label(par, "percentage of remaining irradiance p_Ed (%)", {10, 71, 300, 16});
    r.whole("Edit_pEd", par, {314, 68, 56, 21}, FIELD(pEd));
    r.group("GroupEd", irr, " Subsurface downwelling irradiance ", {8, 240, 600, 72});
    // This flag has no coupling and is independent of CheckUseEd on the Surface tab, although both
    // refer to the same file: the measured Ed can be used for one purpose and not the other.
    r.check("CheckEdUseEd", "GroupEd", "use E_d measurement", {10, 18, 300, 18}, FIELD(fl_use_Ed));
    const std::size_t Ed_file = r.size();
    file_line(r, "GroupEd", "Ed", 42, FIELD(Ed.header), FIELD(Ed.x_column), FIELD(Ed.y_column), pick_Ed, "File:",
              "...", Ed_format);
    r.enable_from(Ed_file, [](const ModelOptionsCopy& c) { return c.fl_use_Ed; });

    // The buttons lie symmetrically about the middle with a gap of 20 pixels: for cw = 640 they
    // span 220 to 310 and 330 to 420. They sit below the page control, so changing tabs does not
    // hide them.
    r.ok_cancel({cw / 2 - 100, ch - 36, 90, 26}, {cw / 2 + 10, ch - 36, 90, 26});
    // Hands the collected rows over to the caller, so the builder is not used after this point.
    return r.take();
}

#undef SETTING
#undef FIELD

}  // namespace tavo::model_options
