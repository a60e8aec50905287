/*
 * Carries settings edited in modal dialogs into the program state and refreshes what depends on
 * them. A typical handler builds its dialog over the state, leaves the settings alone unless the
 * result is ok, then commits, rereads or recomputes and calls the window back through the
 * functions in OptionsMenu. Handlers that reread input files collect the error messages and pass
 * them to report_failures, which replaces the record in run.unread_input. Fit ranges are set after
 * the rereading, and update_GUI or redraw comes last, so that the window shows the finished state.
 */
#include "ui/main/options_menu.h"

#include "core/input_spectra.h"
#include "fit/fit_ranges.h"
#include "model/analytic.h"
#include "image/image_error.h"
#include "image/resample.h"
#include "ui/dialogs/bottom_reflectance.h"
#include "ui/dialogs/data_format.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/fit_parameters.h"
#include "ui/dialogs/fit_tuning.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/model_options.h"
#include "ui/dialogs/reconstruction.h"

namespace tavo {

namespace {

// One warning naming every file that could not be read; until they are read
// again, Start is refused.
void report_failures(OptionsMenu& m, const std::vector<std::string>& failed) {
    // Messages are separated by line breaks with none in front: the failures "a" and "b" give "a",
    // a break, "b".
    std::string text;
    for (const std::string& message : failed) text += (text.empty() ? "" : "\n") + message;
    // Assigned even when the list is empty, so a call without failures clears the record left by
    // an earlier one.
    m.s.run.unread_input = text;
    if (!text.empty()) m.services.warning(text);
}

}  // namespace

void Models1Click(OptionsMenu& m) {
    TForm_Models dialog(m.s, m.services, m.screen_width, m.screen_height);
    dialog.FormCreate();
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    // The commit hands back one message per failed file. A failure does not end the handler: the
    // fit ranges and the window still follow the settings just committed.
    const std::vector<std::string> failed = dialog.set_temp_parameters(m.s);
    FitSetup(m.s).set_fit_ranges();
    report_failures(m, failed);
    m.update_GUI();
}

void Definefitparameters1Click(OptionsMenu& m) {
    TPopup_Fitparameters dialog(m.s, m.services);
    dialog.FormCreate(m.s);
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    dialog.set_temp_parameters(m.s);
    m.rebuild_parameter_frame();
}

void Fittuning1Click(OptionsMenu& m) {
    TPopup_FitTuning dialog(m.s, m.services);
    dialog.FormCreate();
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    // The weights are read here when their file or its format changed; the
    // commit reads the Ed file.
    const bool weights_changed = dialog.copy().weights != file_copy(*m.s.spectra.spec_weight);
    // Holds at most two messages, one from the commit and one from the weights, so both reach the
    // user in a single warning.
    std::vector<std::string> failed;
    if (const std::optional<std::string> error = dialog.set_temp_parameters(m.s)) failed.push_back(*error);
    // weights_changed was taken before the commit, while spec_weight still held the old file and
    // format. The reading comes after it and works on the committed spec_weight.
    if (weights_changed && !read_model_spectrum(m.s, *m.s.spectra.spec_weight))
        failed.push_back(m.s.run.msg_input_error);
    FitSetup(m.s).set_fit_ranges();
    report_failures(m, failed);
}

void Reconstructionmode1Click(OptionsMenu& m) {
    {
        // The inner block destroys the dialog before update_GUI runs.
        TPopup_Reconstruct dialog(m.s, m.services);
        dialog.FormCreate(m.s);
        if (m.dialogs.show_modal(dialog) == vcl::ModalResult::ok) dialog.set_temp_parameters(m.s);
    }
    m.update_GUI();
}

void Display1Click(OptionsMenu& m) {
    {
        // The colour is renewed only after a commit; the dialog is gone by the time the plot is
        // redrawn.
        TFormDisplay dialog(m.s, m.services);
        dialog.FormCreate();
        if (m.dialogs.show_modal(dialog) == vcl::ModalResult::ok) {
            dialog.copy_to(m.s);
            m.recolour_counter();
        }
    }
    m.redraw();
}

void General1Click(OptionsMenu& m) {
    TFormGeneral dialog(m.s, m.services);
    dialog.FormCreate(m.s);
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    // The dialog's copy replaces the general settings as a whole and must be in place before the
    // spectra are loaded, since the loader gets its settings from the state.
    m.s.general = dialog.copy();
    load_model_spectra(m.s);
    FitSetup(m.s).set_fit_ranges();
    // load_model_spectra leaves its outcome in msg_input_error; an empty text becomes an empty
    // list, so that no blank entry is reported.
    report_failures(m, m.s.run.msg_input_error.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{m.s.run.msg_input_error});
    // Curves computed with the old settings are dropped before the window refreshes.
    m.s.run.nr_curves = 0;
    m.update_GUI();
}

void Directories1Click(OptionsMenu& m) {
    TFormDir dialog(m.s, m.services);
    dialog.FormCreate();
    if (m.dialogs.show_modal(dialog) == vcl::ModalResult::ok) dialog.set_temp_parameters(m.s.directories);
}

void Data1Click(OptionsMenu& m) {
    TFormData dialog(m.s, m.services);
    dialog.FormCreate(m.s);
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    report_failures(m, dialog.set_temp_parameters(m.s));
}

void Dataformatnew1Click(OptionsMenu& m) {
    TFormDataFormat dialog(m.s, m.services, m.dialogs);
    dialog.FormCreate();
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    // Asked before the commit, which stores the wavelength file's format.
    const bool grid_changed = dialog.xmode_change(m.s);
    dialog.set_temp_parameters(m.s);
    // With an unchanged grid nothing is read again, and stored curves and a loaded measurement are
    // kept.
    if (!grid_changed) return;
    State& s = m.s;
    const DataFormatCopy& c = dialog.copy();
    // The bounds shown while the grid comes from a file are the file's: the
    // equidistant grid is kept for a later switch back.
    if (!c.fl_x_file) {
        s.data_format.xmin_grid = c.xxu;
        s.data_format.xmax_grid = c.xxo;
        s.data_format.dx_grid = c.dxx;
    }
    // These fields and the wavelength file below must be set before load_model_spectra, which
    // receives nothing but the state.
    s.data_format.fwhm0 = c.t_fwhm0;
    s.data_format.fl_x_file = c.fl_x_file;
    s.data_format.fl_fwhm = c.fl_fwhm;
    s.spectra.spec_lambda->FName = c.lambda.name;
    s.spectra.spec_lambda->Header = c.lambda.header;
    s.spectra.spec_lambda->XColumn = static_cast<uint8_t>(c.lambda.x_column);
    s.spectra.spec_lambda->YColumn = static_cast<uint8_t>(c.lambda.y_column);
    clear_spectrum_captions(s);
    load_model_spectra(s);
    // Collects a failed load and a failed resampling, so that one warning can name both.
    std::vector<std::string> failed;
    if (!s.run.msg_input_error.empty()) failed.push_back(s.run.msg_input_error);
    if (s.data_format.fl_fwhm) {
        // An ImageFormatError becomes one more message, and the steps below still run; other
        // exceptions leave the handler.
        try {
            resample_for_2D(s);
        } catch (const ImageFormatError& e) {
            failed.push_back(e.what());
        }
    }
    FitSetup(s).set_fit_ranges();
    report_failures(m, failed);
    s.run.nr_curves = 0;
    // A measurement loaded before lies on the old channels.
    if (s.run.flag_spec_loaded) {
        // The flag and the values are cleared together, before update_GUI, so that the old
        // measurement is neither marked as loaded nor left in the array.
        s.run.flag_spec_loaded = false;
        for (double& v : s.spectra.spec_meas->y) v = 0;
        m.services.message("The wavelength grid has changed: the measurement " + s.spectra.spec_meas->FName +
                           " must be loaded again.");
    }
    m.update_GUI();
}

void Opt_2DClick(OptionsMenu& m) {
    TOptions_2D dialog(m.s, m.services);
    dialog.FormCreate();
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    m.image_options_changed(dialog.set_temp_parameters(m.s));
}

void RbottomClick(OptionsMenu& m) {
    {
        // A commit refreshes the counter and the window inside the block; the redraw waits until
        // the dialog is destroyed.
        TFormRbottom dialog(m.s, m.services);
        dialog.FormCreate(m.s);
        if (m.dialogs.show_modal(dialog) == vcl::ModalResult::ok) {
            dialog.copy_to(m.s);
            m.recolour_counter();
            m.update_GUI();
        }
    }
    m.redraw();
}

void About1Click(OptionsMenu& m) { show_AboutBox(m.s, m.services, m.dialogs); }

// The lambdas hold m by reference and look up its callbacks at click time, so functions assigned
// to m after this constructor are the ones that run.
OptionsMenuItems::OptionsMenuItems(OptionsMenu& m) {
    Models1.OnClick = [&m] { Models1Click(m); };
    Data1.OnClick = [&m] { Data1Click(m); };
    Fittuning1.OnClick = [&m] { Fittuning1Click(m); };
    Definefitparameters1.OnClick = [&m] { Definefitparameters1Click(m); };
    Reconstructionmode1.OnClick = [&m] { Reconstructionmode1Click(m); };
    Dataformatnew1.OnClick = [&m] { Dataformatnew1Click(m); };
    Directories1.OnClick = [&m] { Directories1Click(m); };
    Display1.OnClick = [&m] { Display1Click(m); };
    General1.OnClick = [&m] { General1Click(m); };
    Opt_2D.OnClick = [&m] { Opt_2DClick(m); };
    // Read once at construction: a later change of flag_2D needs its own set_visible call.
    Opt_2D.set_visible(m.s.image_options.flag_2D);
    About1.OnClick = [&m] { About1Click(m); };
}

}  // namespace tavo
