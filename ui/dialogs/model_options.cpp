#include "ui/dialogs/model_options.h"

#include <cmath>

#include "core/channels.h"
#include "core/input_spectra.h"
#include "core/rounding.h"
#include "model/conventions.h"
#include "model/analytic.h"
#include "model/spectrum_utils.h"

namespace tavo {

namespace {

using vcl::FieldRef;
using vcl::Kind;
using vcl::Rule;
using Row = vcl::DialogRow<ModelOptionsCopy>;
using Field = FieldRef (*)(ModelOptionsCopy&, int);

// Couplings.
enum : int {
    integrals = 1,
    fluo,
    sigma,
    FWHM,
    depth,
    algorithm,
    below_water,
    above_water,
    use_R,
    use_Ed,
    fresnel,
    rho_ds_formula,
    pick_R,
    pick_Ed,
    Y_exp,
    Y_file,
    norm_D,
    lambda_0,
    pick_Y,
    pick_D,
    use_Ls,
    use_E_d,
    wv_dependent,
    Ed_format,
    pick_Ls,
    bb_water,
    b_file,
    b_aP,
    nonlinear,
    pick_bL,
};

constexpr double FWHM_per_sigma = 2.355;
constexpr int absorption_page = 1;

#define FIELD(member) [](ModelOptionsCopy& c, int) -> FieldRef { return &c.member; }

class Rows {
  public:
    std::vector<Row> rows;

    void label(const std::string& parent, const std::string& caption, vcl::Bounds cell,
               const std::string& name = "") {
        rows.push_back({.kind = Kind::label, .name = name.empty() ? "Label" + std::to_string(++labels_) : name,
                        .caption = caption, .parent = parent, .cell = cell});
    }
    void real(const std::string& name, const std::string& parent, vcl::Bounds cell, Field field, uint8_t digits,
              int coupling = 0, int index = 0) {
        rows.push_back({.kind = Kind::real_edit, .name = name, .parent = parent, .cell = cell, .field = field,
                        .index = index, .digits = digits, .coupling = coupling});
    }
    void whole(const std::string& name, const std::string& parent, vcl::Bounds cell, Field field,
               int64_t lo = std::numeric_limits<int32_t>::min(), int64_t hi = std::numeric_limits<int32_t>::max(),
               int coupling = 0) {
        rows.push_back({.kind = Kind::whole_edit, .name = name, .parent = parent, .cell = cell, .field = field,
                        .lo = lo, .hi = hi, .coupling = coupling});
    }
    // A disabled display written by the dialog itself.
    void display(const std::string& name, const std::string& parent, vcl::Bounds cell) {
        rows.push_back({.kind = Kind::text_edit, .name = name, .parent = parent, .cell = cell});
    }
    void check(const std::string& name, const std::string& parent, const std::string& caption, vcl::Bounds cell,
               Field field, int coupling) {
        rows.push_back({.kind = Kind::check, .name = name, .caption = caption, .parent = parent, .cell = cell,
                        .field = field, .coupling = coupling});
    }
    void group(const std::string& name, const std::string& parent, const std::string& caption, vcl::Bounds cell) {
        rows.push_back({.kind = Kind::group, .name = name, .caption = caption, .parent = parent, .cell = cell});
    }
    void button(const std::string& name, const std::string& parent, const std::string& caption, vcl::Bounds cell,
                int coupling) {
        rows.push_back({.kind = Kind::button, .name = name, .caption = caption, .parent = parent, .cell = cell,
                        .coupling = coupling});
    }
    // A radio group: one button per item, the item index stored in field.
    void radios(const std::string& group, const std::vector<std::string>& items, Field field, int coupling,
                int left = 10, int top = 20, int width = 560, int per_column = 100, int column_width = 0) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const int column = static_cast<int>(i) / per_column, line = static_cast<int>(i) % per_column;
            rows.push_back({.kind = Kind::radio, .name = group + "_" + std::to_string(i), .caption = items[i],
                            .parent = group, .cell = {left + column * column_width, top + 20 * line, width, 18},
                            .field = field, .value = static_cast<int>(i), .coupling = coupling});
        }
    }
    // A measured spectrum: "File:", the name, "...", and header lines and
    // columns, on one line.
    void file_line(const std::string& parent, const std::string& suffix, int top, Field header, Field x, Field y,
                   int pick, const std::string& caption = "File:", const std::string& button_caption = "...",
                   int format_coupling = 0) {
        label(parent, caption, {8, top + 3, 52, 16}, "LabelFile" + suffix);
        display("Edit" + suffix + "File", parent, {62, top, 228, 21});
        button("Button" + suffix + "File", parent, button_caption, {294, top - 1, 30, 23}, pick);
        label(parent, "header", {330, top + 3, 40, 16}, "LabelHeader" + suffix);
        whole("EditHeader" + suffix, parent, {372, top, 40, 21}, header, 0, max_header_lines, format_coupling);
        label(parent, "X-Col", {420, top + 3, 34, 16}, "LabelXCol" + suffix);
        whole("EditXCol" + suffix, parent, {456, top, 36, 21}, x, 0, max_column, format_coupling);
        label(parent, "Y-Col", {500, top + 3, 34, 16}, "LabelYCol" + suffix);
        whole("EditYCol" + suffix, parent, {536, top, 36, 21}, y, 0, max_column, format_coupling);
    }

  private:
    int labels_ = 0;
};

