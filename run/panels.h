#pragma once
// What the window's three frames show, kept once, with the frames' rules as
// methods: the parameter panel (one row per parameter: the edit's text, the
// fit box, enabled), the batch panel (the three loops and the run boxes) and
// the result panel (iterations and residual of the last fit). The rules work
// on the State: a panel changes the model as the frame's handlers do. The
// window's frames are views: user input goes to a panel, the view then shows
// the panel again; a command-line run uses the same panels without a screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/services.h"

namespace tavo {

// One row of the parameter frame.
struct ParameterRow {
    std::string text;      // the value edit's text
    bool fit_box = false;  // the fit box is ticked
    bool enabled = false;  // edit and fit box take input
    std::string refusal;   // why the text is not taken; empty when it is
};

class ParameterPanel {
  public:
    // Messages (a refused text, when the user leaves its edit) go to services.
    ParameterPanel(State& s, Services& services) : s_(s), services_(services) {}

    // Every parameter has a row except alpha_r, beta_r and gamma_r.
    static bool has_row(int number);
    // The rows dphi, delta_r, alpha_d .. delta_d, dummy and test are never shown.
    static bool private_row(int number);
    // Row of parameter number 1..50.
    const ParameterRow& row(int number) const;
    // Height of the frame (512, or 618 with fl_private).
    int height() const { return height_; }
    // The gray panels cover the fit boxes (forward mode); the private ones
    // only in the taller frame.
    bool gray_panels() const { return gray_; }
    bool gray_private_panels() const { return gray_private_; }

    // The full refresh: height and gray panels, the values of the mode, and
    // the rows enabled by the active flags.
    void updte();
    // The forward values in the edits (4 digits), and the reflection factors
    // that follow from the angles (forward and actual values).
    void update_fw();
    // The start or fitted values (4 digits, some 3 or 5), the fit boxes from
    // the fit flags (a box that changes runs its click rule).
    void update_actual();
    // Each row enabled exactly when its record is active.
    void Parameter_enable();

    // A user's text in the value edit of number: stored by the edit rule,
    // with the side effects of S, alpha, beta, sun and view.
    void edit_changed(int number, const std::string& text);
    // The user leaves the value edit of number: it shows the stored value
    // again (the bound of a clamped text, the value a refused one left); a
    // refusal waits for say_refusal, which the view calls once it shows that
    // value, so that the message never stands beside the refused text.
    void edit_left(int number);
    void say_refusal();
    // A user's click on the fit box of number: the fit flag follows it.
    void fit_box_clicked(int number, bool ticked);
    // The frame receives the focus: the computed spectra lose their captions.
    void FrameEnter();

  private:
    // The edit of number shows value with digits; the text is made when the
    // row is read, so that fits that follow each other faster than the
    // window shows them format only what is shown.
    void show_value(int number, double value, int digits);
    // The edit of number shows a text in place of a value.
    void show_text(int number, std::string text);
    // The digits of the value edit of number in forward or inverse mode.
    static int digits(int number, bool forward);
    void set_fit_box(int number, bool ticked);
    // The replacement texts of update_fw and update_actual; cl_text is what
    // C_X shows while it equals C[0].
    void show_texts(const char* cl_text);
    void enable_angles();
    // What follows a typed value of parameter number: the Gelbstoff
    // absorption of its slope, the aerosol and irradiance of its shape, the
    // reflection factors of an angle (put back as they stood before the
    // typing when the text is not taken).
    void follow_typed_value(int number, bool taken);
    void follow_typed_angle(int number, bool taken);
    // rho_L from the viewing angle and rho_dd from the sun, where the model
    // options derive them, in the forward and the actual values alike.
    void derive_reflection_factors();

