/*
 * Loads the model options from several parts of the state into one working copy, shows them with
 * some derived figures, and writes them back on commit. define_temp_parameters has to run before
 * update_parameterlist, as the second shows what the first has put into the copy. Some values
 * change form on the way, such as negated check boxes and one flag shown as two, and the commit
 * reverses the conversions it needs. The commit also stores the file names and formats, reads
 * spectra and recalculates those that depend on the options.
 */
#include "ui/dialogs/model_options.h"

#include "ui/dialogs/model_options_rows.h"

#include <cmath>

#include "core/channels.h"
#include "core/input_spectra.h"
#include "core/rounding.h"
#include "model/conventions.h"
#include "model/analytic.h"
#include "model/spectrum_utils.h"

namespace tavo {

namespace {

using model_options::FWHM_per_sigma;

constexpr int absorption_page = 1;

// The value of a parameter as the edits show it: fw in forward mode, else actual.
double shown(const State& s, const Fitparameters& p) { return s.session.fl_fw ? p.fw : p.actual; }

// A whole number of a wavelength setting, as its edit shows and stores it.
int32_t whole_wavelength(double v) { return static_cast<int32_t>(round_half_even(v)); }

ModelOptionsCopy models_copy(const State& s) {
    ModelOptionsCopy c;
    c.settings = s.model_options;
    // The three wavelengths are rounded in the copy itself, so a commit stores whole numbers even
    // when nothing was edited: 440.5 becomes 440, with ties going to the even number.
    c.settings.Lambda_0 = static_cast<float>(whole_wavelength(s.model_options.Lambda_0));
    c.settings.Lambda_L = whole_wavelength(s.model_options.Lambda_L);
    c.settings.Lambda_S = whole_wavelength(s.model_options.Lambda_S);
    c.P = s.session.P;
    c.AM = s.session.AM;
    c.RH = s.session.RH;
    c.chl_FWHM = s.model_options.chl_sig * FWHM_per_sigma;
    c.Y = file_copy(*s.spectra.spec_aY);
    c.D = file_copy(*s.spectra.spec_aD);
    c.bL = file_copy(*s.spectra.spec_bX);
    c.R = file_copy(*s.spectra.spec_R);
    c.Ed = file_copy(*s.spectra.spec_Ed);
    c.Ls = file_copy(*s.spectra.spec_Ls);
    c.fl_use_Ed = s.fit_tuning.fl_use_Ed;
    // One working value stands for two settings, chosen by fl_invert. The commit chooses again by
    // the same flag, so a change of fl_invert in between would send the value to the other
    // setting.
    c.fl_wv_Surf = s.batch.fl_invert ? s.model_options.fl_wv_Surf_inv : s.forward.fl_wv_Surf;
    // One stored flag appears as two, of which at most one is set. With fl_use_Ls true and
    // fl_wv_Surf false, use_Ls is false and use_E_d true; the commit joins them again with "or".
    c.use_Ls = s.model_options.fl_use_Ls && c.fl_wv_Surf;
    c.use_E_d = s.model_options.fl_use_Ls && !c.fl_wv_Surf;
    // The fill 255 takes item 0 and the other fills move up by one, so fill 3 is item 4. The
    // commit subtracts the one again.
    c.bottom_item = s.forward.bottom_fill == 255 ? 0 : s.forward.bottom_fill + 1;
    c.fl_fresnel_sun = s.session.fl_fresnel_sun;
    c.fl_calc_rho_ds = s.session.fl_calc_rho_ds;
    c.rho_dd = shown(s, s.params.rho_dd);
    c.rho_ds = shown(s, s.params.rho_ds);
    c.pEd = s.session.pEd;
    return c;
}
}  // namespace

// Scales the window with the screen, from 659 by 651 at 1280 by 1024, and then takes off the
// frame. A screen 1920 wide gives 988.5, which rounds to the even 988 before the frame width is
// subtracted.
vcl::Bounds model_options_client_size(int screen_width, int screen_height) {
    const int width = static_cast<int>(round_half_even(screen_width * 659.0 / 1280.0));
    const int height = static_cast<int>(round_half_even(screen_height * 651.0 / 1024.0));
    return {0, 0, width - vcl::dialog_frame_width, height - vcl::dialog_frame_height};
}

TForm_Models::TForm_Models(State& s, Services& services, int screen_width, int screen_height)
    : TableDialog("Form_Models", "Model options", model_options_client_size(screen_width, screen_height).width,
                  model_options_client_size(screen_width, screen_height).height, services, models_copy(s),
                  model_options::rows(model_options_client_size(screen_width, screen_height).width,
                                      model_options_client_size(screen_width, screen_height).height)),
      s_(s) {
    // These edits show derived figures and file names, so they are read only, disabled and left
    // out of the tab order.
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
    // Keeps the division for Edit_V finite: a beta within 1e-12 of zero, of either sign, counts as
    // 1e-12. With a vis_factor of 1, a beta of 0.1 gives 39.1.
    const double b = std::fabs(s_.params.beta.fw) <= 1e-12 ? 1e-12 : s_.params.beta.fw;
    get<vcl::Edit>("Edit_M").set_text_silently(format_significant(s_.model.M, 6));
    get<vcl::Edit>("Edit_MM").set_text_silently(format_significant(s_.model.M * s_.session.P / 1013.25, 6));
    get<vcl::Edit>("Edit_Moz").set_text_silently(format_significant(s_.model.M_oz, 6));
    get<vcl::Edit>("Edit_V").set_text_silently(format_significant(s_.session.vis_factor * 3.91 / b, 3));
    // Both updates read their formula flags from the copy and may replace the factors just loaded,
    // so they have to follow models_copy.
    update_rho_dd();
    update_rho_ds();
}

void TForm_Models::update_parameterlist() {
    {
        // Marks the dialog as filling during fill() alone; the inner block ends the scope before
        // the texts and boxes below are set.
        const vcl::Busy::Scope filling(filling_);
        fill();
    }
    get<vcl::Edit>("EditYFile").set_text(copy().Y.name);
    get<vcl::Edit>("EditDFile").set_text(copy().D.name);
    get<vcl::Edit>("EditRFile").set_text(copy().R.name);
    get<vcl::Edit>("EditEdFile").set_text(copy().Ed.name);
    get<vcl::Edit>("EditE_dFile").set_text(copy().Ed.name);
    get<vcl::Edit>("EditLsFile").set_text(copy().Ls.name);
    get<vcl::Edit>("EditbLFile").set_text(copy().bL.name);
    // This box and the two for Nonlinear and the Y file show the opposite of their flags, so they
    // are set by hand: a false fl_bX_file checks this one.
    get<vcl::CheckBox>("Check_b_aP").set_checked(!copy().settings.fl_bX_file);
    get<vcl::CheckBox>("Check_Nonlinear").set_checked(!copy().settings.fl_bX_linear);
    update_E_texts();
    get<vcl::CheckBox>("CheckYFile").set_checked(!copy().settings.fl_Y_exp);
    // Comes last, so that the enabling rules are applied once the boxes have their final state.
    apply_row_rules();
}

void TForm_Models::update_E_texts() {
    SpectrumUtils u(s_);
    // The limits come from the working copy but the spectra from the state, so edited limits count
    // at once, while a newly picked Ed file does not change the integral before it has been read.
    const double lo = copy().settings.E_min, hi = copy().settings.E_max;
    get<vcl::Edit>("Edit_Integral_Ed")
        .set_text_silently(format_significant(u.integrate_spectrum(*s_.spectra.spec_Ed, lo, hi), 4));
    get<vcl::Edit>("Edit_Integral_Edd")
        .set_text_silently(format_significant(u.integrate_spectrum(*s_.spectra.spec_Edd, lo, hi), 4));
    get<vcl::Edit>("Edit_Integral_Eds")
        .set_text_silently(format_significant(u.integrate_spectrum(*s_.spectra.spec_Eds, lo, hi), 4));
}

void TForm_Models::update_rho_dd() {
    AnalyticSpectra a(s_);
    // With the formula off, the value returns to the stored parameter, and whatever stood in the
    // copy is dropped.
    copy().rho_dd = copy().fl_fresnel_sun ? a.calc_Fresnel(shown(s_, s_.params.sun)) : shown(s_, s_.params.rho_dd);
}

void TForm_Models::update_rho_ds() {
    AnalyticSpectra a(s_);
    // calc_rho_ds is given radians, whereas calc_Fresnel above gets the sun parameter unconverted:
    // a value of 60 arrives here as about 1.047.
    copy().rho_ds =
        copy().fl_calc_rho_ds ? a.calc_rho_ds(deg_to_rad(shown(s_, s_.params.sun))) : shown(s_, s_.params.rho_ds);
}

std::optional<std::string> TForm_Models::refuse_ok() {
    const int32_t day = copy().settings.day;
    // Both ends are allowed, so 365 passes and 366 is refused. An empty result lets OK go on.
    if (day < 1 || day > 365) return "The day of year " + std::to_string(day) + " does not lie in 1..365.";
    return std::nullopt;
}

std::vector<std::string> TForm_Models::set_temp_parameters(State& s) const {
    const ModelOptionsCopy& c = copy();
    // OK is refused for a day outside 1..365; such a day keeps the day before.
    const int32_t day = s.model_options.day;
    // Replaces all model options, including the day, so the previous day is put back before
    // set_day_of_year receives the new one. The flags fl_use_Ls and fl_wv_Surf_inv have to be
    // written after this line, or it would overwrite them.
    s.model_options = c.settings;
    s.model_options.day = day;
    set_day_of_year(s, c.settings.day);
    s.model_options.fl_use_Ls = c.use_Ls || c.use_E_d;
    (s.batch.fl_invert ? s.model_options.fl_wv_Surf_inv : s.forward.fl_wv_Surf) = c.fl_wv_Surf;
    s.fit_tuning.fl_use_Ed = c.fl_use_Ed;
    s.forward.bottom_fill = c.bottom_item == 0 ? 255 : static_cast<uint8_t>(c.bottom_item - 1);
    s.session.fl_fresnel_sun = c.fl_fresnel_sun;
    s.session.fl_calc_rho_ds = c.fl_calc_rho_ds;
    s.session.RH = round_half_even(c.RH);
    // AM is rounded, ties to even, and then narrowed to eight bits, so it has to lie within 0 to
    // 255.
    s.session.AM = static_cast<uint8_t>(round_half_even(c.AM));
    s.session.P = c.P;
    s.session.pEd = c.pEd;
    // The reflection factors go into the parameters also when a formula gave them.
    (s.session.fl_fw ? s.params.rho_dd.fw : s.params.rho_dd.actual) = c.rho_dd;
    (s.session.fl_fw ? s.params.rho_ds.fw : s.params.rho_ds.actual) = c.rho_ds;
    // Stores name and format without reading the file; the reading comes further down, after all
    // the records are set.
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
    if (s.model_options.fl_Y_exp) AnalyticSpectra(s).calc_aY(s.session.fl_fw ? s.params.S.fw : s.params.S.actual);
    // Runs once the new names and formats are in the records. calc_bX follows even when a file
    // failed, so it works on the spectra as this read left them.
    std::vector<std::string> failed = read_model_option_spectra(s);
    AnalyticSpectra(s).calc_bX();
    return failed;
}

}  // namespace tavo
