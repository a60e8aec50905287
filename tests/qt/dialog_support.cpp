/*
 * Builds the dialogs that the Qt tests walk through. One settings file is read into the caller's
 * state, then each form is constructed on that state and the caller's services, filled where it
 * has a FormCreate, and handed over in a vector that owns it. The tests show each form through a
 * runner of their own and use its stem to name screenshots or to pick out one dialog.
 */
#include "tests/qt/dialog_support.h"

#include "core/ini_file.h"
#include "core/parameters.h"
#include "ui/dialogs/bottom_reflectance.h"
#include "ui/dialogs/data_format.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/fit_parameters.h"
#include "ui/dialogs/fit_tuning.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/manipulate_measurements.h"
#include "ui/dialogs/model_options.h"
#include "ui/dialogs/reconstruction.h"
#include "ui/image/image_options.h"

namespace tavo::testing_support {

namespace {

// The runner of the dialogs that a dialog opens itself ("set details"):
// they are cancelled at once.
class CancelRunner : public vcl::DialogRunner {
  public:
    // The form is left untouched, so its own modal_result does not change; only the returned value
    // says cancel.
    vcl::ModalResult show_modal(vcl::DialogForm&) override { return vcl::ModalResult::cancel; }
};

}  // namespace

std::vector<MadeDialog> make_all_dialogs(State& s, Services& services) {
    // Settings and parameter names must be in s before the first FormCreate, which fills its
    // controls from them. A repeated call with the same s reads the file again.
    read_INI_file(s, {std::string(TAVO_SOURCE_DIR) + "/TAVO4.INI"});
    set_parameter_names(s);
    std::vector<MadeDialog> all;
    {
        auto d = std::make_unique<TPopup_Fitparameters>(s, services);
        // FormCreate is called through the concrete type and before the move, which leaves d null.
        d->FormCreate(s);
        all.push_back({"dialog_fit_parameters", std::move(d), 603, 419});
    }
    {
        auto d = std::make_unique<TPopup_FitTuning>(s, services);
        d->FormCreate();
        all.push_back({"dialog_fit_tuning", std::move(d), 485, 663});
    }
    {
        auto d = std::make_unique<TFormData>(s, services);
        d->FormCreate(s);
        // Without sizes both stay 0, and the outer size check is skipped. dialog_test.cpp finds
        // this form by its stem and casts it to TFormData.
        all.push_back({"dialog_forward", std::move(d)});
    }
    {
        auto d = std::make_unique<TPopup_Reconstruct>(s, services);
        d->FormCreate(s);
        all.push_back({"dialog_reconstruction", std::move(d)});
    }
    {
        auto d = std::make_unique<TFormDisplay>(s, services);
        d->FormCreate();
        all.push_back({"dialog_display", std::move(d)});
    }
    {
        auto d = std::make_unique<TFormGeneral>(s, services);
        d->FormCreate(s);
        all.push_back({"dialog_general", std::move(d), 320, 206});
    }
    {
        auto d = std::make_unique<TFormDir>(s, services);
        d->FormCreate();
        all.push_back({"dialog_directories", std::move(d)});
    }
    {
        // Static because the returned dialog outlives this call and may still use the runner.
        static CancelRunner inner;
        auto d = std::make_unique<TFormDataFormat>(s, services, inner);
        d->FormCreate();
        all.push_back({"dialog_data_format", std::move(d)});
    }
    {
        auto d = std::make_unique<TFormDataFormatAdvanced>(s, services);
        d->FormCreate(s);
        all.push_back({"dialog_manipulate", std::move(d)});
    }
    // Sized for the screen: the desktop's full HD screen and a small one.
    {
        auto d = std::make_unique<TForm_Models>(s, services, 1920, 1080);
        d->FormCreate();
        all.push_back({"dialog_models", std::move(d), 988, 687});
    }
    {
        auto d = std::make_unique<TForm_Models>(s, services, 1280, 720);
        d->FormCreate();
        // Two thirds of the full HD size, like the screen: 988 * 2/3 = 658.7, rounded to 659, and
        // 687 * 2/3 = 458.
        all.push_back({"dialog_models_small", std::move(d), 659, 458});
    }
    {
        auto d = std::make_unique<TOptions_2D>(s, services);
        d->FormCreate();
        all.push_back({"dialog_image_options", std::move(d)});
    }
    {
        auto d = std::make_unique<TFormRbottom>(s, services);
        d->FormCreate(s);
        all.push_back({"dialog_bottom_reflectance", std::move(d)});
    }
    all.push_back({"dialog_about", std::make_unique<TAboutBox>(s, services)});
    return all;
}

}  // namespace tavo::testing_support
