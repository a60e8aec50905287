#include "core/state.h"

#include <limits>
#include <stdexcept>

#include "platform/paths.h"

namespace tavo {

void cube_single::assign_zero(int32_t new_samples, int32_t new_lines, int32_t new_layers) {
    if (new_samples < 0 || new_lines < 0 || new_layers < 0)
        throw std::length_error("negative cube dimension");
    const auto limit = std::numeric_limits<std::size_t>::max() / sizeof(float);
    std::size_t count = static_cast<std::size_t>(new_samples);
    for (const int32_t d : {new_lines, new_layers}) {
        if (d != 0 && count > limit / static_cast<std::size_t>(d))
            throw std::length_error("cube too large");
        count *= static_cast<std::size_t>(d);
    }
    values.assign(count, 0.0f);
    samples = new_samples;
    lines = new_lines;
    layers = new_layers;
}

namespace {

// Every named spectrum record, for creation and destruction in one place.
template <typename F>
void for_each_named_spectrum(NamedSpectra& n, F&& f) {
    for (SpecPtr* p : {&n.spec_lambda, &n.spec_FWHM, &n.spec_offset, &n.spec_scale, &n.spec_noise,
                       &n.spec_E0, &n.spec_a_O2, &n.spec_a_O3, &n.spec_a_wv, &n.spec_aW,
                       &n.spec_daW_dT, &n.spec_aD, &n.spec_aY, &n.spec_bX, &n.spec_R_nw,
                       &n.spec_meas, &n.spec_R, &n.spec_Ed, &n.spec_Ls, &n.spec_Kd,
                       &n.spec_weight, &n.spec_image, &n.spec_x_read, &n.spec_bbW, &n.spec_b_Mie,
                       &n.spec_bb_Mie, &n.spec_T_O2, &n.spec_T_O3, &n.spec_T_wv, &n.spec_tau_a,
                       &n.spec_T_r, &n.spec_T_as, &n.spec_T_aa, &n.spec_Ed0, &n.spec_Edd,
                       &n.spec_Eds, &n.spec_Edsr, &n.spec_Edsa, &n.spec_r_d, &n.spec_Lu,
                       &n.spec_Lr, &n.spec_Lf, &n.spec_Kdd, &n.spec_Kds, &n.spec_KuW_E,
                       &n.spec_KuB_E, &n.spec_KuW_L, &n.spec_KuB_L, &n.spec_z_pEd, &n.spec_Rrs,
                       &n.spec_R_surf, &n.spec_Rrs_fluo, &n.spec_f, &n.spec_f_rs,
                       &n.spec_R_bottom, &n.spec_a, &n.spec_b, &n.spec_bb, &n.spec_a_calc,
                       &n.spec_aPh_calc, &n.spec_bb_calc, &n.spec_b_calc, &n.spec_omega_b,
                       &n.spec_Stest, &n.spec_tM, &n.spec_T_old, &n.spec_tA, &n.spec_tR,
                       &n.spec_tC, &n.spec_u_c, &n.spec_u_t, &n.spec_u_p, &n.spec_u_n,
                       &n.aph_A_spec, &n.aph_B_spec, &n.spec_CMF_L, &n.spec_CMF_M,
                       &n.spec_CMF_S})
        f(*p);
    for (SpecPtr& p : n.spec_aP) f(p);
    for (SpecPtr& p : n.spec_albedo) f(p);
}

}  // namespace

Fitparameters* ParameterRecords::by_number(int number) {
    if (number >= p_C0 && number <= p_C5) return &C[number - p_C0];
    if (number >= p_fA0 && number <= p_fA5) return &fA[number - p_fA0];
    switch (number) {
        case p_C_X: return &C_X;
        case p_C_Mie: return &C_Mie;
        case p_C_Y: return &C_Y;
        case p_S: return &S;
        case p_n: return &n;
        case p_T_W: return &T_W;
        case p_Q: return &Q;
        case p_fluo: return &fluo;
        case p_rho_L: return &rho_L;
        case p_rho_dd: return &rho_dd;
        case p_rho_ds: return &rho_ds;
        case p_beta: return &beta;
        case p_alpha: return &alpha;
        case p_f_dd: return &f_dd;
        case p_f_ds: return &f_ds;
        case p_H_oz: return &H_oz;
        case p_WV: return &WV;
        case p_f: return &f;
        case p_z: return &z;
        case p_zB: return &zB;
        case p_sun: return &sun;
        case p_view: return &view;
        case p_dphi: return &dphi;
        case p_C_D: return &C_D;
        case p_g_dd: return &g_dd;
        case p_g_dsr: return &g_dsr;
        case p_g_dsa: return &g_dsa;
        case p_delta_r: return &delta_r;
        case p_alpha_d: return &alpha_d;
        case p_beta_d: return &beta_d;
        case p_gamma_d: return &gamma_d;
        case p_delta_d: return &delta_d;
        case p_dummy: return &dummy;
        case p_test: return &test;
        case p_alpha_r: return &alpha_r;
        case p_beta_r: return &beta_r;
        case p_gamma_r: return &gamma_r;
        case p_f_nw: return &f_nw;
        default: return nullptr;
    }
}

const Fitparameters* ParameterRecords::by_number(int number) const {
    return const_cast<ParameterRecords*>(this)->by_number(number);
}

State::State() { allocate_spectra(); }

State::~State() { dispose_spectra(); }

void State::allocate_spectra() {
    for_each_named_spectrum(*this, [](SpecPtr& p) { p = std::make_unique<Attr_spec>(); });
    for (int i = 1; i <= max_curves; ++i) curves[i] = std::make_unique<Attr_spec>();
    CalVal_points = std::make_unique<CalVal_data>();
    CalVal_table = std::make_unique<CalVal_data>();
}

void State::dispose_spectra() {
    for_each_named_spectrum(*this, [](SpecPtr& p) { p.reset(); });
    for (SpecPtr& p : curves) p.reset();
    CalVal_points.reset();
    CalVal_table.reset();
    cube_prv.clear();
    fit_cube.clear();
    HSI_mask.clear();
    prv_R.clear();
    prv_G.clear();
    prv_B.clear();
}

void clear_spectrum_captions(State& s) {
    for (Attr_spec* p :
         {s.spec_bbW.get(),     s.spec_bX.get(),       s.spec_b_Mie.get(),   s.spec_bb_Mie.get(),
          s.spec_aY.get(),      s.spec_T_O2.get(),     s.spec_T_O3.get(),    s.spec_T_wv.get(),
          s.spec_tau_a.get(),   s.spec_T_r.get(),      s.spec_T_as.get(),    s.spec_T_aa.get(),
          s.spec_Ed0.get(),     s.spec_Ed.get(),       s.spec_Edd.get(),     s.spec_Eds.get(),
          s.spec_Edsr.get(),    s.spec_Edsa.get(),     s.spec_r_d.get(),     s.spec_Lu.get(),
          s.spec_Lr.get(),      s.spec_Ls.get(),       s.spec_Lf.get(),      s.spec_Kdd.get(),
          s.spec_Kds.get(),     s.spec_KuW_E.get(),    s.spec_KuB_E.get(),   s.spec_KuW_L.get(),
          s.spec_KuB_L.get(),   s.spec_z_pEd.get(),    s.spec_R.get(),       s.spec_Rrs.get(),
          s.spec_R_surf.get(),  s.spec_Rrs_fluo.get(), s.spec_f.get(),       s.spec_f_rs.get(),
          s.spec_R_bottom.get(), s.spec_a.get(),       s.spec_b.get(),       s.spec_bb.get(),
          s.spec_a_calc.get(),  s.spec_aPh_calc.get(), s.spec_b_calc.get(),  s.spec_bb_calc.get(),
          s.spec_omega_b.get()}) {
        p->ParText.clear();
        p->sim = false;
    }
    // A measured attenuation spectrum keeps its caption; a computed one loses it.
    if (s.spec_Kd->sim) s.spec_Kd->ParText.clear();
    s.spec_Kd->sim = false;
}

void set_spectrum_captions(State& s) {
    const bool below = !s.fl_above;
    switch (s.spec_type) {
        case type_Ed:
            for (Attr_spec* p : {s.spec_a_calc.get(), s.spec_bb_calc.get(), s.spec_Kdd.get(),
                                 s.spec_Kds.get()})
                p->sim = below && !s.fl_use_Ed;
            for (Attr_spec* p : {s.spec_r_d.get(), s.spec_Edd.get(), s.spec_Edsr.get(),
                                 s.spec_Edsa.get(), s.spec_Eds.get()})
                p->sim = !s.fl_use_Ed;
            break;
        case type_Lu:
            s.spec_a_calc->sim = below && !s.fl_use_Ed;
            s.spec_bb_calc->sim = true;
            s.spec_Kd->sim = s.fl_fluo;
            for (Attr_spec* p : {s.spec_Kdd.get(), s.spec_Kds.get(), s.spec_r_d.get(),
                                 s.spec_Edd.get(), s.spec_Edsr.get(), s.spec_Edsa.get(),
                                 s.spec_Eds.get()})
                p->sim = s.fl_use_Ed;
            for (Attr_spec* p : {s.spec_KuW_L.get(), s.spec_Ed0.get(), s.spec_Rrs_fluo.get(),
                                 s.spec_Lf.get()})
                p->sim = s.fl_fluo;
            s.spec_Lr->sim = s.fl_above;
            s.spec_omega_b->sim = true;
            break;
        case type_Rrs:
        case type_R:
            s.spec_b->sim = false;
            for (Attr_spec* p : {s.spec_KuW_L.get(), s.spec_Ed0.get(), s.spec_Rrs_fluo.get(),
                                 s.spec_Lf.get()})
                p->sim = s.fl_fluo;
            break;
        default:
            if (s.spec_type <= type_test) s.spec_b->sim = false;
            break;
    }

    const std::string absorption_caption = (!s.fl_aW && s.spec_type == type_a)
                                               ? "Absorption of water constituents (m^-1)"
                                               : "Absorption coefficient (m^-1)";
    const std::string bottom_caption = s.fl_bottom_BRDF ? "Bottom remote sensing reflectance (1/sr)"
                                                        : "Bottom albedo";
    const std::pair<Attr_spec*, std::string> captions[] = {
        {s.spec_T_r.get(), "Transmittance of the atmosphere after Rayleigh scattering"},
        {s.spec_tau_a.get(), "Aerosol optical thickness"},
        {s.spec_T_as.get(), "Transmittance of the atmosphere after aerosol scattering"},
        {s.spec_T_aa.get(), "Transmittance of the atmosphere after aerosol absorption"},
        {s.spec_T_O2.get(), "Transmittance of the atmosphere after oxygen absorption"},
        {s.spec_T_O3.get(), "Transmittance of the atmosphere after ozone absorption"},
        {s.spec_T_wv.get(), "Transmittance of the atmosphere after water vapor absorption"},
        {s.spec_Edd.get(), "Downwelling direct irradiance (mW m^-2 nm^-1)"},
        {s.spec_Edsr.get(), "Downwelling irradiance due to Rayleigh scattering (mW m^-2 nm^-1)"},
        {s.spec_Edsa.get(), "Downwelling irradiance due to aerosol scattering (mW m^-2 nm^-1)"},
        {s.spec_Eds.get(), "Downwelling diffuse irradiance (mW m^-2 nm^-1)"},
        {s.spec_r_d.get(), "Ratio of direct to diffuse downwelling irradiance"},
        {s.spec_a_calc.get(), "Absorption of water + constituents (1/m)"},
        {s.spec_bb_calc.get(), "Backscattering of water + constituents (1/m)"},
        {s.spec_a.get(), absorption_caption},
        {s.spec_bb.get(), "Backscattering coefficient (m^-1)"},
        {s.spec_b.get(), "Scattering coefficient (m^-1)"},
        {s.spec_omega_b.get(), "omega_b"},
        {s.spec_f.get(), "f factor"},
        {s.spec_Ed0.get(), "Downwelling irradiance just beneath water surface (mW m^-2 nm^-1)"},
        {s.spec_Lf.get(), "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)"},
        {s.spec_Rrs_fluo.get(), "Chl-a fluorescence component of remote sensing reflectance (1/sr)"},
        {s.spec_R.get(), "Irradiance reflectance"},
        {s.spec_Rrs.get(), "Remote sensing reflectance (sr^-1)"},
        {s.spec_Lu.get(), "Upwelling radiance (mW m^-2 nm^-1 sr^-1)"},
        {s.spec_Ls.get(), "Sky radiance (mW m^-2 nm^-1 sr^-1)"},
        {s.spec_Lr.get(), "Radiance reflected at the water surface (mW m^-2 nm^-1 sr^-1)"},
        {s.spec_R_surf.get(), "Surface reflectance (1/sr)"},
        {s.spec_R_bottom.get(), bottom_caption},
        {s.spec_Kd.get(), "Diffuse attenuation coefficient (1/m)"},
        {s.spec_Kdd.get(), "Attenuation coefficient of direct irradiance (1/m)"},
        {s.spec_Kds.get(), "Attenuation coefficient of diffuse irradiance (1/m)"},
        {s.spec_KuW_E.get(), "Diffuse attenuation of upwelling irradiance backscattered in water (1/m)"},
        {s.spec_KuB_E.get(), "Diffuse attenuation of upwelling irradiance reflected from the bottom (1/m)"},
        {s.spec_KuW_L.get(), "Attenuation of upwelling radiance backscattered in water (1/m)"},
        {s.spec_KuB_L.get(), "Attenuation of upwelling radiance reflected from the bottom (1/m)"},
        {s.spec_z_pEd.get(), "Penetration depth (m)"},
    };
    for (const auto& [spec, caption] : captions)
        if (spec->sim) spec->ParText = caption;
}

void set_plot_title_by_type(State& s) {
    if (s.flag_2D_window) {
        s.plot_title = legend_file_name(s, s.spec_image->FName);
        return;
    }
    const Attr_spec* measured = spectrum_of_type(s, s.spec_type);
    if (measured == nullptr) return;  // no spectrum type: the title stays as it is
    s.plot_title = legend_file_name(s, measured->FName);
}

Attr_spec* spectrum_of_type(State& s, int t) {
    // Indexed by spectrum type.
    static constexpr std::array<SpecPtr NamedSpectra::*, type_test + 1> by_type{
        &NamedSpectra::spec_Ed,        // type_Ed
        &NamedSpectra::spec_Lu,        // type_Lu
        &NamedSpectra::spec_Rrs,       // type_Rrs
        &NamedSpectra::spec_R,         // type_R
        &NamedSpectra::spec_R_surf,    // type_Rsurf
        &NamedSpectra::spec_a,         // type_a
        &NamedSpectra::spec_Kd,        // type_Kd
        &NamedSpectra::spec_R_bottom,  // type_R_bottom
        &NamedSpectra::spec_Ed,        // type_Ed_old
        &NamedSpectra::spec_Stest,     // type_test
    };
    if (t < 0 || t > type_test) return nullptr;
    return (s.*by_type[static_cast<std::size_t>(t)]).get();
}

std::string legend_file_name(const State& s, const std::string& name) {
    if (!s.fl_ShowFilename) return {};
    if (s.fl_path) return name;
    return file_name_part(name);
}

}  // namespace tavo