std::vector<Row> rows_of(int cw, int ch) {
    Rows r;
    r.rows.push_back({.kind = Kind::pages, .name = "PageControl1", .cell = {8, 8, cw - 16, ch - 52}});
    for (const char* tab : {"Atmosphere", "Absorption", "Scattering", "Fluorescence", "Attenuation", "Reflectance", "R_rs", "Surface", "Bottom",
                            "Irradiance"})
        r.rows.push_back({.kind = Kind::tab, .name = std::string("Tab") + tab, .caption = tab,
                          .parent = "PageControl1"});

    // Atmosphere.
    r.group("GroupAtmosphere", "TabAtmosphere", "Atmosphere parameters", {8, 8, 290, 104});
    r.label("GroupAtmosphere", "air pressure (mbar)", {10, 23, 190, 16});
    r.real("Edit_P", "GroupAtmosphere", {204, 20, 76, 21}, FIELD(P), 6);
    r.label("GroupAtmosphere", "air mass type", {10, 49, 190, 16});
    r.whole("Edit_AM", "GroupAtmosphere", {204, 46, 76, 21}, FIELD(AM), 0, 255);
    r.label("GroupAtmosphere", "relative humidity (%)", {10, 75, 190, 16});
    r.real("Edit_RH", "GroupAtmosphere", {204, 72, 76, 21}, FIELD(RH), 0);
    const std::string calc = "GroupCalculated";
    r.group(calc, "TabAtmosphere", "Calculated parameters", {306, 8, 304, 242});
    const char* calculated[][2] = {{"Path length  ", "Edit_M"},
                                   {"Path length corrected for pressure   ", "Edit_MM"},
                                   {"Ozone path length ", "Edit_Moz"},
                                   {"Horizontal visibility (km)", "Edit_V"}};
    for (int i = 0; i < 4; ++i) {
        r.label(calc, calculated[i][0], {10, 23 + 26 * i, 200, 16});
        r.display(calculated[i][1], calc, {214, 20 + 26 * i, 80, 21});
    }
    r.label(calc, "integrals from", {10, 133, 84, 16});
    r.whole("Edit_Integral_min", calc, {96, 130, 44, 21}, FIELD(E_min), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max(), integrals);
    r.label(calc, "to", {146, 133, 14, 16});
    r.whole("Edit_Integral_max", calc, {162, 130, 44, 21}, FIELD(E_max), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max(), integrals);
    r.label(calc, "nm", {212, 133, 20, 16});
    const char* integral[][2] = {{"Ed (W m^-2)", "Edit_Integral_Ed"},
                                 {"Edd (W m^-2)", "Edit_Integral_Edd"},
                                 {"Eds (W m^-2)", "Edit_Integral_Eds"}};
    for (int i = 0; i < 3; ++i) {
        r.label(calc, std::string("integral of ") + integral[i][0], {10, 161 + 26 * i, 200, 16});
        r.display(integral[i][1], calc, {214, 158 + 26 * i, 80, 21});
    }

    // Absorption.
    const std::string ys = "GroupGelbstoff";
    r.group(ys, "TabAbsorption", "Gelbstoff", {8, 8, 600, 124});
    r.check("CheckExp", ys, "Exponential function", {10, 18, 300, 18}, FIELD(fl_Y_exp), Y_exp);
    r.check("CheckYFile", ys, "Specific absorption from file", {10, 40, 300, 18}, nullptr, Y_file);
    r.file_line(ys, "Y", 64, FIELD(Y.header), FIELD(Y.x_column), FIELD(Y.y_column), pick_Y, "Filename:", "set");
    r.label(ys, "normalize absorption spectrum at", {10, 97, 200, 16});
    r.whole("EditYLambda0", ys, {214, 94, 50, 21}, FIELD(Lambda_0), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max(), lambda_0);
    r.label(ys, "nm", {270, 97, 20, 16});
    const std::string det = "GroupDetritus";
    r.group(det, "TabAbsorption", "Detritus", {8, 138, 600, 104});
    r.label(det, "Specific absorption from file", {10, 20, 300, 16});
    r.file_line(det, "D", 42, FIELD(D.header), FIELD(D.x_column), FIELD(D.y_column), pick_D, "Filename:", "set");
    r.check("CheckNormD", det, "Normalize absorption spectrum", {10, 74, 220, 18}, FIELD(fl_norm_D), norm_D);
    r.label(det, "at", {236, 75, 16, 16}, "LabelDLambda0");
    r.whole("EditDLambda0", det, {256, 72, 50, 21}, FIELD(Lambda_0), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max(), lambda_0);
    r.label(det, "nm", {312, 75, 20, 16}, "LabelDnm");

    // Scattering.
    const std::string sc = "TabScattering";
    r.group("GroupWater", sc, "Pure water", {8, 8, 600, 46});
    r.label("GroupWater", "backscattering coefficient at 500 nm (m^-1)", {10, 23, 260, 16});
    r.real("Editbb1", "GroupWater", {274, 20, 70, 21}, FIELD(bbW500), 3, bb_water);
    r.check("Check_CLisCP", sc, "correlate with phytoplankton (set X = C[0], useful in case-1 water types)",
            {10, 60, 560, 18}, FIELD(fl_CLisCP), 0);
    r.check("Check_bFile", sc, "scattering function from file", {10, 80, 280, 18}, FIELD(fl_bX_file), b_file);
    r.check("Check_b_aP", sc, "scattering function calculated from phytoplankton absorption", {296, 80, 310, 18},
            nullptr, b_aP);
    const std::string t1 = "GroupTypeI";
    r.group(t1, sc, " Suspended particles Type I ", {8, 102, 600, 128});
    r.file_line(t1, "bL", 20, FIELD(bL.header), FIELD(bL.x_column), FIELD(bL.y_column), pick_bL, "Filename:", "set");
    r.label(t1, "specific scattering coefficient (m^2 g^-1)", {10, 51, 250, 16});
    r.rows.push_back({.kind = Kind::real_edit, .name = "EditbX", .parent = t1, .cell = {264, 48, 64, 21},
                      .field = FIELD(bX), .digits = 3});
    r.label(t1, "specific backscattering coefficient (m^2 g^-1)", {10, 77, 250, 16});
    r.real("EditbbX", t1, {264, 74, 64, 21},
           [](ModelOptionsCopy& c, int) -> FieldRef { return c.fl_bX_linear ? &c.bbX : &c.bbL_A; }, 3);
    r.label(t1, "at (nm)", {340, 77, 44, 16});
    r.whole("EditLambdaL", t1, {388, 74, 50, 21}, FIELD(Lambda_L));
    r.check("Check_Nonlinear", t1, "backscattering nonlinear with concentration", {10, 102, 300, 18}, nullptr,
            nonlinear);
    r.label(t1, "Power of X", {340, 103, 64, 16}, "LabelPower");
    r.real("EditPower", t1, {408, 100, 64, 21}, FIELD(bbL_B), 3);
    const std::string t2 = "GroupTypeII";
    r.group(t2, sc, " Suspended particles Type II ", {8, 236, 600, 74});
    r.label(t2, "specific scattering coefficient (m^2 g^-1)", {10, 23, 250, 16});
    r.real("EditbMie", t2, {264, 20, 64, 21}, FIELD(bMie), 3);
    r.label(t2, "specific backscattering coefficient (m^2 g^-1)", {10, 49, 250, 16});
    r.real("EditbbMie", t2, {264, 46, 64, 21}, FIELD(bbMie), 3);
    r.label(t2, "at (nm)", {340, 49, 44, 16});
    r.whole("EditLambdaS", t2, {388, 46, 50, 21}, FIELD(Lambda_S));

    // Fluorescence.
    const std::string chl = "GroupChl";
    r.group(chl, "TabFluorescence", "Chlorophyll-a", {8, 8, 420, 168});
    r.check("CheckFluo", chl, "include fluorescence (slows down calculation!)", {10, 20, 400, 18}, FIELD(fl_fluo),
            fluo);
    r.label(chl, "center wavelength (nm)", {10, 49, 220, 16}, "LabelChl0");
    r.real("Edit_chl_0", chl, {236, 46, 70, 21}, FIELD(chl_0), 4);
    r.label(chl, "peak width sigma (nm)", {10, 75, 220, 16}, "LabelChlSig");
    r.real("Edit_chl_sig", chl, {236, 72, 70, 21}, FIELD(chl_sig), 4, sigma);
    r.label(chl, "FWHM (nm)", {10, 101, 220, 16}, "LabelChlFWHM");
    r.real("Edit_chl_FWHM", chl, {236, 98, 70, 21}, FIELD(chl_FWHM), 3, FWHM);
    r.label(chl, "PAR range min (nm)", {10, 127, 120, 16}, "LabelPARmin");
    r.whole("Edit_PAR_min", chl, {134, 124, 50, 21}, FIELD(PAR_min));
    r.label(chl, "max (nm)", {196, 127, 56, 16}, "LabelPARmax");
    r.whole("Edit_PAR_max", chl, {256, 124, 50, 21}, FIELD(PAR_max));

    // Attenuation.
    const std::string att = "TabAttenuation";
    r.group("GroupKd", att, " Kd ", {8, 8, 600, 48});
    r.label("GroupKd", "Kd = ld * (a+bb) / cos(sun_w)", {10, 23, 200, 16});
    r.label("GroupKd", "ld =", {220, 23, 28, 16});
    r.real("Edit_ld", "GroupKd", {250, 20, 70, 21}, FIELD(ld), 5);
    r.label("GroupKd", "Gordon (1989)", {340, 23, 200, 16});
    r.group("GroupKddModel", att, " Kdd model ", {8, 62, 600, 62});
    r.radios("GroupKddModel", {"(a+bb) * ldd / cos(sun_w)", "a * ldda / cos(sun_w) + bb * lddb"}, FIELD(Model_Kdd),
             0, 10, 18, 320);
    r.label("GroupKddModel", "Nodu and Vrelo (2011)", {340, 19, 200, 16});
    r.group("GroupKdd", att, " Kdd ", {8, 130, 600, 48});
    r.label("GroupKdd", "path length factors of direct irradiance:", {10, 23, 230, 16});
    r.label("GroupKdd", "ldd", {246, 23, 20, 16});
    r.real("Edit_ldd", "GroupKdd", {268, 20, 64, 21}, FIELD(ldd), 5);
    r.label("GroupKdd", "ldda", {342, 23, 26, 16});
    r.real("Edit_ldda", "GroupKdd", {370, 20, 64, 21}, FIELD(ldda), 5);
    r.label("GroupKdd", "lddb", {444, 23, 26, 16});
    r.real("Edit_lddb", "GroupKdd", {472, 20, 64, 21}, FIELD(lddb), 5);
    r.group("GroupKds", att, " Kds ", {8, 184, 600, 92});
    r.label("GroupKds", "Kds = (a+bb + ldsb * bb * cos(sun_w)) * lds", {10, 21, 300, 16});
    r.label("GroupKds", "lds = lds0 + lds1 * (1-cos(sun_w))", {10, 41, 300, 16});
    r.label("GroupKds", "lds0", {10, 67, 26, 16});
    r.real("Edit_lds0", "GroupKds", {38, 64, 64, 21}, FIELD(lds0), 4);
    r.label("GroupKds", "lds1", {112, 67, 26, 16});
    r.real("Edit_lds1", "GroupKds", {140, 64, 64, 21}, FIELD(lds1), 4);
    r.label("GroupKds", "ldsb", {214, 67, 26, 16});
    r.real("Edit_ldsb", "GroupKds", {242, 64, 64, 21}, FIELD(ldsb), 4);

    // Reflectance.
    const std::string refl = "TabReflectance";
    r.group("GroupAlgorithm", refl, "Algorithm", {8, 8, 420, 62});
    r.radios("GroupAlgorithm", {"R = f * bb / (a + bb)", "R = f * bb / a"}, FIELD(Model_R), algorithm, 10, 18, 400);
    r.label(refl, "Gordon et al. (1975)", {440, 27, 168, 16});
    r.label(refl, "Prieur (1976)", {440, 47, 168, 16});
    r.group("GroupF", refl, "f factor", {8, 76, 420, 122});
    const std::vector<std::string> f_items = {
        "f = constant ", "f = 0.975 - 0.629 * cos(sun_w) ",
        "f = 0.6279-0.2227n-0.0513n^2 + (-0.3119+0.2465n) * cos(sun) ", "f = 0.5 / (0.5 + cos(sun_w))  ",
        "f = p1 * (1 + p2*x + p3*x^2 + p4*x^3) * (1 + p5 / cos(sun_w)) "};
    r.radios("GroupF", f_items, FIELD(Model_f), 0, 10, 18, 404);
    const char* f_notes[] = {"Gordon et al. (1975)", "Kirk (1984)", "Morel & Gentili (1991)",
                             "Sathyendranath & Platt (1997)", "Albert & Mobley (2003)"};
    for (int i = 0; i < 5; ++i) r.label(refl, f_notes[i], {440, 95 + 20 * i, 168, 16});
    const char* refl_notes[] = {"sun = sun zenith angle above water surface",
                                "sun_w = sun zenith angle below water surface", "n = bb_W / b", "x = bb / (a + bb)"};
    for (int i = 0; i < 4; ++i) r.label(refl, refl_notes[i], {10, 210 + 20 * i, 400, 16});

    // R_rs.
    const std::string rrs = "TabR_rs";
    r.group("GroupBelow", rrs, "Below water surface", {8, 8, 300, 82});
    r.radios("GroupBelow", {"Rrs- = f_rs * bb / (a + bb)", "Rrs- = f_rs * bb / a", "Rrs- = R / Q"},
             FIELD(Model_R_rsB), below_water, 10, 18, 280);
    const char* rrs_notes[] = {"xi = (1 - sigma) * (1 - sigma_L-) / n_W^2",
                               "sun_w = sun zenith angle below water surface",
                               "view_w = viewing angle below water surface"};
    for (int i = 0; i < 3; ++i) r.label(rrs, rrs_notes[i], {320, 20 + 20 * i, 290, 16});
    r.group("GroupFrs", rrs, "f_rs factor", {8, 94, 600, 62});
    r.radios("GroupFrs",
             {"f_rs = p1 * (1 + p2*x + p3*x^2 + p4*x^3) * [1 + p5 / cos(sun_w)] * [(1 + p7 / cos(view_w))",
              "f_rs = f / Q"},
             FIELD(Model_f_rs), 0, 10, 18, 580);
    r.group("GroupAbove", rrs, "Above water surface", {8, 160, 600, 82});
    r.radios("GroupAbove",
             {"Rrs+ = xi * Rrs- / (1 - sigma- * Q * Rrs-) + R_surf", "Rrs+ = xi / Q * R / (1 - sigma- * R) + R_surf",
              "Rrs+ = xi * Rrs- / (1 - sigma * R) + R_surf"},
             FIELD(Model_R_rsA), above_water, 10, 18, 580);
    r.group("GroupR", rrs, "Irradiance reflectance", {8, 246, 600, 72});
    r.check("CheckUseR", "GroupR", "use R measurement", {10, 18, 300, 18}, FIELD(fl_use_R), use_R);
    r.file_line("GroupR", "R", 42, FIELD(R.header), FIELD(R.x_column), FIELD(R.y_column), pick_R);

    // Surface: sky radiance or downwelling irradiance measured, tied to the
    // wavelength dependence of the surface reflectance.
    const std::string surf = "GroupSurf";
    r.group(surf, "TabSurface", "Radiation reflected at the water surface ", {8, 8, 600, 160});
    r.check("CheckUseLs", surf, "use L_sky measurement", {10, 18, 300, 18}, FIELD(fl_use_Ls), use_Ls);
    r.file_line(surf, "Ls", 42, FIELD(Ls.header), FIELD(Ls.x_column), FIELD(Ls.y_column), pick_Ls);
    r.check("CheckUseEd", surf, "use E_d measurement", {10, 74, 300, 18}, FIELD(fl_use_E_d), use_E_d);
    r.file_line(surf, "E_d", 98, FIELD(Ed.header), FIELD(Ed.x_column), FIELD(Ed.y_column), pick_Ed, "File:", "...",
                Ed_format);
    r.check("CheckWvDependent", surf, "Wavelength dependent surface reflectance", {10, 132, 400, 18},
            FIELD(fl_wv_Surf), wv_dependent);
    r.label("TabSurface", "Reflection factor of diffuse downwelling irradiance, rho_Ed =", {10, 181, 380, 16});
    r.real("Edit_rho_Ed", "TabSurface", {394, 178, 60, 21}, FIELD(rho_Ed), 3);

    // Bottom.
    const std::string bottom = "TabBottom";
    r.group("GroupBRDF", bottom, " Reflection factors of bottom substrate ", {8, 8, 600, 76});
    for (int i = 0; i < 6; ++i) {
        const int column = i % 3, line = i / 3;
        r.label("GroupBRDF", "bottom type #" + std::to_string(i) + " (sr^-1)", {10 + 196 * column, 23 + 26 * line, 120, 16});
        r.real("Edit_BRDF" + std::to_string(i), "GroupBRDF", {132 + 196 * column, 20 + 26 * line, 56, 21},
               [](ModelOptionsCopy& c, int k) -> FieldRef { return &c.BRDF[static_cast<std::size_t>(k)]; }, 3, 0, i);
    }
    const std::string sum = "GroupSum";
    r.group(sum, bottom, " Adjust areal fraction of bottom substrates (inverse mode) ", {8, 90, 600, 72});
    r.label(sum, "Sum of areal fractions          min =", {10, 23, 220, 16});
    r.real("Edit_sum_min", sum, {234, 20, 60, 21}, FIELD(SfA_min), 3);
    r.label(sum, "Sum of areal fractions         max =", {10, 49, 220, 16});
    r.real("Edit_sum_max", sum, {234, 46, 60, 21}, FIELD(SfA_max), 3);
    r.group("GroupFill", bottom, " Adjust areal fraction of bottom substrates (forward mode) ", {8, 168, 600, 100});
    std::vector<std::string> fill_items = {"none"};
    for (int i = 0; i < 6; ++i) fill_items.push_back("Bottom type #" + std::to_string(i));
    r.radios("GroupFill", fill_items, FIELD(bottom_item), 0, 10, 18, 200, 4, 220);

    // Irradiance.
    const std::string irr = "TabIrradiance";
    r.group("GroupDepth", irr, " Depth dependency ", {8, 8, 600, 62});
    r.radios("GroupDepth",
             {"Ed(z) = Ed(0) * exp{-Kd*z}", "Ed(z) = fdd*Edd(0)*exp{-Kdd*z} + fds*Eds(0)*exp{-Kds*z}"},
             FIELD(Model_Ed), depth, 10, 18, 440);
    r.label("GroupDepth", "Gordon (1989)", {460, 19, 130, 16});
    r.label("GroupDepth", "Nodu (2012)", {460, 39, 130, 16});
    const std::string rho = "GroupRho";
    r.group(rho, irr, " Reflection factors for downwelling irradiance ", {8, 74, 600, 62});
    r.check("Check_rho_dd_Fresnel", rho, "Calculate rho_dd using sun zenith angle and Fresnel equation",
            {10, 18, 370, 18}, FIELD(fl_fresnel_sun), fresnel);
    r.label(rho, "rho_dd =", {386, 19, 50, 16}, "Label_rho_dd");
    r.real("Edit_rho_dd", rho, {438, 16, 60, 21}, FIELD(rho_dd), 4);
    r.label(rho, "Jerlov (1976)", {506, 19, 90, 16});
    r.check("Check_rho_ds", rho, "Calculate rho_ds using sun zenith angle and empirical equation",
            {10, 40, 370, 18}, FIELD(fl_calc_rho_ds), rho_ds_formula);
    r.label(rho, "rho_ds =", {386, 41, 50, 16}, "Label_rho_ds");
    r.real("Edit_rho_ds", rho, {438, 38, 60, 21}, FIELD(rho_ds), 4);
    r.label(rho, "Nodu (2012)", {506, 41, 90, 16});
    r.group("GroupRhoU", irr, " Reflection factor for upwelling irradiance ", {8, 140, 212, 48});
    r.label("GroupRhoU", "rho_u =", {10, 23, 50, 16});
    r.real("Edit_rho_u", "GroupRhoU", {62, 20, 60, 21}, FIELD(rho_u), 4);
    const std::string par = "GroupParameters";
    r.group(par, irr, " Parameters  ", {226, 140, 382, 96});
    r.label(par, "day of year D", {10, 23, 300, 16});
    r.whole("Edit_day", par, {314, 20, 56, 21}, FIELD(day));
    r.label(par, "average spectrum by (forward model only) +- channels", {10, 47, 300, 16});
    r.whole("Edit_dsmpl", par, {314, 44, 56, 21}, FIELD(dsmpl));
    r.label(par, "percentage of remaining irradiance p_Ed (%)", {10, 71, 300, 16});
    r.whole("Edit_pEd", par, {314, 68, 56, 21}, FIELD(pEd));
    r.group("GroupEd", irr, " Subsurface downwelling irradiance ", {8, 240, 600, 72});
    r.check("CheckEdUseEd", "GroupEd", "use E_d measurement", {10, 18, 300, 18}, FIELD(fl_use_Ed), use_Ed);
    r.file_line("GroupEd", "Ed", 42, FIELD(Ed.header), FIELD(Ed.x_column), FIELD(Ed.y_column), pick_Ed, "File:",
                "...", Ed_format);

    r.button("ButtonOK", "", "OK", {cw / 2 - 100, ch - 36, 90, 26}, vcl::button_ok);
    r.button("ButtonCancel", "", "Cancel", {cw / 2 + 10, ch - 36, 90, 26}, vcl::button_cancel);
    return std::move(r.rows);
}

