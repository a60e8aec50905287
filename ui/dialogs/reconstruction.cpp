/*
 * Builds a grid of check boxes for the model parameters and carries their sv flags into a working
 * copy and back. The box table is sorted into layout order and turned into rows whose index is the
 * parameter number, which is also the index into tsv. Construction leaves all flags false;
 * FormCreate fills them from the state, and the state changes only when set_temp_parameters is
 * called.
 */
#include "ui/dialogs/reconstruction.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ui/vcl/rows.h"

namespace tavo {

namespace {

using Row = vcl::DialogRow<ReconstructionCopy>;

// number selects both the caption in the parameter table and the flag in tsv; column and row
// decide place and Tab order.
struct Box {
    int number;
    const char* name;
    int column, row;  // 1-based; column 5 is always hidden
};

// The boxes in the order of the parameter table; alpha_r, beta_r and gamma_r have none.
constexpr Box boxes[] = {
    {p_C0, "Check_CP", 1, 1},        {p_C1, "Check_C1", 1, 2},          {p_C2, "Check_C2", 1, 3},
    {p_C3, "Check_C3", 1, 4},        {p_C4, "Check_C4", 1, 5},          {p_C5, "Check_C5", 1, 6},
    {p_C_X, "Check_CL", 1, 7},       {p_C_Mie, "Check_CMie", 1, 8},     {p_C_Y, "Check_CY", 1, 10},
    {p_S, "Check_S", 2, 1},          {p_n, "Check_n", 2, 2},            {p_T_W, "Check_TW", 2, 3},
    {p_Q, "Check_Q", 2, 4},          {p_fluo, "Check_fluo", 2, 5},      {p_rho_L, "Check_rho_L", 2, 6},
    {p_rho_dd, "Check_rho_dd", 2, 7}, {p_rho_ds, "Check_rho_ds", 2, 8}, {p_beta, "Check_beta", 2, 10},
    {p_alpha, "Check_alpha", 2, 9},  {p_f_dd, "Check_f_dd", 3, 1},      {p_f_ds, "Check_f_ds", 3, 2},
    {p_H_oz, "Check_H_oz", 3, 3},    {p_WV, "Check_WV", 3, 4},          {p_f, "Check_f", 3, 5},
    {p_z, "Check_z", 3, 6},          {p_zB, "Check_zB", 3, 7},          {p_sun, "Check_sun", 3, 8},
    {p_view, "Check_view", 3, 9},    {p_dphi, "Check_dphi", 3, 10},     {p_fA0, "Check_fA0", 4, 2},
    {p_fA1, "Check_fA1", 4, 3},      {p_fA2, "Check_fA2", 4, 4},        {p_fA3, "Check_fA3", 4, 5},
    {p_fA4, "Check_fA4", 4, 6},      {p_fA5, "Check_fA5", 4, 7},        {p_C_D, "Check_CD", 1, 9},
    {p_g_dd, "Check_g_dd", 4, 8},    {p_g_dsr, "Check_g_dsr", 4, 9},    {p_g_dsa, "Check_g_dsa", 4, 10},
    {p_delta_r, "Check_delta_r", 5, 1}, {p_alpha_d, "Check_alpha_d", 5, 2}, {p_beta_d, "Check_beta_d", 5, 3},
    {p_gamma_d, "Check_gamma_d", 5, 4}, {p_delta_d, "Check_delta_d", 5, 5}, {p_dummy, "Check_dummy", 5, 6},
    {p_test, "Check_test", 5, 7},    {p_f_nw, "Check_f_nw", 4, 1},
};

constexpr int hidden_column = 5;
constexpr int client_width = 434, client_height = 266;

// Hands out the address of the flag itself; n must lie in 0..max_parameters, as the index is not
// checked.
vcl::FieldRef tsv(ReconstructionCopy& c, int n) { return &c.tsv[static_cast<std::size_t>(n)]; }

// The boxes in the order of the layout, down each column from the left: the
// order in which they are made and reached with Tab (C_D between C_Mie and
// C_Y, alpha before beta), not that of the parameter table.
std::vector<Box> boxes_in_layout_order() {
    std::vector<Box> order(std::begin(boxes), std::end(boxes));
    // No two boxes share both column and row, so the result is fixed although this sort does not
    // preserve the order of equals.
    std::ranges::sort(order, [](const Box& a, const Box& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    return order;
}

std::vector<Row> rows_of(const State& s) {
    vcl::RowBuilder<ReconstructionCopy> r;
    r.group("GroupBox1", "", "Save relative error", {8, 8, client_width - 16, 214});
    for (const Box& b : boxes_in_layout_order()) {
        // Columns are 82 pixels apart, rows 19: beta in column 2, row 10 starts at x = 12 + 82 =
        // 94, y = 18 + 9 * 19 = 189.
        Row& box = r.check(b.name, "GroupBox1", s.par.name[static_cast<std::size_t>(b.number)],
                           {12 + (b.column - 1) * 82, 18 + (b.row - 1) * 19, 78, 17}, tsv);
        box.index = b.number;
        // Hidden boxes stay in the table, and their flags are loaded and written back like the
        // others.
        if (b.column == hidden_column) box.visible_when = [](const ReconstructionCopy&) { return false; };
    }
    r.ok_cancel({client_width / 2 - 100, 232, 90, 26}, {client_width / 2 + 10, 232, 90, 26});
    return r.take();
}

}  // namespace

TPopup_Reconstruct::TPopup_Reconstruct(const State& s, Services& services)
    : TableDialog("Popup_Reconstruct", "Reconstruction mode settings", client_width, client_height,
                  services, ReconstructionCopy{}, rows_of(s)) {}

void TPopup_Reconstruct::FormCreate(const State& s) { define_temp_parameters(s); }

void TPopup_Reconstruct::define_temp_parameters(const State& s) {
    // An sv other than 1 loads as false and therefore comes back as 0 from set_temp_parameters.
    for (int n = 1; n <= max_parameters; ++n) copy().tsv[static_cast<std::size_t>(n)] = s.params.by_number(n)->sv == 1;
    fill();
}

void TPopup_Reconstruct::set_temp_parameters(State& s) const {
    // Runs over the numbers, not the boxes, so alpha_r, beta_r and gamma_r are written too.
    for (int n = 1; n <= max_parameters; ++n)
        s.params.by_number(n)->sv = copy().tsv[static_cast<std::size_t>(n)] ? 1 : 0;
}

}  // namespace tavo
