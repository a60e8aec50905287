/*
 * Fills the texts of the 50 model parameters and works on their records: it backs up and restores
 * values, withdraws parameters from a fit, and keeps typed values and bottom fractions within
 * their rules. Apart from constants it holds nothing between calls; results go into the State or
 * the record passed in. Whole-table copies reach the records by number through for_each_record,
 * while the fit rules address them by member. Those rules only clear flags, so a caller who needs
 * the earlier selection back runs store_fit_flags before disable_fit_by_spectrum_type and
 * restore_fit_flags after it. set_parameter_names has to run before batch_parameter_name can
 * return its texts.
 */
#include "core/parameters.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "core/number_format.h"
#include "core/typed_number.h"

namespace tavo {

namespace {

// Largest difference from 1 that the sum of the bottom fractions may keep.
constexpr double fraction_sum_tolerance = 1e-12;

// Calls f with a reference to each record in the order of the parameter numbers, so f can change
// the record in place. The pointer from by_number is dereferenced unchecked: it must yield a
// record for each number from 1 to max_parameters.
template <typename F>
void for_each_record(State& s, F&& f) {
    for (int i = 1; i <= max_parameters; ++i) f(*s.params.by_number(i));
}

// Takes pointers because an initializer_list cannot hold references; a list of records would hold
// copies, and the flags would be cleared in those.
void clear_fit(std::initializer_list<Fitparameters*> records) {
    for (Fitparameters* p : records) p->fit = 0;
}

void clear_phytoplankton(ParameterRecords& p) {
    for (Fitparameters& c : p.C) c.fit = 0;
}

void clear_bottom_fractions(ParameterRecords& p) {
    for (Fitparameters& a : p.fA) a.fit = 0;
}

// Constituents and depth, which irradiance above the water cannot see.
void clear_water_terms(ParameterRecords& p) {
    clear_phytoplankton(p);
    // The bottom depth zB is not in this list; both callers, Ed and Ed_old, clear it themselves.
    clear_fit({&p.C_X, &p.C_Mie, &p.C_D, &p.C_Y, &p.S, &p.n, &p.T_W, &p.f, &p.z});
}

// The private parameters of the sky and bottom models.
void clear_private_terms(ParameterRecords& p) {
    clear_fit({&p.alpha_r, &p.beta_r, &p.gamma_r, &p.delta_r, &p.alpha_d, &p.beta_d, &p.gamma_d, &p.delta_d});
}

// Geometry and bottom, which deep water cannot see.
void clear_deep_water_terms(ParameterRecords& p) {
    clear_fit({&p.z, &p.zB, &p.sun, &p.view, &p.dphi});
    clear_bottom_fractions(p);
}

// f is computed from the sun by the f models; a constant f hides the sun instead.
void clear_f_or_sun(State& s) {
    if (s.model_options.Model_f != 0)
        s.params.f.fit = 0;
    else
        s.params.sun.fit = 0;
}


}  // namespace

void set_parameter_names(State& s) {
    // Entry 0 is an empty placeholder so that the index equals the parameter number. The order
    // must follow the p_ constants in core/numbers.h. A list that is too short would still compile
    // and leave null pointers at its end, which must not be assigned to a string.
    static const char* const names[max_parameters + 1] = {
        "",      "C[0]",  "C[1]",    "C[2]",   "C[3]",    "C[4]",    "C[5]",   "C_X",     "C_Mie",
        "C_Y",   "S",     "n",       "T_W",    "Q",       "fluo",    "rho_L",  "rho_dd",  "rho_ds",
        "beta",  "alpha", "f_dd",    "f_ds",   "H_oz",    "WV",      "f",      "z",       "zB",
        "sun",   "view",  "dphi",    "fA[0]",  "fA[1]",   "fA[2]",   "fA[3]",  "fA[4]",   "fA[5]",
        "C_D",   "g_dd",  "g_dsr",   "g_dsa",  "delta_r", "alpha_d", "beta_d", "gamma_d", "delta_d",
        "dummy", "test",  "alpha_r", "beta_r", "gamma_r", "f_nw"};
    for (int i = 1; i <= max_parameters; ++i) s.par.name[static_cast<std::size_t>(i)] = names[i];
    set_parameter_descriptions(s);
}

// Can be called on its own to refill the descriptions, since it does not touch the short names.
void set_parameter_descriptions(State& s) {
    auto& d = s.par.desc;
    // Relies on p_C0..p_C5 and p_fA0..p_fA5 being consecutive numbers: i = 2 fills entries 3 and
    // 32.
    for (int i = 0; i < 6; ++i) {
        d[static_cast<std::size_t>(p_C0 + i)] =
            "Concentration of phytoplankton class #" + std::to_string(i) + " [ug/l]";
        d[static_cast<std::size_t>(p_fA0 + i)] =
            "Areal fraction of bottom surface type " + std::to_string(i);
    }
    d[p_C_X] = "Concentration of suspended particles type I [mg/l]";
    d[p_C_Mie] = "Concentration of suspended particles type II [mg/l]";
    d[p_C_Y] = "Concentration of Gelbstoff [1/m]";
    d[p_S] = "Exponent of Gelbstoff absorption [1/nm]";
    d[p_n] = "Angstr\xC3\xB6m exponent of suspended particles type II";
    // The literal is split because a hex escape takes in as many hex digits as follow it, and C is
    // one: unsplit, the escape would be read as B0C instead of the last byte of the UTF-8 degree
    // sign. The o-umlaut in the Angström texts needs no split, as m is not a hex digit.
    d[p_T_W] =
        "Water temperature [\xC2\xB0"
        "C]";
    d[p_Q] = "Anisotropy factor of upwelling radiation";
    d[p_fluo] = "Quantum yield of chl-a fluorescence";
    d[p_rho_L] = "Reflection factor of downwelling radiance";
    d[p_rho_dd] = "Reflection factor of direct downwelling irradiance";
    d[p_rho_ds] = "Reflection factor of diffuse downwelling irradiance";
    d[p_beta] = "Turbidity coefficient";
    d[p_alpha] = "Angstr\xC3\xB6m exponent of aerosol scattering";
    d[p_f_dd] = "Fraction of direct downwelling irradiance";
    d[p_f_ds] = "Fraction of diffuse downwelling irradiance";
    d[p_H_oz] = "Scale height of ozone [cm]";
    d[p_WV] = "Scale height of precipitable water in the atmosphere [cm]";
    d[p_f] = "Proportionality factor of irradiance reflectance";
    d[p_z] = "Sensor depth [m]";
    d[p_zB] = "Bottom depth [m]";
    d[p_sun] = "Sun zenith angle [deg]";
    d[p_view] = "Viewing angle [deg]";
    d[p_dphi] = "Azimuth difference between sun and viewing direction [deg]";
    d[p_C_D] = "Concentration of detritus [1/m]";
    d[p_g_dd] = "Fraction of sky radiance due to direct solar radiation [1/sr]";
    d[p_g_dsr] = "Fraction of sky radiance due to molecule scattering [1/sr]";
    d[p_g_dsa] = "Fraction of sky radiance due to aerosol scattering [1/sr]";
    // Entries 40..49 are emptied explicitly, so that a refill also removes any text they held
    // before.
    for (int i = p_delta_r; i <= p_gamma_r; ++i) d[static_cast<std::size_t>(i)].clear();
    d[p_f_nw] = "Fraction of non-water area";
}

// Each record has one backup slot per quantity, so a second store overwrites the first and
// store/restore pairs cannot be nested. The slots for fw, actual and fit are separate and can be
// used independently.
void store_fw(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.merkFw = p.fw; });
}
void store_actual(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.merk = p.actual; });
}
void store_fit_flags(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.merkFit = p.fit; });
}
// The backup stays in place, so the same state can be restored repeatedly. Without an earlier
// store_fw this copies whatever merkFw happens to hold.
void restore_fw(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.fw = p.merkFw; });
}
void restore_actual(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.actual = p.merk; });
}
void restore_fit_flags(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.fit = p.merkFit; });
}
// Overwrites fw without touching merkFw, so values saved by store_fw can still be brought back.
void set_fw_to_actual(State& s) {
    for_each_record(s, [](Fitparameters& p) { p.fw = p.actual; });
}

