// One inversion of the spectrum in plot slot 1: prepare the parameters and
// the model function, run the fit plan of the spectrum type, put the fitted
// model into slot 2.

#include <array>
#include <bit>
#include <cstdint>

#include "core/scope_guard.h"
#include "run/engine_deps.h"
#include "run/run_engine.h"

namespace tavo {

void RunEngine::Prepare_Invers() {
    host_.set_busy_cursor(true);
    store_fw(s_);
    // A sensor above the water sits at depth 0.
    if (s_.mode.fl_above) s_.params.z.actual = 0;
    FitSetup{s_}.fitpar_to_param(p_z, s_.params.z);
    disable_fit_by_spectrum_type(s_);
    if (s_.run.flag_spec_loaded || !s_.batch.fl_read_file) set_plot_title_by_type(s_);
    set_y_axis_caption(s_);
    FitSetup{s_}.set_model_function();
    flag_aW_merk_ = s_.model_options.fl_aW;
    host_.show_fit_result(true);
}

void RunEngine::Run_Invers() {
    const bool pixels_prepared_once = s_.run.flag_2D_window && s_.batch.fl_batch;
    if (!pixels_prepared_once) Prepare_Invers();
    // A fit that fails leaves fw, fl_aW and the cursor as a finished fit does.
    FailureGuard undo_prepare([&] {
        if (pixels_prepared_once) return;
        host_.set_busy_cursor(false);
        s_.model_options.fl_aW = flag_aW_merk_;
        restore_fw(s_);
    });
    s_.run.fit_iterations = 0;
    // The spectrum being fitted is in plot slot 1, and the estimates read
    // slot curve_index: a forward series kept as a table leaves that index
    // after its last spectrum, possibly one past the last slot.
    s_.run.curve_index = 1;
    FitPlan{s_}.run_fit_plan();
    Finalize_Invers();
    ++summary_.spectra_inverted;
}

RunEngine::PanelInputs RunEngine::panel_inputs(const State& s) {
    PanelInputs in;
    const ParameterRecords& p = s.params;
    const std::array<double, 8> values{p.view.fw,  p.view.actual,  p.sun.fw,    p.sun.actual,
                                       p.rho_L.fw, p.rho_L.actual, p.rho_dd.fw, p.rho_dd.actual};
    for (std::size_t i = 0; i < values.size(); ++i) in.angles_and_factors[i] = std::bit_cast<uint64_t>(values[i]);
    for (int i = 1; i <= max_parameters; ++i) in.fit[static_cast<std::size_t>(i)] = s.params.by_number(i)->fit;
    return in;
}

void RunEngine::Finalize_Invers() {
    SupportSpectra{s_}.calc_model_spectrum(pixel_average_channels_ ? &*pixel_average_channels_ : nullptr);
    s_.run.nr_curves = 2;
    s_.curves[1]->ParText = "Measurement";
    s_.curves[2]->ParText = "Fit";
    if (s_.display.fl_autoscale) autoscale_y(s_);
    Farben2(s_);
    if (s_.run.flag_updt_spec) host_.refresh_plot();
    // The panels' texts are formatted where they are shown. Their update
    // also derives the reflection factors from the angles and sets the fit
    // boxes: it runs whenever that could change a value.
    const bool shown = pixel_panels_ == PixelPanels::every_fit ||
                       (pixel_panels_ == PixelPanels::display_pace && s_.run.flag_updt_spec);
    const PanelInputs inputs = panel_inputs(s_);
    if (shown || panels_updated_from_ != inputs) {
        parameters_.update_actual();
        panels_updated_from_ = panel_inputs(s_);
    }
    if (shown) result_.update_parameterlist();
    if (s_.run.flag_2D_window && s_.batch.fl_batch) {
        if (shown) {
            host_.show_fit_result(true);
            host_.panels_changed();
        }
    } else {
        host_.set_busy_cursor(false);
        s_.model_options.fl_aW = flag_aW_merk_;
        set_spectrum_captions(s_);
        restore_fw(s_);
        update_GUI();
    }
    host_.process_messages();
}

}  // namespace tavo