#undef FIELD

// The value of a parameter as the edits show it: fw in forward mode, else actual.
double shown(const State& s, const Fitparameters& p) { return s.session.fl_fw ? p.fw : p.actual; }

ModelOptionsCopy models_copy(const State& s) {
    ModelOptionsCopy c;
    c.P = s.session.P;
    c.AM = s.session.AM;
    c.RH = s.session.RH;
    c.E_min = s.model_options.E_min;
    c.E_max = s.model_options.E_max;
    c.fl_fluo = s.model_options.fl_fluo;
    c.chl_0 = s.model_options.chl_0;
    c.chl_sig = s.model_options.chl_sig;
    c.chl_FWHM = s.model_options.chl_sig * FWHM_per_sigma;
    c.PAR_min = s.model_options.PAR_min;
    c.PAR_max = s.model_options.PAR_max;
    c.ld = s.model_options.ld;
    c.ldd = s.model_options.ldd;
    c.ldda = s.model_options.ldda;
    c.lddb = s.model_options.lddb;
    c.lds0 = s.model_options.lds0;
    c.lds1 = s.model_options.lds1;
    c.ldsb = s.model_options.ldsb;
    c.Model_Ed = s.model_options.Model_Ed;
    c.Model_R = s.model_options.Model_R;
    c.Model_f = s.model_options.Model_f;
    c.Model_R_rsB = s.model_options.Model_R_rsB;
    c.Model_R_rsA = s.model_options.Model_R_rsA;
    c.Model_f_rs = s.model_options.Model_f_rs;
    c.Model_Kdd = s.model_options.Model_Kdd;
    c.fl_Y_exp = s.model_options.fl_Y_exp;
    c.fl_norm_D = s.model_options.fl_norm_D;
    c.Lambda_0 = static_cast<int32_t>(round_half_even(s.model_options.Lambda_0));
    c.Y = file_copy(*s.spectra.spec_aY);
    c.D = file_copy(*s.spectra.spec_aD);
    c.fl_wv_Surf = s.batch.fl_invert ? s.model_options.fl_wv_Surf_inv : s.forward.fl_wv_Surf;
    c.fl_use_Ls = s.model_options.fl_use_Ls && c.fl_wv_Surf;
    c.fl_use_E_d = s.model_options.fl_use_Ls && !c.fl_wv_Surf;
    c.Ls = file_copy(*s.spectra.spec_Ls);
    c.rho_Ed = s.model_options.rho_Ed;
    c.bbW500 = s.model_options.bbW500;
    c.fl_CLisCP = s.model_options.fl_CLisCP;
    c.fl_bX_file = s.model_options.fl_bX_file;
    c.fl_bX_linear = s.model_options.fl_bX_linear;
    c.bL = file_copy(*s.spectra.spec_bX);
    c.bX = s.model_options.bX;
    c.bbX = s.model_options.bbX;
    c.bbL_A = s.model_options.bbL_A;
    c.bbL_B = s.model_options.bbL_B;
    c.bMie = s.model_options.bMie;
    c.bbMie = s.model_options.bbMie;
    c.Lambda_L = static_cast<int32_t>(round_half_even(s.model_options.Lambda_L));
    c.Lambda_S = static_cast<int32_t>(round_half_even(s.model_options.Lambda_S));
    c.fl_use_R = s.model_options.fl_use_R;
    c.fl_use_Ed = s.fit_tuning.fl_use_Ed;
    c.R = file_copy(*s.spectra.spec_R);
    c.Ed = file_copy(*s.spectra.spec_Ed);
    c.bottom_item = s.forward.bottom_fill == 255 ? 0 : s.forward.bottom_fill + 1;
    c.BRDF = s.model_options.BRDF;
    c.SfA_min = s.model_options.SfA_min;
    c.SfA_max = s.model_options.SfA_max;
    c.fl_fresnel_sun = s.session.fl_fresnel_sun;
    c.fl_calc_rho_ds = s.session.fl_calc_rho_ds;
    c.rho_dd = shown(s, s.params.rho_dd);
    c.rho_ds = shown(s, s.params.rho_ds);
    c.rho_u = s.model_options.rho_u;
    c.day = s.model_options.day;
    c.dsmpl = s.model_options.dsmpl;
    c.pEd = s.session.pEd;
    return c;
}

}  // namespace