// Flags cleared for one spectrum type stay cleared when the type changes, because no branch sets
// any. A type that is not known skips the switch, but the rule for S at the end still applies.
void disable_fit_by_spectrum_type(State& s) {
    const bool deep = !s.mode.fl_shallow;
    if (known_spectrum_type(s.mode.spec_type)) switch (spectrum_type(s.mode.spec_type)) {
        case SpectrumType::Ed:  // downwelling irradiance
            if (s.mode.fl_above) clear_water_terms(s.params);
            s.params.Q.fit = 0;
            // rho_ds stays in the fit unless this flag is set, whereas Ed_old below always removes
            // it.
            if (s.session.fl_calc_rho_ds) s.params.rho_ds.fit = 0;
            clear_fit({&s.params.zB, &s.params.view, &s.params.dphi});
            clear_bottom_fractions(s.params);
            clear_fit({&s.params.alpha_d, &s.params.beta_d, &s.params.gamma_d, &s.params.delta_d, &s.params.g_dd,
                       &s.params.g_dsr, &s.params.g_dsa, &s.params.alpha_r, &s.params.beta_r, &s.params.gamma_r,
                       &s.params.delta_r, &s.params.fluo});
            break;
        case SpectrumType::Lu:  // upwelling radiance
            // Leaves the switch before anything is cleared, even the deep-water terms; only the
            // rule for S after the switch still acts. Rrs does the same.
            if (s.model_options.fl_wv_Surf_inv) break;
            // Only the four parameters ending in _r are cleared here; alpha_d to delta_d keep
            // their flags, unlike in Rrs, which clears both groups.
            clear_fit({&s.params.rho_L, &s.params.f_nw, &s.params.dummy, &s.params.alpha_r, &s.params.beta_r,
                       &s.params.gamma_r, &s.params.delta_r});
            if (deep) clear_deep_water_terms(s.params);
            break;
        case SpectrumType::Rrs:  // remote sensing reflectance
            if (s.model_options.fl_wv_Surf_inv) break;
            clear_fit({&s.params.f_nw, &s.params.f_dd, &s.params.f_ds, &s.params.H_oz, &s.params.WV, &s.params.rho_L,
                       &s.params.dummy, &s.params.rho_dd, &s.params.rho_ds, &s.params.beta, &s.params.g_dd,
                       &s.params.g_dsr, &s.params.g_dsa, &s.params.alpha});
            clear_private_terms(s.params);
            if (deep) clear_deep_water_terms(s.params);
            break;
        case SpectrumType::R:  // irradiance reflectance
            clear_fit({&s.params.Q, &s.params.rho_L, &s.params.f_dd, &s.params.f_ds, &s.params.H_oz, &s.params.WV,
                       &s.params.dummy, &s.params.rho_dd, &s.params.rho_ds, &s.params.beta, &s.params.g_dd,
                       &s.params.g_dsr, &s.params.g_dsa, &s.params.alpha});
            clear_private_terms(s.params);
            // clear_deep_water_terms does not fit here because it always clears the sun angle. For
            // R the sun stays in the fit when Model_f is not 0, and f is cleared instead.
            if (deep) {
                clear_fit({&s.params.z, &s.params.zB});
                clear_f_or_sun(s);
                clear_fit({&s.params.view, &s.params.dphi});
                clear_bottom_fractions(s.params);
            }
            break;
        case SpectrumType::Rsurf:  // specular reflectance: every parameter can play a part
            break;
        case SpectrumType::a:  // absorption
        case SpectrumType::Kd:  // attenuation
            clear_fit({&s.params.Q, &s.params.rho_dd, &s.params.rho_ds, &s.params.rho_L, &s.params.f_dd, &s.params.f_ds,
                       &s.params.H_oz, &s.params.WV, &s.params.dummy, &s.params.beta, &s.params.alpha, &s.params.z,
                       &s.params.zB, &s.params.view, &s.params.dphi, &s.params.f_nw, &s.params.g_dd, &s.params.g_dsr,
                       &s.params.g_dsa});
            clear_bottom_fractions(s.params);
            clear_private_terms(s.params);
            // Attenuation sees backscattering (through n) and the light path (through
            // the sun angle); absorption sees neither. f is cleared with them.
            if (spectrum_type(s.mode.spec_type) == SpectrumType::a) clear_fit({&s.params.n, &s.params.f, &s.params.sun});
            break;
        // The bottom fractions keep their flags here, unlike in the irradiance, absorption and
        // attenuation branches.
        case SpectrumType::R_bottom:  // bottom reflectance
            clear_phytoplankton(s.params);
            clear_fit({&s.params.C_X,    &s.params.C_Mie, &s.params.C_D,  &s.params.C_Y,   &s.params.S,
                       &s.params.n,      &s.params.T_W,   &s.params.f,    &s.params.Q,     &s.params.rho_dd,
                       &s.params.rho_ds, &s.params.f_dd,  &s.params.f_ds, &s.params.H_oz,  &s.params.WV,
                       &s.params.rho_L,  &s.params.dummy, &s.params.beta, &s.params.alpha, &s.params.g_dd,
                       &s.params.g_dsr,  &s.params.g_dsa, &s.params.z,    &s.params.zB,    &s.params.view,
                       &s.params.dphi});
            clear_private_terms(s.params);
            break;
        case SpectrumType::Ed_old:  // old downwelling irradiance model
            if (s.mode.fl_above) clear_water_terms(s.params);
            clear_fit({&s.params.Q,      &s.params.rho_dd,  &s.params.rho_ds,  &s.params.rho_L, &s.params.dummy,
                       &s.params.beta,   &s.params.zB,      &s.params.sun,     &s.params.view,  &s.params.dphi,
                       &s.params.f_nw,   &s.params.g_dd,    &s.params.g_dsr,   &s.params.g_dsa, &s.params.alpha_r,
                       &s.params.beta_r, &s.params.gamma_r, &s.params.delta_r, &s.params.fluo,  &s.params.test});
            clear_bottom_fractions(s.params);
            break;
        case SpectrumType::test:  // test
            clear_fit(
                {&s.params.Q, &s.params.rho_dd, &s.params.rho_ds, &s.params.rho_L, &s.params.dummy, &s.params.zB});
            // Applies at any water depth here, while R makes this choice only for deep water.
            clear_f_or_sun(s);
            s.params.dphi.fit = 0;
            clear_bottom_fractions(s.params);
            clear_fit({&s.params.g_dd, &s.params.g_dsr, &s.params.g_dsa, &s.params.alpha_r, &s.params.beta_r,
                       &s.params.gamma_r, &s.params.delta_r});
            break;
    }
    // Without the exponential Gelbstoff model there is no slope to fit.
    if (!s.model_options.fl_Y_exp) s.params.S.fit = 0;
}

