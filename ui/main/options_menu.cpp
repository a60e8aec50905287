#include "ui/main/options_menu.h"

#include "fit/fit_ranges.h"
#include "model/analytic.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/fit_parameters.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/reconstruction.h"

namespace tavo {

void Definefitparameters1Click(OptionsMenu& m) {
    TPopup_Fitparameters dialog(m.s, m.services);
    dialog.FormCreate(m.s);
    if (m.dialogs.show_modal(dialog) != vcl::ModalResult::ok) return;
    dialog.set_temp_parameters(m.s);
    m.rebuild_parameter_frame();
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
    std::string failed;
    for (const std::string& message : dialog.set_temp_parameters(m.s)) failed += (failed.empty() ? "" : "\n") + message;
    if (!failed.empty()) m.services.warning(failed);
}

void About1Click(OptionsMenu& m) { show_AboutBox(m.s, m.services, m.dialogs); }

}  // namespace tavo
