/*
 * Builds the controls of three panels of the main window and joins them to the run engine's
 * parameter, batch and result panels. A click or typed text runs a handler that hands the new
 * value to the engine's panel, which applies its rule; show() then copies the panel's state back
 * into the controls through setters that run no handler, so the round trip ends there. The two
 * input frames need FormCreate once the engine and the parameter names exist, because it fills
 * captions or lists and makes the first call of show().
 */
#include "ui/main/frames.h"

#include <string>
#include <tuple>

namespace tavo {

namespace {

// One row of the parameter frame: names of its fit box and value edit, the
// parameter number, the column (0 left, 1 right) and the top.
struct RowLayout {
    const char* box;
    const char* edit;
    int number;
    int column;
    int top;
};

// The constructor, FormCreate and show() of the parameter frame walk this one table, so a new row
// needs no other layout code. Each number must be unique and at most max_parameters, because it
// indexes boxes_ and edits_; a repeated one would replace the earlier row's pointers. The top is
// that of the edit: the C1 row with column 0 and top 56 gets its box at (0, 58) and its edit at
// (88, 56).
constexpr RowLayout parameter_rows[] = {
    {"Cp_fit", "CP_0", p_C0, 0, 32},
    {"C1_fit", "C1_0", p_C1, 0, 56},
    {"C2_fit", "C2_0", p_C2, 0, 80},
    {"C3_fit", "C3_0", p_C3, 0, 104},
    {"C4_fit", "C4_0", p_C4, 0, 128},
    {"C5_fit", "C5_0", p_C5, 0, 152},
    {"fluo_fit", "fluo_0", p_fluo, 0, 176},
    {"CL_fit", "CL_0", p_C_X, 0, 200},
    {"CMie_fit", "CMie_0", p_C_Mie, 0, 224},
    {"CD_fit", "CD_0", p_C_D, 0, 248},
    {"CY_fit", "CY_0", p_C_Y, 0, 272},
    {"S_fit", "S_0", p_S, 0, 296},
    {"n_fit", "n_0", p_n, 0, 320},
    {"TW_fit", "TW_0", p_T_W, 0, 344},
    {"f_fit", "f_0", p_f, 0, 368},
    {"Q_fit", "Q_0", p_Q, 0, 392},
    {"z_fit", "z_0", p_z, 0, 416},
    {"zB_fit", "zB_0", p_zB, 0, 440},
    {"sun_fit", "sun_0", p_sun, 0, 464},
    {"view_fit", "view_0", p_view, 0, 488},
    {"alpha_d_fit", "alpha_d_0", p_alpha_d, 0, 520},
    {"beta_d_fit", "beta_d_0", p_beta_d, 0, 544},
    {"gamma_d_fit", "gamma_d_0", p_gamma_d, 0, 568},
    {"delta_d_fit", "delta_d_0", p_delta_d, 0, 592},
    {"f_nw_fit", "f_nw_0", p_f_nw, 1, 32},
    {"fa0_fit", "fa0_0", p_fA0, 1, 56},
    {"fa1_fit", "fa1_0", p_fA1, 1, 80},
    {"fa2_fit", "fa2_0", p_fA2, 1, 104},
    {"fa3_fit", "fa3_0", p_fA3, 1, 128},
    {"fa4_fit", "fa4_0", p_fA4, 1, 152},
    {"fa5_fit", "fa5_0", p_fA5, 1, 176},
    {"f_dd_fit", "f_dd_0", p_f_dd, 1, 200},
    {"f_ds_fit", "f_ds_0", p_f_ds, 1, 224},
    {"H_oz_fit", "H_oz_0", p_H_oz, 1, 248},
    {"alpha_fit", "alpha_0", p_alpha, 1, 272},
    {"beta_fit", "beta_0", p_beta, 1, 296},
    {"WV_fit", "WV_0", p_WV, 1, 320},
    {"rho_L_fit", "rho_L_0", p_rho_L, 1, 344},
    {"rho_dd_fit", "rho_dd_0", p_rho_dd, 1, 368},
    {"rho_ds_fit", "rho_ds_0", p_rho_ds, 1, 392},
    {"g_dd_fit", "g_dd_0", p_g_dd, 1, 416},
    {"g_dsr_fit", "g_dsr_0", p_g_dsr, 1, 440},
    {"g_dsa_fit", "g_dsa_0", p_g_dsa, 1, 464},
    {"dphi_fit", "dphi_0", p_dphi, 1, 520},
    {"delta_r_fit", "delta_r_0", p_delta_r, 1, 544},
    {"dummy_fit", "dummy_0", p_dummy, 1, 568},
    {"test_fit", "test_0", p_test, 1, 592},
};

// Top of the gray panels over the fit boxes.
constexpr int gray_top = 30;

// The frame's vector owns the control and the caller gets a plain pointer for access. That pointer
// stays good while the vector grows, since only the unique_ptr moves and not the control, and it
// must not be deleted or used after the frame is gone.
template <typename T, typename... Args>
T* make(std::vector<std::unique_ptr<vcl::Control>>& owned, Args&&... args) {
    auto control = std::make_unique<T>(std::forward<Args>(args)...);
    T* p = control.get();
    owned.push_back(std::move(control));
    return p;
}


}  // namespace

// ---- TFrame_p ----

TFrame_p::TFrame_p(vcl::Control* parent, std::string name, vcl::Bounds design, RunEngine& engine)
    : vcl::Panel(parent, std::move(name), design),
      StaticText1(this, "StaticText1", {0, 14, 150, 13}, "Parameter Fit?    Value"),
      StaticText2(this, "StaticText2", {160, 14, 150, 13}, "Parameter Fit?    Value"),
      engine_(engine) {
    StaticText1.bold = true;
    StaticText2.bold = true;
    // Nothing in this constructor reads the engine outside a handler; a call of show() here would
    // need the engine to be constructed already.
    for (const RowLayout& r : parameter_rows) {
        const int x = r.column == 0 ? 0 : 160;
        // The box sits centred on the edit's line.
        auto* box = make<vcl::CheckBox>(owned_, this, r.box, vcl::Bounds{x, r.top + 2, 73, 17}, "");
        auto* edit = make<vcl::Edit>(owned_, this, r.edit, vcl::Bounds{x + 88, r.top, 50, 21});
        box->caption_left = true;
        // Indexed by parameter number, not by table position; a number without a row keeps its
        // nullptr.
        boxes_[static_cast<std::size_t>(r.number)] = box;
        edits_[static_cast<std::size_t>(r.number)] = edit;
        const int number = r.number;
        box->OnClick = [this, number, box] {
            // The main window's handler, when set, replaces the rule below instead of adding to
            // it, so the click is not handed to the panel twice.
            if (number == p_C_X && OnCL_fitClick) {
                OnCL_fitClick();
                return;
            }
            engine_.parameters().fit_box_clicked(number, box->checked());
            // The panel may settle on a state other than the one clicked, and other rows may
            // change with it, so the whole frame is shown again.
            show();
        };
        edit->OnChange = [this, number, edit] {
            engine_.parameters().edit_changed(number, edit->text());
            show();
        };
        // Leaving the edit shows what the run uses.
        edit->OnExit = [this, number] {
            engine_.parameters().edit_left(number);
            show();
            // Comes after show(), so that the edit already holds the panel's text when the refusal
            // is reported.
            engine_.parameters().say_refusal();
        };
    }
    OnEnter = [this] { FrameEnter(); };
    scrolls_vertically = true;
    // The covers lie over the boxes: made after them.
    // They start below the headings, which stay readable.
    PanelGray = make<vcl::Panel>(owned_, this, "PanelGray", vcl::Bounds{59, gray_top, 25, design.height});
    // The right column's cover is the left one moved by the column offset: 160 + 59 = 219. Being
    // 25 wide it ends at 244, short of the edits at 248.
    PanelGray2 = make<vcl::Panel>(owned_, this, "PanelGray2", vcl::Bounds{219, gray_top, 25, design.height});
    // The two private covers keep these fixed bounds; show() only switches their visibility.
    PanelGrayPriv1 = make<vcl::Panel>(owned_, this, "PanelGrayPriv1", vcl::Bounds{219, 496, 25, 89});
    PanelGrayPriv2 = make<vcl::Panel>(owned_, this, "PanelGrayPriv2", vcl::Bounds{59, 488, 25, 99});
}

// Does what the box's own click does when no main window handler is set. That handler has to call
// this method and not the box's OnClick, which would lead back into the handler without end.
void TFrame_p::CL_fitClick() {
    engine_.parameters().fit_box_clicked(p_C_X, boxes_[p_C_X]->checked());
    show();
}

// Captions and hints are set here and not in show(), so parameter names that change later need
// another call.
void TFrame_p::FormCreate(const State& s) {
    for (const RowLayout& r : parameter_rows) {
        vcl::CheckBox* box = boxes_[static_cast<std::size_t>(r.number)];
        box->set_caption(s.par.name[static_cast<std::size_t>(r.number)]);
        // The private rows show no hint.
        if (!ParameterPanel::private_row(r.number)) box->hint = s.par.desc[static_cast<std::size_t>(r.number)];
    }
    show();
}

// Brings every row in line with the panel and can be called at any time after the engine exists.
// The silent setters matter: a plain change of text or tick would run the handlers, which call
// show() themselves.
void TFrame_p::show() {
    const ParameterPanel& panel = engine_.parameters();
    set_width(320);
    set_content_height(panel.height());
    // The content keeps its full height while the frame is cut to the limit. With a panel height
    // of 600 and a limit of 400 the frame is 400 high and the rest is scrolled to; the initial
    // limit, the largest int, cuts nothing.
    set_height(std::min(panel.height(), height_limit_));
    for (const RowLayout& r : parameter_rows) {
        const ParameterRow& row = panel.row(r.number);
        vcl::CheckBox* box = boxes_[static_cast<std::size_t>(r.number)];
        vcl::Edit* edit = edits_[static_cast<std::size_t>(r.number)];
        // An edit that already holds the panel's text is left alone, as this also runs on each
        // change while the user is typing.
        if (edit->text() != row.text) edit->set_text_silently(row.text);
        // Passed on even when the text is unchanged, since the refusal can come or go by itself.
        edit->set_refusal(row.refusal);
        box->set_checked_silently(row.fit_box);
        box->set_enabled(row.enabled);
        edit->set_enabled(row.enabled);
        // The private rows are never shown.
        const bool shown = !ParameterPanel::private_row(r.number);
        box->set_visible(shown);
        edit->set_visible(shown);
    }
    for (vcl::Panel* gray : {PanelGray, PanelGray2}) {
        // Relies on the content height set above. For a content of 600 the cover is 570 high and
        // ends level with the content, even where that is scrolled out of view.
        gray->set_height(content_height() - gray_top);
        gray->set_visible(panel.gray_panels());
    }
    PanelGrayPriv1->set_visible(panel.gray_private_panels());
    PanelGrayPriv2->set_visible(panel.gray_private_panels());
}

// Takes effect at once through show(), so the engine must already be constructed.
void TFrame_p::set_height_limit(int limit) {
    height_limit_ = limit;
    show();
}

void TFrame_p::FrameEnter() { engine_.parameters().FrameEnter(); }

// ---- TFrameBatch ----

TFrameBatch::TFrameBatch(vcl::Control* parent, std::string name, vcl::Bounds design, RunEngine& engine)
    : vcl::Panel(parent, std::move(name), design), engine_(engine) {
    struct Head {
        const char* name;
        const char* caption;
        int left;
    };
    for (const Head& h : {Head{"LabelPar", "Parameter", 120}, Head{"LabelFrom", "from", 199},
                          Head{"LabelTo", "to", 263}, Head{"LabelSteps", "steps", 327},
                          Head{"LabelLog", "log", 368}}) {
        auto* label = make<vcl::Label>(owned_, this, h.name, vcl::Bounds{h.left, 24, 60, 13}, h.caption);
        label->bold = true;
    }
    // Loops count from 1 as in BatchPanel, and entry 0 of the control arrays stays null. The rows
    // lie at tops 44, 68 and 92.
    for (int k = 1; k <= 3; ++k) {
        const int top = 20 + 24 * k;
        const std::string n = std::to_string(k);
        // "none" takes item 0, which lets FormCreate put each parameter at the item equal to its
        // number.
        ComboPar[k] = make<vcl::ComboBox>(owned_, this, "ComboPar" + n, vcl::Bounds{120, top, 73, 21},
                                          std::vector<std::string>{"none"});
        Start[k] = make<vcl::Edit>(owned_, this, "Start" + n, vcl::Bounds{199, top, 57, 21});
        End[k] = make<vcl::Edit>(owned_, this, "End" + n, vcl::Bounds{263, top, 57, 21});
        // Wide enough for a count of five digits; the log column sits at the frame's right edge.
        Steps[k] = make<vcl::Edit>(owned_, this, "Steps" + n, vcl::Bounds{327, top, 40, 21});
        Log[k] = make<vcl::CheckBox>(owned_, this, "Log" + n, vcl::Bounds{372, top + 2, 17, 17}, "");
        vcl::ComboBox* combo = ComboPar[k];
        vcl::CheckBox* log = Log[k];
        // The item index goes to the panel as it is: 0 for "none", otherwise the parameter number.
        combo->OnChange = [this, k, combo] {
            engine_.batch().combo_changed(k, combo->item_index());
            show();
        };
        // Pairs each edit with the BatchPanel method that takes its text, so one body serves the
        // three. The handlers copy the pointer and the method, because the loop variables are gone
        // by the time they run.
        for (auto [edit, rule] : {std::pair{Start[k], &BatchPanel::start_changed},
                                  std::pair{End[k], &BatchPanel::end_changed},
                                  std::pair{Steps[k], &BatchPanel::steps_changed}})
        {
            edit->OnChange = [this, k, edit, rule] {
                (engine_.batch().*rule)(k, edit->text());
                show();
            };
            // Leaving the edit shows what the run uses.
            edit->OnExit = [this, k] {
                engine_.batch().edits_left(k);
                show();
                engine_.batch().say_refusals();
            };
        }
        log->OnClick = [this, k, log] {
            engine_.batch().log_clicked(k, log->checked());
            show();
        };
    }
    CheckInvert = make<vcl::CheckBox>(owned_, this, "CheckInvert", vcl::Bounds{8, 48, 105, 17}, "invert spectra");
    CheckBatch = make<vcl::CheckBox>(owned_, this, "CheckBatch", vcl::Bounds{8, 72, 105, 17}, "batch mode");
    CheckReadFile = make<vcl::CheckBox>(owned_, this, "CheckReadFile", vcl::Bounds{8, 96, 105, 17}, "read from file");
    // The handler is taken by reference because the main window can assign it only after this
    // constructor has run; a copy would stay empty. It refers to a member of this frame, which
    // also owns the box. Once set, it runs in place of the frame's rule and has to do that work
    // itself.
    auto run_box = [this](vcl::CheckBox* box, std::function<void()>& main_window_handler,
                          void (BatchPanel::*rule)(bool)) {
        box->OnClick = [this, box, &main_window_handler, rule] {
            if (main_window_handler) {
                main_window_handler();
                return;
            }
            (engine_.batch().*rule)(box->checked());
            show();
        };
    };
    run_box(CheckInvert, OnCheckInvertClick, &BatchPanel::CheckInvertClick);
    run_box(CheckBatch, OnCheckBatchClick, &BatchPanel::CheckBatchClick);
    run_box(CheckReadFile, OnCheckReadFileClick, &BatchPanel::CheckReadFileClick);
    // The cover lies over the batch parameters: made after them.
    PanelGray = make<vcl::Panel>(owned_, this, "PanelGray", vcl::Bounds{120, 3, 265, 116});
}

void TFrameBatch::FormCreate(const State& s) {
    // "none", then the short names of the 50 parameters in number order.
    for (int k = 1; k <= 3; ++k)
        for (int number = 1; number <= max_parameters; ++number)
            ComboPar[k]->set_item(number, s.par.name[static_cast<std::size_t>(number)]);
    // Follows the filling of the lists, since the loop's selected item has to exist before it can
    // be selected.
    show();
}

// Shows all three loops whichever control was changed, as a choice in one control may alter others
// in the panel.
void TFrameBatch::show() {
    const BatchPanel& panel = engine_.batch();
    set_height(130);
    for (int k = 1; k <= 3; ++k) {
        const BatchLoopView& loop = panel.loop(k);
        ComboPar[k]->set_item_index(loop.item);
        // Holds pointers to the loop's strings, which avoids copying them; they are used only
        // while loop is in scope.
        for (auto [edit, text, refusal] : {std::tuple{Start[k], &loop.start, &loop.start_refusal},
                                           std::tuple{End[k], &loop.end, &loop.end_refusal},
                                           std::tuple{Steps[k], &loop.steps, &loop.steps_refusal}}) {
            if (edit->text() != *text) edit->set_text_silently(*text);
            edit->set_refusal(*refusal);
        }
        Log[k]->set_checked_silently(loop.log);
    }
    // The panel decides about the visibility of the run boxes as well as their ticks.
    for (auto [box, state] : {std::pair{CheckInvert, &panel.invert_box()},
                              std::pair{CheckBatch, &panel.batch_box()},
                              std::pair{CheckReadFile, &panel.read_file_box()}}) {
        box->set_checked_silently(state->checked);
        box->set_visible(state->visible);
    }
    // The cover reaches from 120 to 385 across and from 3 to 119 down, over the headings and the
    // three loop rows. The run boxes end at 113 and stay uncovered.
    PanelGray->set_visible(panel.gray_panel());
}

// ---- TFrame_Res ----

TFrame_Res::TFrame_Res(vcl::Control* parent, std::string name, vcl::Bounds design, RunEngine& engine)
    : vcl::Panel(parent, std::move(name), design),
      Text_Iter(this, "Text_Iter", {8, 8, 60, 13}, "Iterations"),
      Text_Res(this, "Text_Res", {8, 32, 60, 13}, "Residuum"),
      Iterations(this, "Iterations", {80, 4, 70, 21}),
      Residuum(this, "Residuum", {80, 28, 70, 21}),
      engine_(engine) {
    // Read-only: the result is shown in the edit's normal colours, which a
    // disabled edit would grey out.
    for (vcl::Edit* e : {&Iterations, &Residuum}) {
        e->read_only = true;
        // The Tab key passes over the two results, as there is nothing to type in them.
        e->tab_stop = false;
    }
}

// Sets only the texts; whether the frame is visible is left to the caller. No comparison with the
// old text is needed, because the user cannot be typing in a read-only edit.
void TFrame_Res::show() {
    const ResultPanel& panel = engine_.result();
    Iterations.set_text_silently(panel.iterations());
    Residuum.set_text_silently(panel.residuum());
}

}  // namespace tavo
