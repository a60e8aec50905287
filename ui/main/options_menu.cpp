#include "ui/main/options_menu.h"

#include "core/input_spectra.h"
#include "fit/fit_ranges.h"
#include "model/analytic.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/fit_parameters.h"
#include "ui/dialogs/fit_tuning.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/reconstruction.h"

namespace tavo {

namespace {

// One warning naming every file that could not be read.
void report_failures(OptionsMenu& m, const std::vector<std::string>& failed) {
    std::string text;
    for (const std::string& message : failed) text += (text.empty() ? "" : "\n") + message;
    if (!text.empty()) m.services.warning(text);
}

}  // namespace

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
    const bool weights_changed = dialog.copy().weights != file_copy(*m.s.spec_weight);
    std::vector<std::string> failed;
    if (const std::optional<std::string> error = dialog.set_temp_parameters(m.s)) failed.push_back(*error);
    if (weights_changed && !read_model_spectrum(m.s, *m.s.spec_weight)) failed.push_back(m.s.msg_input_error);
    FitSetup(m.s).set_fit_ranges();
    report_failures(m, failed);
}

void Reconstructionmode1Click(OptionsMenu& m) {
    {
        TPopup_Reconstruct dialog(m.s, m.services);
        dialog.FormCreate(m.s);
        if (m.dialogs.show_modal(dialog) == vcl::ModalResult::ok) dialog.set_temp_parameters(m.s);
    }
    m.update_GUI();
}

void Display1Click(OptionsMenu& m) {
    {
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
    static_cast<GeneralSettings&>(m.s) = dialog.copy();
    load_model_spectra(m.s);
    FitSetup(m.s).set_fit_ranges();
    if (!m.s.msg_input_error.empty()) m.services.warning(m.s.msg_input_error);
    m.s.nr_curves = 0;
    m.update_GUI();
}

void Directories1Click(OptionsMenu& m) {
    TFormDir dialog(m.s, m.services);
    dialog.FormCreate();
    if (m.dialogs.show_modal(dialog) == vcl::ModalResult::ok) dialog.set_temp_parameters(m.s);
}

void Data1Click(OptionsMenu& m) {
    TFormData dialog(m.s, m.services);
    dialog.FormCreate(m.s);
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    report_failures(m, dialog.set_temp_parameters(m.s));
}

void About1Click(OptionsMenu& m) { show_AboutBox(m.s, m.services, m.dialogs); }

OptionsMenuItems::OptionsMenuItems(OptionsMenu& m) {
    Data1.OnClick = [&m] { Data1Click(m); };
    Fittuning1.OnClick = [&m] { Fittuning1Click(m); };
    Definefitparameters1.OnClick = [&m] { Definefitparameters1Click(m); };
    Reconstructionmode1.OnClick = [&m] { Reconstructionmode1Click(m); };
    Directories1.OnClick = [&m] { Directories1Click(m); };
    Display1.OnClick = [&m] { Display1Click(m); };
    General1.OnClick = [&m] { General1Click(m); };
    About1.OnClick = [&m] { About1Click(m); };
}

}  // namespace tavo
