// The settings dialogs against the settings file: every dialog edited
// everywhere and cancelled leaves the file as it was except the two settings
// the dialogs write at once; every dialog confirmed without edits changes only
// values that the dialogs round to their shown digits, and a second round
// changes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "core/ini_file.h"
#include "core/parameters.h"
#include "tests/core/ini_test_support.h"
#include "tests/core/temp_dir.h"
#include "tests/ui/dialog_rules.h"
#include "ui/dialogs/data_format.h"
#include "ui/dialogs/directories.h"
#include "ui/dialogs/display_options.h"
#include "ui/dialogs/fit_parameters.h"
#include "ui/dialogs/fit_tuning.h"
#include "ui/dialogs/forward_settings.h"
#include "ui/dialogs/manipulate_measurements.h"
#include "ui/dialogs/reconstruction.h"
#include "ui/main/options_menu.h"

namespace tavo {
namespace {

using namespace testing_support;

// Every edit through the sweep of the change rules, every box clicked, every
// button other than OK and Cancel pressed.
template <class Copy>
bool edit_everything_as(vcl::DialogForm& f, RecordingServices& services) {
    auto* d = dynamic_cast<vcl::TableDialog<Copy>*>(&f);
    if (!d) return false;
    check_every_numeric_row(*d, services);
    for (const auto& r : d->rows()) {
        if (r.kind == vcl::Kind::check) d->template get<vcl::CheckBox>(r.name).user_click();
        if (r.kind == vcl::Kind::radio) d->template get<vcl::RadioButton>(r.name).user_click();
        if (r.kind == vcl::Kind::button && r.coupling > 0) d->template get<vcl::Button>(r.name).user_click();
    }
    return true;
}

void edit_everything(vcl::DialogForm& f, RecordingServices& services) {
    const bool known = edit_everything_as<ParameterRecords>(f, services) ||
                       edit_everything_as<ReconstructionCopy>(f, services) ||
                       edit_everything_as<DisplayOptions>(f, services) ||
                       edit_everything_as<GeneralSettings>(f, services) ||
                       edit_everything_as<DirectoryCopy>(f, services) ||
                       edit_everything_as<ForwardCopy>(f, services) ||
                       edit_everything_as<FitTuningCopy>(f, services) ||
                       edit_everything_as<DataFormatCopy>(f, services) ||
                       edit_everything_as<ManipulateCopy>(f, services);
    ASSERT_TRUE(known) << f.caption();
    f.client_resized(f.width() + 40, f.height());  // a resizable dialog remembers its width
}

struct DialogsAndSettingsFile : ::testing::Test {
    DialogsAndSettingsFile() {
        s.session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
        read_INI_file(s, {test::shipped_ini_path()});
        set_parameter_names(s);
        make_menu();
    }
    void make_menu() {
        OptionsMenu m{s, services, dialogs};
        menu = std::make_unique<OptionsMenu>(m);
    }
    std::string settings_text() const { return compose_INI_file(s, template_text, "TAVO4.INI"); }
    void every_dialog() {
        Definefitparameters1Click(*menu);
        Reconstructionmode1Click(*menu);
        Display1Click(*menu);
        General1Click(*menu);
        Directories1Click(*menu);
        Data1Click(*menu);
        Fittuning1Click(*menu);
        Dataformatnew1Click(*menu);
    }

    State s;
    ChooserServices services;
    ScriptedDialogs dialogs;
    std::unique_ptr<OptionsMenu> menu;
    std::string template_text = test::read_file(test::shipped_ini_path());
};

TEST_F(DialogsAndSettingsFile, CancelEverywhereKeepsTheFileButTheImmediateSettings) {
    TempDir dir;
    services.colour = 0x00B9DCFF;
    services.directory = dir.path("chosen");
    services.file = dir.path("chosen.txt");
    dialogs.press = vcl::ModalResult::cancel;
    dialogs.user = [this](vcl::DialogForm& f) { edit_everything(f, services); };
    const std::string before = settings_text();
    const TColor colour = s.display.color_bk;
    const int32_t width = s.directories.width_FormDir;
    every_dialog();
    EXPECT_EQ(dialogs.shown.size(), 9u);  // with "Manipulate measurements" from "set details"
    EXPECT_EQ(s.display.color_bk, 0x00B9DCFFu);
    EXPECT_EQ(s.directories.width_FormDir, width + 40);
    EXPECT_NE(settings_text(), before);
    s.display.color_bk = colour;
    s.directories.width_FormDir = width;
    EXPECT_EQ(settings_text(), before);
}

// The numbers of a line; nothing when a token is not a number.
std::optional<std::vector<double>> numbers_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (std::string token; in >> token;) {
        char* end = nullptr;
        const double x = std::strtod(token.c_str(), &end);
        if (end == token.c_str()) break;  // the caption after the values
        v.push_back(x);
    }
    if (v.empty()) return std::nullopt;
    return v;
}

TEST_F(DialogsAndSettingsFile, OkEverywhereWithoutEditsOnlyRoundsAndIsStable) {
    const std::string before = settings_text();
    every_dialog();
    EXPECT_TRUE(services.warnings.empty()) << services.warnings.front();
    const std::string once = settings_text();
    const auto a = test::split_lines(before), b = test::split_lines(once);
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        ++changed;
        const auto x = numbers_of(a[i]), y = numbers_of(b[i]);
        ASSERT_TRUE(x && y && x->size() == y->size()) << "line " << i << ": " << a[i] << " -> " << b[i];
        for (std::size_t k = 0; k < x->size(); ++k)
            EXPECT_LE(std::fabs((*x)[k] - (*y)[k]), 5e-3 * std::fabs((*x)[k]) + 1e-12)
                << "line " << i << ": " << a[i] << " -> " << b[i];
    }
    std::cout << changed << " lines rounded\n";
    every_dialog();
    EXPECT_EQ(settings_text(), once);
}

// A radiometric resolution of 0 is clamped to 1e-12 by Forward calculation;
// saved and read again it is 1e-12, not the 0 of "0.00000".
TEST_F(DialogsAndSettingsFile, TheClampedRadiometricResolutionReadsBackExactly) {
    dialogs.user = [](vcl::DialogForm& f) {
        auto& d = dynamic_cast<TFormData&>(f);
        if (!d.get<vcl::CheckBox>("Check_Radiom").checked()) d.get<vcl::CheckBox>("Check_Radiom").user_click();
        d.get<vcl::Edit>("EditRadiom").user_edit("0");
    };
    Data1Click(*menu);
    ASSERT_EQ(s.forward.dynamics, 1e-12);
    TempDir dir;
    const std::string saved = dir.write("TAVO4.INI", settings_text());
    const std::string line = test::split_lines(settings_text())[388];
    EXPECT_EQ(line.rfind("1e-12 ", 0), 0u) << line;
    State back;
    back.session.path_exe = s.session.path_exe;
    ASSERT_TRUE(read_INI_file(back, {saved}));
    EXPECT_EQ(back.forward.dynamics, 1e-12);
    EXPECT_TRUE(back.forward.fl_radiom);
}

}  // namespace
}  // namespace tavo