vcl::Bounds model_options_client_size(int screen_width, int screen_height) {
    const int width = static_cast<int>(round_half_even(screen_width * 659.0 / 1280.0));
    const int height = static_cast<int>(round_half_even(screen_height * 651.0 / 1024.0));
    return {0, 0, width - vcl::dialog_frame_width, height - vcl::dialog_frame_height};
}

TForm_Models::TForm_Models(State& s, Services& services, int screen_width, int screen_height)
    : TableDialog("Form_Models", "Model options", model_options_client_size(screen_width, screen_height).width,
                  model_options_client_size(screen_width, screen_height).height, services, models_copy(s),
                  rows_of(model_options_client_size(screen_width, screen_height).width,
                          model_options_client_size(screen_width, screen_height).height)),
      s_(s) {
    for (const char* name : {"Edit_M", "Edit_MM", "Edit_Moz", "Edit_V", "Edit_Integral_Ed", "Edit_Integral_Edd",
                             "Edit_Integral_Eds", "EditRFile", "EditEdFile", "EditYFile", "EditDFile", "EditLsFile", "EditE_dFile", "EditbLFile"}) {
        auto& e = get<vcl::Edit>(name);
        e.read_only = true;
        e.tab_stop = false;
        e.set_enabled(false);
    }
    // The dialog shows the formats of these files but does not change them.
    for (const char* name : {"EditHeaderY", "EditXColY", "EditYColY", "EditHeaderD", "EditXColD", "EditYColD", "EditHeaderbL",
                             "EditXColbL", "EditYColbL"})
        get<vcl::Control>(name).set_enabled(false);
}

