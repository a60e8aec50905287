#include "run/activation.h"

namespace tavo {

namespace {

// The options the table depends on, under the short names of its entries.
struct Options {
    bool A, SH, CL, Y, FS, RD, FV, FL, ME, MF, IMG, AW, P, WX;
};

Options options_of(const State& s) {
    Options o{};
    o.A = s.mode.fl_above;
    o.SH = s.mode.fl_shallow;
    o.CL = s.model_options.fl_CLisCP;
    o.Y = s.model_options.fl_Y_exp;
    o.FS = s.session.fl_fresnel_sun;
    o.RD = s.session.fl_calc_rho_ds;
    o.FV = s.mode.fl_fresnel_view;
    o.FL = s.model_options.fl_fluo;
    o.ME = s.model_options.Model_Ed == 1;
    o.MF = s.model_options.Model_f == 0;
    o.IMG = s.run.flag_2D_window;
    o.AW = s.model_options.fl_aW;
    o.P = s.run.fl_private;
    // Surface reflections depend on wavelength in the mode that is running.
    o.WX = s.batch.fl_invert ? s.model_options.fl_wv_Surf_inv : s.forward.fl_wv_Surf;
    return o;
}

// One row of the table: the entry of each of the ten types.
struct Row {
    bool t[10];
};

// Entries in the order of the types: Ed, Lu, Rrs, R, R_surf, a, Kd,
// R_bottom, Ed (old), Test.

// The rows of the reflections at the surface and of the atmosphere.
Row surface_row_of(const Options& o, int number) {
    const bool A = o.A, FS = o.FS, RD = o.RD, FV = o.FV, FL = o.FL, ME = o.ME, WX = o.WX;
    switch (number) {
        case p_rho_L: return {{0, A && !FV, A && !FV, A && !FV, !FV, 0, 0, 0, !A, 1}};
        case p_rho_dd: return {{!A && !FS, !A && !FS, (A && !FS) || FL, !A && !FS, 0, 0, 0, 0, 0, 1}};
        case p_rho_ds: return {{!A && !RD, !A && !RD, (A && !RD) || FL, !A && !RD, 0, 0, 0, 0, 0, 1}};
        case p_beta: case p_alpha: case p_H_oz: case p_WV:
            return {{1, 1, A || FL, 0, 1, 0, 0, 0, 0, 1}};
        case p_f_dd: case p_f_ds: return {{ME, ME, (A && ME) || FL, 0, 1, 0, 0, 0, 0, 1}};
        case p_g_dd: case p_g_dsr: case p_g_dsa:
            return {{0, A && WX, A && WX, 0, 1, 0, 0, 0, 1, 1}};
        case p_f_nw: return {{0, A, A, A, 1, 0, 0, 0, 1, 1}};
        default: return {{}};
    }
}

// The rows of the water, its constituents, the bottom and the geometry; the others are surface_row_of's.
Row row_of(const Options& o, int number) {
    const bool A = o.A, SH = o.SH, CL = o.CL, Y = o.Y, FV = o.FV, FL = o.FL, MF = o.MF, IMG = o.IMG, AW = o.AW,
               P = o.P;
    switch (number) {
        case p_C0: case p_C1: case p_C2: case p_C3: case p_C4: case p_C5:
            return {{!A, 1, 1, 1, 0, 1, 1, 0, 0, 1}};
        case p_C_X: return {{!CL && !A, !CL, !CL, !CL, 0, CL, !CL, 0, 0, 1}};
        case p_C_Mie: return {{!A, 1, 1, 1, 0, 0, 1, 0, 0, 1}};
        case p_C_Y: return {{!A, 1, 1, 1, 0, 1, 1, 0, 0, 1}};
        case p_S: return {{!A && Y, Y, Y, Y, 0, Y, Y, 0, Y, 1}};
        case p_n: return {{!A, 1, 1, 1, 0, 0, 1, 0, 0, 1}};
        case p_T_W: return {{!A, !IMG, !IMG, !IMG, 0, AW, 1, 0, 0, 1}};
        case p_Q: return {{0, 1, 1, 1, 0, 0, 0, 0, 0, 1}};
        case p_fluo: return {{0, FL, FL, FL, 0, 0, 0, 0, 0, 1}};
        case p_f: return {{MF && !A, MF, MF, MF, 0, 0, 0, 0, 0, MF}};
        case p_z: return {{!A, !A, !A, 1, 0, 0, 0, 0, 0, 1}};
        case p_zB: return {{!A && SH, SH, SH, SH, 0, 0, 0, 0, 0, 1}};
        case p_sun: return {{1, 1, 1, 1, 1, 0, 1, 0, 0, 1}};
        case p_view: return {{!A && FV, !IMG, !IMG, !IMG, A && FV, 0, 0, 0, A && FV, 1}};
        case p_dphi: return {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
        case p_fA0: case p_fA1: case p_fA2: case p_fA3: case p_fA4: case p_fA5:
            return {{!A && SH, SH, SH, SH, 0, 0, 0, 1, SH, 1}};
        case p_C_D: return {{!A, 1, 1, 1, 0, 1, 1, 0, 0, 1}};
        case p_delta_r: case p_alpha_d: case p_beta_d: case p_gamma_d: case p_delta_d:
            return {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}};
        case p_dummy: return {{P, P, P, 0, 0, 0, 0, 0, P, 1}};
        case p_test: return {{!A, 1, 1, 1, 0, 0, 0, 0, 1, 1}};
        case p_alpha_r: case p_beta_r: case p_gamma_r: return {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
        default: return surface_row_of(o, number);
    }
}

}  // namespace

bool parameter_active(const State& s, int type, int number) {
    if (type < 0 || type > 9 || number < 1 || number > max_parameters) return false;
    return row_of(options_of(s), number).t[type];
}

void activate_parameters(State& s, int type) {
    const Options o = options_of(s);
    for (int number = 1; number <= max_parameters; ++number)
        s.params.by_number(number)->active = type >= 0 && type <= 9 && row_of(o, number).t[type];
}

}  // namespace tavo
