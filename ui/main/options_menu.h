#pragma once
// The items of the Options menu and Help > About: each creates its dialog,
// shows it modally through a DialogRunner, commits it on OK and then
// recomputes what the changed settings affect. The window's own steps
// (rebuilding the parameter frame, update_GUI, the plot) are given as
// callbacks, so that the handlers run headless in tests.

#include <functional>

#include "core/state.h"
#include "platform/services.h"
#include "ui/image/image_options.h"
#include "ui/vcl/dialog.h"

namespace tavo {

struct OptionsMenu {
    State& s;
    Services& services;
    vcl::DialogRunner& dialogs;
    // The parameter frame rebuilt from the parameter records.
    std::function<void()> rebuild_parameter_frame = [] {};
    // update_GUI of the main window.
    std::function<void()> update_GUI = [] {};
    // The plot redrawn, unless the start-up picture is still shown.
    std::function<void()> redraw = [] {};
    // The run counter's colour set to color_bk.
    std::function<void()> recolour_counter = [] {};
    // The window acts on an open image after "2D" (rebuilds, reads again or
    // closes it, as the result says).
    std::function<void(const ImageOptionsResult&)> image_options_changed = [](const ImageOptionsResult&) {};
    // The size of the screen, which the model options dialog scales to.
    int screen_width = 1920, screen_height = 1080;
};

// "&Models": on OK set_temp_parameters (the measured Ed and R read again
// when in use; a file that could not be read is reported by name), the fit
// ranges and update_GUI.
void Models1Click(OptionsMenu& m);

// "Fit &parameters": on OK set_temp_parameters, then the parameter frame.
void Definefitparameters1Click(OptionsMenu& m);
// "Fit  &tuning": on OK set_temp_parameters (the Ed file read again with
// fl_use_Ed), the weights read again when their file or format changed, then
// the fit ranges; a file that could not be read is reported by name.
void Fittuning1Click(OptionsMenu& m);
// "&Reconstruction mode": on OK set_temp_parameters; update_GUI after any result.
void Reconstructionmode1Click(OptionsMenu& m);
// "&Display": on OK the dialog's fields into the settings and the counter's
// colour; the plot is redrawn after any result.
void Display1Click(OptionsMenu& m);
// "&General": on OK the dialog's fields into the settings, the input spectra
// loaded again, the fit ranges, a warning naming a file that could not be
// read, nr_curves := 0 and update_GUI.
void General1Click(OptionsMenu& m);
// "Directories": on OK set_temp_parameters.
void Directories1Click(OptionsMenu& m);
// "&Forward calculation": on OK set_temp_parameters; a spectrum file that
// could not be read again is reported by name.
void Data1Click(OptionsMenu& m);
// "Data format": on OK set_temp_parameters; when the grid changed it is
// applied, the input spectra are loaded again (and resampled to the band
// widths), the fit ranges redone, a file that could not be read reported by
// name, the plot memory emptied and a loaded measurement dropped with a
// message that it must be loaded again.
void Dataformatnew1Click(OptionsMenu& m);
// "2D": on OK set_temp_parameters; what changed for an open image goes to
// image_options_changed.
void Opt_2DClick(OptionsMenu& m);
// Tools > "derive bottom reflectance": on OK the dialog's fields into the
// settings, the counter's colour and update_GUI; the plot is redrawn after
// any result.
void RbottomClick(OptionsMenu& m);
// Help > "&About": the about box.
void About1Click(OptionsMenu& m);

// The items of the Options menu built so far and Help > "&About", each
// running its handler on m (which must outlive them). The window adds
// Bearbeiten1 and Help1 to its menu bar.
struct OptionsMenuItems {
    explicit OptionsMenuItems(OptionsMenu& m);
    OptionsMenuItems(const OptionsMenuItems&) = delete;
    OptionsMenuItems& operator=(const OptionsMenuItems&) = delete;

    vcl::MenuItem Bearbeiten1{nullptr, "Bearbeiten1", "&Options"};
    vcl::MenuItem Models1{&Bearbeiten1, "Models1", "&Models"};
    vcl::MenuItem Data1{&Bearbeiten1, "Data1", "&Forward calculation"};
    vcl::MenuItem Inverscalculation1{&Bearbeiten1, "Inverscalculation1", "&Invers calculation"};
    vcl::MenuItem Fittuning1{&Inverscalculation1, "Fittuning1", "Fit  &tuning"};
    vcl::MenuItem Definefitparameters1{&Inverscalculation1, "Definefitparameters1", "Fit &parameters"};
    vcl::MenuItem Reconstructionmode1{&Bearbeiten1, "Reconstructionmode1", "&Reconstruction mode"};
    vcl::MenuItem Dataformatnew1{&Bearbeiten1, "Dataformatnew1", "Data format"};
    vcl::MenuItem Directories1{&Bearbeiten1, "Directories1", "Directories"};
    vcl::MenuItem Display1{&Bearbeiten1, "Display1", "&Display"};
    vcl::MenuItem General1{&Bearbeiten1, "General1", "&General"};
    // Offered only with the image functions (flag_2D); the window shows it.
    vcl::MenuItem Opt_2D{&Bearbeiten1, "Opt_2D", "2D"};
    vcl::MenuItem Help1{nullptr, "Help1", "&Help"};
    vcl::MenuItem About1{&Help1, "About1", "&About"};
};

}  // namespace tavo