void TForm_Models::FormCreate() {
    define_temp_parameters();
    update_parameterlist();
    get<vcl::PageControl>("PageControl1").set_active_page(absorption_page);
}

void TForm_Models::define_temp_parameters() {
    copy() = models_copy(s_);
    const double b = std::fabs(s_.params.beta.fw) <= 1e-12 ? 1e-12 : s_.params.beta.fw;
    get<vcl::Edit>("Edit_M").set_text_silently(format_significant(s_.model.M, 6));
    get<vcl::Edit>("Edit_MM").set_text_silently(format_significant(s_.model.M * s_.session.P / 1013.25, 6));
    get<vcl::Edit>("Edit_Moz").set_text_silently(format_significant(s_.model.M_oz, 6));
    get<vcl::Edit>("Edit_V").set_text_silently(format_significant(s_.session.vis_factor * 3.91 / b, 3));
    update_rho_dd();
    update_rho_ds();
}

void TForm_Models::update_parameterlist() {
    filling_ = true;
    fill();
    filling_ = false;
    get<vcl::Edit>("EditYFile").set_text(copy().Y.name);
    get<vcl::Edit>("EditDFile").set_text(copy().D.name);
    get<vcl::Edit>("EditRFile").set_text(copy().R.name);
    get<vcl::Edit>("EditEdFile").set_text(copy().Ed.name);
    get<vcl::Edit>("EditE_dFile").set_text(copy().Ed.name);
    get<vcl::Edit>("EditLsFile").set_text(copy().Ls.name);
    get<vcl::Edit>("EditbLFile").set_text(copy().bL.name);
    get<vcl::CheckBox>("Check_b_aP").set_checked(!copy().fl_bX_file);
    get<vcl::CheckBox>("Check_Nonlinear").set_checked(!copy().fl_bX_linear);
    get<vcl::Control>("LabelPower").set_visible(!copy().fl_bX_linear);
    get<vcl::Control>("EditPower").set_visible(!copy().fl_bX_linear);
    active_FilebLPar();
    InActivateLs();
    InActivateE_d();
    update_E_texts();
    InActivateFluo();
    active_FilePar();
    get<vcl::CheckBox>("CheckYFile").set_checked(!copy().fl_Y_exp);
    for (const char* c : {"LabelDLambda0", "EditDLambda0", "LabelDnm"})
        get<vcl::Control>(c).set_visible(copy().fl_norm_D);
    InActivate_ld();
    InActivateR();
    InActivateEd();
    get<vcl::Control>("Edit_rho_dd").set_enabled(!copy().fl_fresnel_sun);
    get<vcl::Control>("Edit_rho_ds").set_enabled(!copy().fl_calc_rho_ds);
    update_groups();
}

