// The couplings of the dialog "Model options": one function per coupling id
// of its rows, run after the row's own rule.

#include "core/number_format.h"
#include "model/analytic.h"
#include "model/spectrum_utils.h"
#include "ui/dialogs/model_options_rows.h"

namespace tavo {

using namespace model_options;

struct ModelOptionsCouplings {
    static vcl::CheckBox& box(TForm_Models& d, const char* name) { return d.get<vcl::CheckBox>(name); }

    static void integrals(TForm_Models& d) { d.update_E_texts(); }

    // Acts at once on the settings; Cancel does not undo it.
    static void fluorescence(TForm_Models& d) {
        d.s_.model_options.fl_fluo = d.copy().settings.fl_fluo;
        SpectrumUtils(d.s_).clear_spectrum(*d.s_.spectra.spec_Lf);
    }

    // The partner edit of sigma and FWHM is written without its rule, so
    // that neither opening the dialog nor typing into one edit changes the
    // value by a round trip through the other. An FWHM that already belongs
    // to sigma leaves sigma alone (a refused text, which puts the FWHM
    // back, must not move sigma by a rounding).
    static void FWHM_from_sigma(TForm_Models& d) {
        if (d.filling_.active()) return;
        ModelOptionsCopy& c = d.copy();
        c.chl_FWHM = c.settings.chl_sig * FWHM_per_sigma;
        d.get<vcl::Edit>("Edit_chl_FWHM").set_text_silently(format_significant(c.chl_FWHM, 3));
    }
    static void sigma_from_FWHM(TForm_Models& d) {
        ModelOptionsCopy& c = d.copy();
        if (d.filling_.active() || c.chl_FWHM == c.settings.chl_sig * FWHM_per_sigma) return;
        c.settings.chl_sig = c.chl_FWHM / FWHM_per_sigma;
        d.get<vcl::Edit>("Edit_chl_sig").set_text_silently(format_significant(c.settings.chl_sig, 4));
    }

    // The reflectance algorithm and the first two formulas below the water
    // surface follow each other. Only a user's choice moves the partner
    // group; filling the dialog leaves both switches as they were set.
    static void algorithm(TForm_Models& d) {
        ModelOptionsCopy& c = d.copy();
        if (d.filling_.active() || d.coupling_.active() || c.settings.Model_R_rsB > 1) return;
        const vcl::Busy::Scope coupling(d.coupling_);
        c.settings.Model_R_rsB = c.settings.Model_R;
        d.get<vcl::RadioButton>("GroupBelow_" + std::to_string(c.settings.Model_R)).set_checked(true);
    }
    static void below_water(TForm_Models& d) {
        ModelOptionsCopy& c = d.copy();
        if (d.filling_.active() || d.coupling_.active() || c.settings.Model_R_rsB > 1) return;
        const vcl::Busy::Scope coupling(d.coupling_);
        c.settings.Model_R = c.settings.Model_R_rsB;
        d.get<vcl::RadioButton>("GroupAlgorithm_" + std::to_string(c.settings.Model_R)).set_checked(true);
    }

    // The sky radiance and the downwelling irradiance measured exclude each
    // other and follow the wavelength dependence of the surface reflectance;
    // only a user's action moves the others.
    static void partners(TForm_Models& d, bool wv, bool Ls, bool E_d) {
        const vcl::Busy::Scope coupling(d.coupling_);
        box(d, "CheckWvDependent").set_checked(wv);
        box(d, "CheckUseLs").set_checked(Ls);
        box(d, "CheckUseEd").set_checked(E_d);
    }
    static bool surface_waits(const TForm_Models& d) { return d.filling_.active() || d.coupling_.active(); }
    static void use_Ls(TForm_Models& d) {
        if (!surface_waits(d) && d.copy().use_Ls) partners(d, true, true, false);
    }
    static void use_E_d(TForm_Models& d) {
        if (!surface_waits(d) && d.copy().use_E_d) partners(d, false, false, true);
    }
    static void wv_dependent(TForm_Models& d) {
        const ModelOptionsCopy& c = d.copy();
        if (!surface_waits(d) && (c.use_Ls || c.use_E_d)) partners(d, c.fl_wv_Surf, c.fl_wv_Surf, !c.fl_wv_Surf);
    }

    static void fresnel(TForm_Models& d) {
        d.update_rho_dd();
        if (!d.filling_.active()) d.fill_row(*d.row("Edit_rho_dd"));
    }
    static void rho_ds_formula(TForm_Models& d) {
        d.update_rho_ds();
        if (!d.filling_.active()) d.fill_row(*d.row("Edit_rho_ds"));
    }

    // The two boxes of the Gelbstoff always show opposite states.
    static void Y_exp(TForm_Models& d) { box(d, "CheckYFile").set_checked(!d.copy().settings.fl_Y_exp); }
    static void Y_file(TForm_Models& d) { box(d, "CheckExp").set_checked(!box(d, "CheckYFile").checked()); }

