// What the window's frames do to the model, on the engine's panels: showing
// the parameter frame recomputes reflection factors and makes the fit flags
// follow the fit boxes; showing the batch frame stores the batch values as
// its edits show them; the spectrum type decides the active parameters. The
// window and a command-line run both go through here, so that both give the
// same results.

#include "run/activation.h"
#include "run/engine_deps.h"
#include "run/run_engine.h"

namespace tavo {

void RunEngine::create_frames() {
    batch_.update_parameterlist();
    result_.update_parameterlist();
    parameters_.updte();
}

void RunEngine::update_GUI() {
    // A run box whose state changes runs its rule, which may change another
    // run flag; the pass repeats until every box shows its flag (three passes
    // at most, from any flags).
    do {
        // The gray panel covers the batch parameters when they are not used.
        batch_.set_gray_panel(s_.run.flag_2D_window ||
                              (s_.batch.fl_invert && (s_.batch.fl_read_file || !s_.batch.fl_batch)));
        result_.update_parameterlist();
        if (s_.mode.spec_type == type_Ed_old) s_.run.fl_private = true;
        activate_parameters(s_, s_.mode.spec_type);
    } while (batch_.update_parameterlist());
    parameters_.updte();
    host_.panels_changed();
}

void RunEngine::window_setup(bool type_9_as_3) {
    create_frames();
    s_.run.fl_private = false;
    s_.session.fl_fw = !s_.batch.fl_invert;
    if (!s_.model_options.fl_fluo) {
        SpectrumUtils{s_}.clear_spectrum(*s_.spectra.spec_Lf);
        SpectrumUtils{s_}.clear_spectrum(*s_.spectra.spec_Rrs_fluo);
    }
    // The type list offers types 0..7; type 9 is shown as irradiance reflectance.
    if (type_9_as_3 && s_.mode.spec_type == type_test) s_.mode.spec_type = type_R;
    update_GUI();
}

}  // namespace tavo