void TForm_Models::update_E_texts() {
    SpectrumUtils u(s_);
    const double lo = copy().E_min, hi = copy().E_max;
    get<vcl::Edit>("Edit_Integral_Ed")
        .set_text_silently(format_significant(u.integrate_spectrum(*s_.spectra.spec_Ed, lo, hi), 4));
    get<vcl::Edit>("Edit_Integral_Edd")
        .set_text_silently(format_significant(u.integrate_spectrum(*s_.spectra.spec_Edd, lo, hi), 4));
    get<vcl::Edit>("Edit_Integral_Eds")
        .set_text_silently(format_significant(u.integrate_spectrum(*s_.spectra.spec_Eds, lo, hi), 4));
}

void TForm_Models::update_rho_dd() {
    AnalyticSpectra a(s_);
    copy().rho_dd = copy().fl_fresnel_sun ? a.calc_Fresnel(shown(s_, s_.params.sun)) : shown(s_, s_.params.rho_dd);
}

void TForm_Models::update_rho_ds() {
    AnalyticSpectra a(s_);
    copy().rho_ds =
        copy().fl_calc_rho_ds ? a.calc_rho_ds(deg_to_rad(shown(s_, s_.params.sun))) : shown(s_, s_.params.rho_ds);
}

void TForm_Models::active_FilePar() {
    for (const char* c : {"LabelFileY", "ButtonYFile", "LabelHeaderY"})
        get<vcl::Control>(c).set_enabled(!copy().fl_Y_exp);
}

void TForm_Models::active_FilebLPar() {
    for (const char* c : {"LabelFilebL", "ButtonbLFile", "LabelHeaderbL"})
        get<vcl::Control>(c).set_enabled(copy().fl_bX_file);
}

void TForm_Models::InActivateLs() {
    for (const char* c : {"LabelFileLs", "EditLsFile", "ButtonLsFile", "LabelHeaderLs", "EditHeaderLs", "LabelXColLs",
                          "EditXColLs", "LabelYColLs", "EditYColLs"})
        get<vcl::Control>(c).set_enabled(copy().fl_use_Ls);
}

void TForm_Models::InActivateE_d() {
    for (const char* c : {"LabelFileE_d", "EditE_dFile", "ButtonE_dFile", "LabelHeaderE_d", "EditHeaderE_d",
                          "LabelXColE_d", "EditXColE_d", "LabelYColE_d", "EditYColE_d"})
        get<vcl::Control>(c).set_enabled(copy().fl_use_E_d);
}

void TForm_Models::InActivateEd() {
    for (const char* c : {"LabelFileEd", "EditEdFile", "ButtonEdFile", "LabelHeaderEd", "EditHeaderEd",
                          "LabelXColEd", "EditXColEd", "LabelYColEd", "EditYColEd"})
        get<vcl::Control>(c).set_enabled(copy().fl_use_Ed);
}

void TForm_Models::InActivateR() {
    for (const char* c : {"LabelFileR", "EditRFile", "ButtonRFile", "LabelHeaderR", "EditHeaderR", "LabelXColR",
                          "EditXColR", "LabelYColR", "EditYColR"})
        get<vcl::Control>(c).set_enabled(copy().fl_use_R);
}

void TForm_Models::InActivate_ld() {
    get<vcl::Control>("GroupKd").set_enabled(copy().Model_Ed == 0);
    get<vcl::Control>("GroupKdd").set_enabled(copy().Model_Ed == 1);
    get<vcl::Control>("GroupKds").set_enabled(copy().Model_Ed == 1);
}

void TForm_Models::InActivateFluo() {
    for (const char* c : {"LabelChl0", "Edit_chl_0", "LabelChlSig", "Edit_chl_sig", "LabelChlFWHM", "Edit_chl_FWHM",
                          "LabelPARmin", "Edit_PAR_min", "LabelPARmax", "Edit_PAR_max"})
        get<vcl::Control>(c).set_enabled(copy().fl_fluo);
}

void TForm_Models::update_groups() {
    const ModelOptionsCopy& c = copy();
    get<vcl::Control>("GroupFrs").set_visible(c.Model_R_rsB < 2);
    // The model needs R in these cases only.
    get<vcl::Control>("GroupR").set_visible(c.Model_R_rsA != 0 || c.Model_R_rsB == 2);
}