    // Both edits write the one wavelength; the partner is written without its rule.
    static void lambda_0(TForm_Models& d) {
        for (const char* name : {"EditYLambda0", "EditDLambda0"})
            d.get<vcl::Edit>(name).set_text_silently(vcl::whole_text(d.copy().settings.Lambda_0));
    }

    // One Ed file is shown on two tabs: both show its format.
    static void Ed_format(TForm_Models& d) {
        const SpectrumFileCopy& Ed = d.copy().Ed;
        for (const std::string suffix : {"Ed", "E_d"}) {
            d.get<vcl::Edit>("EditHeader" + suffix).set_text_silently(vcl::whole_text(Ed.header));
            d.get<vcl::Edit>("EditXCol" + suffix).set_text_silently(vcl::whole_text(Ed.x_column));
            d.get<vcl::Edit>("EditYCol" + suffix).set_text_silently(vcl::whole_text(Ed.y_column));
        }
    }

    // Acts at once on the settings and the water backscattering; Cancel does not undo it.
    static void bb_water(TForm_Models& d) {
        d.s_.model_options.bbW500 = d.copy().settings.bbW500;
        AnalyticSpectra(d.s_).calc_bbW();
    }

    // The two boxes of the particle scattering always show opposite states.
    static void b_file(TForm_Models& d) { box(d, "Check_b_aP").set_checked(!d.copy().settings.fl_bX_file); }
    static void b_aP(TForm_Models& d) { box(d, "Check_bFile").set_checked(!box(d, "Check_b_aP").checked()); }

    // The backscattering edit shows the linear factor or the nonlinear one.
    static void nonlinear(TForm_Models& d) {
        d.copy().settings.fl_bX_linear = !box(d, "Check_Nonlinear").checked();
        d.fill_row(*d.row("EditbbX"));
    }

    // A file chosen for a measured spectrum; the edits show the name kept.
    static void pick(TForm_Models& d, const char* title, const Attr_spec& spec, std::string& name,
                     std::initializer_list<const char*> edits) {
        if (const auto chosen = pick_file(d.services(), d.s_.session.path_exe, title, spec.FName, 255))
            name = *chosen;
        for (const char* edit : edits) d.get<vcl::Edit>(edit).set_text(name);
    }
    static void pick_R(TForm_Models& d) {
        pick(d, "Load irradiance reflectance spectrum", *d.s_.spectra.spec_R, d.copy().R.name, {"EditRFile"});
    }
    static void pick_Ed(TForm_Models& d) {
        pick(d, "Load downwelling irradiance spectrum", *d.s_.spectra.spec_Ed, d.copy().Ed.name,
             {"EditEdFile", "EditE_dFile"});
    }
    static void pick_Y(TForm_Models& d) {
        pick(d, "Load Gelbstoff file", *d.s_.spectra.spec_aY, d.copy().Y.name, {"EditYFile"});
    }
    static void pick_D(TForm_Models& d) {
        pick(d, "Load Detritus file", *d.s_.spectra.spec_aD, d.copy().D.name, {"EditDFile"});
    }
    static void pick_Ls(TForm_Models& d) {
        pick(d, "Load sky radiance spectrum", *d.s_.spectra.spec_Ls, d.copy().Ls.name, {"EditLsFile"});
    }
    static void pick_bL(TForm_Models& d) {
        pick(d, "Load particle scattering file", *d.s_.spectra.spec_bX, d.copy().bL.name, {"EditbLFile"});
    }

};

void TForm_Models::couple(int id) {
    using C = ModelOptionsCouplings;
    switch (id) {
        case integrals: C::integrals(*this); break;
        case fluo: C::fluorescence(*this); break;
        case sigma: C::FWHM_from_sigma(*this); break;
        case FWHM: C::sigma_from_FWHM(*this); break;
        case algorithm: C::algorithm(*this); break;
        case below_water: C::below_water(*this); break;
        case use_Ls: C::use_Ls(*this); break;
        case use_E_d: C::use_E_d(*this); break;
        case wv_dependent: C::wv_dependent(*this); break;
        case fresnel: C::fresnel(*this); break;
        case rho_ds_formula: C::rho_ds_formula(*this); break;
        case Y_exp: C::Y_exp(*this); break;
        case Y_file: C::Y_file(*this); break;
        case lambda_0: C::lambda_0(*this); break;
        case Ed_format: C::Ed_format(*this); break;
        case bb_water: C::bb_water(*this); break;
        case b_file: C::b_file(*this); break;
        case b_aP: C::b_aP(*this); break;
        case nonlinear: C::nonlinear(*this); break;
        case pick_R: C::pick_R(*this); break;
        case pick_Ed: C::pick_Ed(*this); break;
        case pick_Y: C::pick_Y(*this); break;
        case pick_D: C::pick_D(*this); break;
        case pick_Ls: C::pick_Ls(*this); break;
        case pick_bL: C::pick_bL(*this); break;
        default: break;
    }
}

}  // namespace tavo