    State& s_;
    Services& services_;
    // The rows, and the value each row's text is still to be made of.
    struct Unformatted {
        double value = 0;
        int digits = 4;
    };
    mutable std::array<ParameterRow, max_parameters + 1> rows_{};
    mutable std::array<std::optional<Unformatted>, max_parameters + 1> unformatted_{};
    // The value of each row when the user began to type into it; empty
    // when the user is not typing there.
    std::array<std::optional<double>, max_parameters + 1> before_edit_{};
    // The reflection factors that follow the angles, as they stood when the
    // user began to type (rho_dd, rho_ds, rho_L of the mode's values): a
    // refused angle puts them back.
    std::array<double, 3> factors_before_edit_{};
    std::string unsaid_;  // the refusal edit_left found, until it is said
    int height_ = 512;
    bool gray_ = false;
    bool gray_private_ = false;
};

// What the batch frame shows of one loop.
struct BatchLoopView {
    int item = -1;  // selected item of the parameter list; -1 none
    std::string start, end, steps;
    bool log = false;
    // Why the text of each edit is not taken; empty when it is.
    std::string start_refusal, end_refusal, steps_refusal;
};

// A run box of the batch frame.
struct RunBox {
    bool checked = false;
    bool visible = true;
};

class BatchPanel {
  public:
    // Messages (a refused text, when the user leaves its edit) go to services.
    BatchPanel(State& s, Services& services) : s_(s), services_(services) {}

    // Items of the window's parameter lists: "none", parameters 1..39 and,
    // at index 40, f_nw (the parameter that batch number 40 sets).
    static constexpr int list_size = 41;

    const BatchLoopView& loop(int k) const { return loops_[static_cast<std::size_t>(k)]; }  // 1..3
    const RunBox& invert_box() const { return invert_; }
    const RunBox& batch_box() const { return batch_; }
    const RunBox& read_file_box() const { return read_file_; }
    // The gray panel over the batch parameters.
    bool gray_panel() const { return gray_; }
    void set_gray_panel(bool visible) { gray_ = visible; }

    // Shows the settings (the edits with 3 digits, which leaves the stored
    // values as they are); a log box or run box whose state changes runs its
    // rule. True when a run box changed (the window then runs its
    // update_GUI once more).
    bool update_parameterlist();

    // User input: a choice of the list of loop k, a text in its edits, a
    // click on its log box.
    void combo_changed(int k, int item);
    void start_changed(int k, const std::string& text);
    void end_changed(int k, const std::string& text);
    void steps_changed(int k, const std::string& text);
    void log_clicked(int k, bool ticked);
    // The user leaves an edit of loop k: its edits show the stored values
    // again (a refused text gives way to the value it left); refusals wait
    // for say_refusals, which the view calls once it shows those values.
    void edits_left(int k);
    void say_refusals();
    // The rules of the run boxes ("invert spectra", "batch mode", "read from file").
    void CheckInvertClick(bool ticked);
    void CheckBatchClick(bool ticked);
    void CheckReadFileClick(bool ticked);

  private:
    struct Loop {
        int32_t* par;
        double* start;
        double* end;
        int32_t* steps;
        bool* log;
    };
    Loop settings(int k) const;
    // Shows text in an edit without running its rule.
    static void show_text(std::string& shown, const std::string& text);
    void show_log(int k, bool ticked);
    // Shows the values of loop k in its edits (ends with 3 digits, steps whole).
    void show_loop(int k);
    // Sets a run box from code: true when its state changed (its rule ran).
    bool show_run_box(RunBox& box, bool ticked, void (BatchPanel::*rule)(bool));

    // The values of loop k when the user began to type into one of its
    // edits; a text that is no number leaves these.
    struct Typing {
        bool active = false;
        double start = 0, end = 0;
        int32_t steps = 0;
    };
    Typing& typing(int k);

    State& s_;
    Services& services_;
    std::array<BatchLoopView, 4> loops_{};  // index 0 unused
    std::array<Typing, 4> typing_{};        // index 0 unused
    std::vector<std::string> unsaid_;       // refusals edits_left found, until they are said
    RunBox invert_, batch_, read_file_;
    bool gray_ = false;
};

// What the result frame shows.
class ResultPanel {
  public:
    explicit ResultPanel(const State& s) : s_(s) {}
    const std::string& iterations() const { return iterations_; }
    const std::string& residuum() const { return residuum_; }
    // The iterations (1 digit) and the residual (3 digits) of the last fit.
    void update_parameterlist();

  private:
    const State& s_;
    std::string iterations_, residuum_;
};

}  // namespace tavo