void TForm_Models::couple(int id) {
    ModelOptionsCopy& c = copy();
    switch (id) {
        case integrals:
            update_E_texts();
            break;
        case Y_exp:
        case Y_file:
            // The two boxes always show opposite states.
            if (id == Y_exp)
                get<vcl::CheckBox>("CheckYFile").set_checked(!c.fl_Y_exp);
            else
                get<vcl::CheckBox>("CheckExp").set_checked(!get<vcl::CheckBox>("CheckYFile").checked());
            active_FilePar();
            break;
        case norm_D:
            for (const char* name : {"LabelDLambda0", "EditDLambda0", "LabelDnm"})
                get<vcl::Control>(name).set_visible(c.fl_norm_D);
            break;
        case lambda_0:
            // Both edits write the one wavelength; the partner is written
            // without its rule.
            get<vcl::Edit>("EditYLambda0").set_text_silently(vcl::whole_text(c.Lambda_0));
            get<vcl::Edit>("EditDLambda0").set_text_silently(vcl::whole_text(c.Lambda_0));
            break;
        case pick_Y:
            if (const auto chosen =
                    pick_file(services(), s_.session.path_exe, "Load Gelbstoff file", s_.spectra.spec_aY->FName, 255))
                c.Y.name = *chosen;
            get<vcl::Edit>("EditYFile").set_text(c.Y.name);
            break;
        case pick_D:
            if (const auto chosen =
                    pick_file(services(), s_.session.path_exe, "Load Detritus file", s_.spectra.spec_aD->FName, 255))
                c.D.name = *chosen;
            get<vcl::Edit>("EditDFile").set_text(c.D.name);
            break;
        case fluo:
            // Acts at once on the settings; Cancel does not undo it.
            s_.model_options.fl_fluo = c.fl_fluo;
            SpectrumUtils(s_).clear_spectrum(*s_.spectra.spec_Lf);
            InActivateFluo();
            break;
        case sigma:
        case FWHM:
            // The partner edit is written without its rule, so that neither
            // opening the dialog nor typing into one edit changes the value
            // by a round trip through the other.
            if (filling_ || error != 0) break;
            if (id == sigma) {
                c.chl_FWHM = c.chl_sig * FWHM_per_sigma;
                get<vcl::Edit>("Edit_chl_FWHM").set_text_silently(format_significant(c.chl_FWHM, 3));
            } else {
                c.chl_sig = c.chl_FWHM / FWHM_per_sigma;
                get<vcl::Edit>("Edit_chl_sig").set_text_silently(format_significant(c.chl_sig, 4));
            }
            break;
        case depth:
            InActivate_ld();
            break;
        case algorithm:
        case below_water:
            // Only a user's choice moves the partner group; filling the
            // dialog leaves both switches as they were set.
            if (!filling_ && !coupling_) {
                coupling_ = true;
                if (id == algorithm && c.Model_R_rsB <= 1) {
                    c.Model_R_rsB = c.Model_R;
                    get<vcl::RadioButton>("GroupBelow_" + std::to_string(c.Model_R)).set_checked(true);
                }
                if (id == below_water && c.Model_R_rsB <= 1) {
                    c.Model_R = c.Model_R_rsB;
                    get<vcl::RadioButton>("GroupAlgorithm_" + std::to_string(c.Model_R)).set_checked(true);
                }
                coupling_ = false;
            }
            update_groups();
            break;
        case above_water:
            update_groups();
            break;
        case use_R:
            InActivateR();
            break;
        case use_Ed:
            InActivateEd();
            break;
        case fresnel:
            update_rho_dd();
            get<vcl::Control>("Edit_rho_dd").set_enabled(!c.fl_fresnel_sun);
            if (!filling_) fill_row(*row("Edit_rho_dd"));
            break;
        case rho_ds_formula:
            update_rho_ds();
            get<vcl::Control>("Edit_rho_ds").set_enabled(!c.fl_calc_rho_ds);
            if (!filling_) fill_row(*row("Edit_rho_ds"));
            break;
        case pick_R:
            if (const auto chosen = pick_file(services(), s_.session.path_exe, "Load irradiance reflectance spectrum",
                                              s_.spectra.spec_R->FName, 255))
                c.R.name = *chosen;
            get<vcl::Edit>("EditRFile").set_text(c.R.name);
            break;
        case pick_Ed:
            if (const auto chosen = pick_file(services(), s_.session.path_exe, "Load downwelling irradiance spectrum",
                                              s_.spectra.spec_Ed->FName, 255))
                c.Ed.name = *chosen;
            get<vcl::Edit>("EditEdFile").set_text(c.Ed.name);
            get<vcl::Edit>("EditE_dFile").set_text(c.Ed.name);
            break;
        case bb_water:
            // Acts at once on the settings and the water backscattering; Cancel does not undo it.
            if (error != 0) break;
            s_.model_options.bbW500 = c.bbW500;
            AnalyticSpectra(s_).calc_bbW();
            break;
        case b_file:
        case b_aP:
            if (id == b_file)
                get<vcl::CheckBox>("Check_b_aP").set_checked(!c.fl_bX_file);
            else
                get<vcl::CheckBox>("Check_bFile").set_checked(!get<vcl::CheckBox>("Check_b_aP").checked());
            active_FilebLPar();
            break;
        case nonlinear:
            c.fl_bX_linear = !get<vcl::CheckBox>("Check_Nonlinear").checked();
            fill_row(*row("EditbbX"));
            get<vcl::Control>("LabelPower").set_visible(!c.fl_bX_linear);
            get<vcl::Control>("EditPower").set_visible(!c.fl_bX_linear);
            break;
        case pick_bL:
            if (const auto chosen = pick_file(services(), s_.session.path_exe, "Load particle scattering file",
                                              s_.spectra.spec_bX->FName, 255))
                c.bL.name = *chosen;
            get<vcl::Edit>("EditbLFile").set_text(c.bL.name);
            break;
        case pick_Ls:
            if (const auto chosen = pick_file(services(), s_.session.path_exe, "Load sky radiance spectrum",
                                              s_.spectra.spec_Ls->FName, 255))
                c.Ls.name = *chosen;
            get<vcl::Edit>("EditLsFile").set_text(c.Ls.name);
            break;
        case Ed_format:
            // One Ed file is shown on two tabs: both show its format.
            for (const std::string suffix : {"Ed", "E_d"}) {
                get<vcl::Edit>("EditHeader" + suffix).set_text_silently(vcl::whole_text(c.Ed.header));
                get<vcl::Edit>("EditXCol" + suffix).set_text_silently(vcl::whole_text(c.Ed.x_column));
                get<vcl::Edit>("EditYCol" + suffix).set_text_silently(vcl::whole_text(c.Ed.y_column));
            }
            break;
        case use_Ls:
        case use_E_d:
        case wv_dependent:
            // The two measurements exclude each other and follow the
            // wavelength dependence; only a user's action moves the others.
            if (!filling_ && !coupling_) {
                coupling_ = true;
                if (id == use_Ls && c.fl_use_Ls) {
                    get<vcl::CheckBox>("CheckWvDependent").set_checked(true);
                    get<vcl::CheckBox>("CheckUseEd").set_checked(false);
                } else if (id == use_E_d && c.fl_use_E_d) {
                    get<vcl::CheckBox>("CheckWvDependent").set_checked(false);
                    get<vcl::CheckBox>("CheckUseLs").set_checked(false);
                } else if (id == wv_dependent && (c.fl_use_Ls || c.fl_use_E_d)) {
                    const bool wv = c.fl_wv_Surf;
                    get<vcl::CheckBox>("CheckUseLs").set_checked(wv);
                    get<vcl::CheckBox>("CheckUseEd").set_checked(!wv);
                }
                coupling_ = false;
            }
            InActivateLs();
            InActivateE_d();
            break;
        default:
            break;
    }
}