std::string batch_parameter_name(const State& s, int number) {
    // Has to come before the range check: 40 is itself a valid index and would give delta_r. As a
    // result both 40 and 50 return f_nw.
    if (number == f_nw_batch_position) return s.par.name[max_parameters];
    return number >= 1 && number <= max_parameters ? s.par.name[number] : std::string();
}

// Only the fill fraction changes; the other five keep their values.
void normalise_bottom_fractions(State& s) {
    // 255 means no normalisation; other values outside 0..5 name no bottom type.
    if (s.forward.bottom_fill > 5) return;
    double sum = 0;
    for (const Fitparameters& a : s.params.fA) sum += a.fw;
    // Sums of binary fractions seldom hit 1 exactly: 0.7 + 0.2 + 0.1 gives 0.9999999999999999. The
    // tolerance leaves such a set untouched, so repeated calls do not keep shifting the fill
    // fraction by rounding errors.
    if (std::abs(sum - 1) > fraction_sum_tolerance) {
        Fitparameters& fill = s.params.fA[s.forward.bottom_fill];
        // Gives the fill fraction what the others leave of 1. With fractions 0.2 and 0.3, the rest
        // 0 and bottom_fill 0, the sum is 0.5 and fraction 0 becomes 0.2 - 0.5 + 1 = 0.7.
        fill.fw = fill.fw - sum + 1;
    }
}

// The session flag fl_fw selects the field for both reading and writing, so the other field of the
// record is left alone.
void store_typed_value(const State& s, std::string_view text, Fitparameters& p) {
    double value = s.session.fl_fw ? p.fw : p.actual;
    // A typed number passes through a single-precision field before it is stored.
    const TypedNumber typed = parse_typed_number(text);
    // The detour through single precision shows in the stored value: a typed 0.1 becomes about
    // 0.1000000015.
    if (typed.parsed()) value = static_cast<double>(typed.value);
    // The limits also apply when the text was no number, so such input can still change the
    // record: with a current value of 8 and a max of 5, it stores 5.
    if (p.min > value)
        value = p.min;
    else if (value > p.max)
        value = p.max;
    (s.session.fl_fw ? p.fw : p.actual) = value;
}

}  // namespace tavo