std::optional<std::string> TForm_Models::refuse_ok() {
    const int32_t day = copy().day;
    if (day < 1 || day > 365) return "The day of year " + std::to_string(day) + " does not lie in 1..365.";
    return std::nullopt;
}

std::vector<std::string> TForm_Models::set_temp_parameters(State& s) const {
    const ModelOptionsCopy& c = copy();
    s.model_options.fl_fluo = c.fl_fluo;
    s.model_options.fl_Y_exp = c.fl_Y_exp;
    s.model_options.fl_bX_file = c.fl_bX_file;
    s.model_options.fl_bX_linear = c.fl_bX_linear;
    s.model_options.fl_CLisCP = c.fl_CLisCP;
    s.model_options.fl_norm_D = c.fl_norm_D;
    s.session.fl_fresnel_sun = c.fl_fresnel_sun;
    s.session.fl_calc_rho_ds = c.fl_calc_rho_ds;
    s.fit_tuning.fl_use_Ed = c.fl_use_Ed;
    s.model_options.fl_use_R = c.fl_use_R;
    (s.batch.fl_invert ? s.model_options.fl_wv_Surf_inv : s.forward.fl_wv_Surf) = c.fl_wv_Surf;
    s.model_options.fl_use_Ls = c.fl_use_Ls || c.fl_use_E_d;
    s.model_options.Model_Ed = c.Model_Ed;
    s.model_options.Model_R = c.Model_R;
    s.model_options.Model_f = c.Model_f;
    s.model_options.Model_R_rsB = c.Model_R_rsB;
    s.model_options.Model_R_rsA = c.Model_R_rsA;
    s.model_options.Model_f_rs = c.Model_f_rs;
    s.model_options.Model_Kdd = c.Model_Kdd;
    const auto store = [](Attr_spec& spec, const SpectrumFileCopy& f) {
        spec.FName = f.name;
        spec.Header = f.header;
        spec.XColumn = static_cast<uint8_t>(f.x_column);
        spec.YColumn = static_cast<uint8_t>(f.y_column);
    };
    store(*s.spectra.spec_aY, c.Y);
    store(*s.spectra.spec_aD, c.D);
    store(*s.spectra.spec_bX, c.bL);
    store(*s.spectra.spec_Ed, c.Ed);
    store(*s.spectra.spec_R, c.R);
    // The sky radiance is read with the next load of the input spectra.
    store(*s.spectra.spec_Ls, c.Ls);
    s.model_options.rho_Ed = c.rho_Ed;
    s.forward.bottom_fill = c.bottom_item == 0 ? 255 : static_cast<uint8_t>(c.bottom_item - 1);
    s.model_options.BRDF = c.BRDF;
    s.model_options.SfA_min = c.SfA_min;
    s.model_options.SfA_max = c.SfA_max;
    s.session.RH = round_half_even(c.RH);
    s.session.AM = static_cast<uint8_t>(round_half_even(c.AM));
    s.session.P = c.P;
    s.model_options.Lambda_0 = static_cast<float>(c.Lambda_0);
    s.model_options.Lambda_L = c.Lambda_L;
    s.model_options.Lambda_S = c.Lambda_S;
    s.model_options.bbL_A = c.bbL_A;
    s.model_options.bbL_B = c.bbL_B;
    s.model_options.bbX = c.bbX;
    s.model_options.bbMie = c.bbMie;
    s.model_options.bX = c.bX;
    s.model_options.bMie = c.bMie;
    s.model_options.bbW500 = c.bbW500;
    s.model_options.chl_0 = c.chl_0;
    s.model_options.chl_sig = c.chl_sig;
    s.model_options.PAR_min = c.PAR_min;
    s.model_options.PAR_max = c.PAR_max;
    s.model_options.E_min = c.E_min;
    s.model_options.E_max = c.E_max;
    s.model_options.dsmpl = c.dsmpl;
    s.model_options.rho_u = c.rho_u;
    // The reflection factors go into the parameters also when a formula gave them.
    (s.session.fl_fw ? s.params.rho_dd.fw : s.params.rho_dd.actual) = c.rho_dd;
    (s.session.fl_fw ? s.params.rho_ds.fw : s.params.rho_ds.actual) = c.rho_ds;
    s.model_options.ld = c.ld;
    s.model_options.ldd = c.ldd;
    s.model_options.ldda = c.ldda;
    s.model_options.lddb = c.lddb;
    s.model_options.lds0 = c.lds0;
    s.model_options.lds1 = c.lds1;
    s.model_options.ldsb = c.ldsb;
    s.session.pEd = c.pEd;
    // OK is refused for a day outside 1..365.
    if (c.day >= 1 && c.day <= 365) {
        s.model_options.day = c.day;
        s.run.sun_earth_dist_factor = sun_earth_distance_factor(s.model_options.day);
    }
    std::vector<std::string> failed;
    const auto read = [&s, &failed](Attr_spec& spec) {
        if (read_model_spectrum(s, spec)) return true;
        failed.push_back(s.run.msg_input_error.empty() ? "ERROR reading file " + spec.FName : s.run.msg_input_error);
        return false;
    };
    if (s.model_options.fl_Y_exp)
        AnalyticSpectra(s).calc_aY(s.session.fl_fw ? s.params.S.fw : s.params.S.actual);
    else if (read(*s.spectra.spec_aY) && s.model_options.fl_norm_Y)
        normalise_at_wavelength(s, s.spectra.spec_aY->y, s.model_options.Lambda_0);
    // A detritus file that could not be read is not normalised.
    if (read(*s.spectra.spec_aD) && s.model_options.fl_norm_D)
        normalise_at_wavelength(s, s.spectra.spec_aD->y, s.model_options.Lambda_0);
    if (s.model_options.fl_bX_file) read(*s.spectra.spec_bX);
    if (s.fit_tuning.fl_use_Ed && read(*s.spectra.spec_Ed) && s.general.fl_Ed)
        for (int k = 1; k <= s.run.N_channels; ++k)
            s.spectra.spec_Ed->y[static_cast<std::size_t>(k)] *= s.general.mult_Ed;
    if (s.model_options.fl_use_R) read(*s.spectra.spec_R);
    AnalyticSpectra(s).calc_bX();
    return failed;
}

}  // namespace tavo
