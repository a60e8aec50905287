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
#include "ui/dialogs/bottom_reflectance.h"
#include "ui/dialogs/model_options.h"
#include "ui/dialogs/reconstruction.h"
#include "ui/image/image_options.h"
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

// The texts a user may type that the program must refuse, each typed key by
// key: a decimal comma, exponents beyond the range, letters, an empty text,
// blanks around a number, a negative zero and a number that underflows.
const std::vector<std::string> refused_texts = {"2,5", "3e45", "1e39", "abc", "", " 5 ", "-0", "1e-320"};

// Types text into an edit as a user does who tabs into it: the old text is
// selected, each key replaces or extends it, Backspace clears it for an
// empty text; then the focus leaves the edit.
void type_then_leave(vcl::Edit& e, const std::string& text) {
    e.user_focus_by_tab();
    if (text.empty()) e.user_backspace();
    for (char c : text) e.user_key(c);
    e.focus_left();
}

// Every refused text, and for a whole number with a range of its own the
// numbers just outside it, typed into every edit of the dialog that takes
// input. Returns the number of typings.
template <class Copy>
std::optional<int> type_refused_texts_as(vcl::DialogForm& f) {
    auto* d = dynamic_cast<vcl::TableDialog<Copy>*>(&f);
    if (!d) return std::nullopt;
    int typed = 0;
    for (const auto& r : d->rows()) {
        if (r.kind != vcl::Kind::real_edit && r.kind != vcl::Kind::whole_edit) continue;
        if (!r.field || r.rule == vcl::Rule::ignore) continue;
        vcl::Edit& e = d->template get<vcl::Edit>(r.name);
        if (!e.accepts_input() || e.read_only) continue;
        std::vector<std::string> texts = refused_texts;
        // An empty text is the number 0 where the row says so.
        if (r.rule == vcl::Rule::empty_is_zero) std::erase(texts, std::string());
        // A number kept in double precision goes beyond the range further out.
        if (r.double_precision) {
            std::erase(texts, std::string("3e45"));
            std::erase(texts, std::string("1e39"));
            texts.insert(texts.end(), {"3e400", "-1e309"});
        }
        if (r.kind == vcl::Kind::whole_edit) {
            const auto [lo, hi] = vcl::field_limits(r.field(d->copy(), r.index));
            if (r.hi < hi) texts.push_back(std::to_string(r.hi + 1));
            if (r.lo > lo) texts.push_back(std::to_string(r.lo - 1));
            texts.push_back(std::to_string(std::min<int64_t>(r.hi, hi)) + "1");  // a digit too many
        }
        for (const std::string& text : texts) {
            type_then_leave(e, text);
            ++typed;
        }
    }
    return typed;
}

int type_refused_texts(vcl::DialogForm& f) {
    for (auto typed : {type_refused_texts_as<ParameterRecords>(f), type_refused_texts_as<ReconstructionCopy>(f),
                       type_refused_texts_as<DisplayOptions>(f), type_refused_texts_as<GeneralSettings>(f),
                       type_refused_texts_as<DirectoryCopy>(f), type_refused_texts_as<ForwardCopy>(f),
                       type_refused_texts_as<FitTuningCopy>(f), type_refused_texts_as<DataFormatCopy>(f),
                       type_refused_texts_as<ManipulateCopy>(f), type_refused_texts_as<ModelOptionsCopy>(f),
                       type_refused_texts_as<ImageOptionsCopy>(f),
                       type_refused_texts_as<BottomReflectanceFields>(f)})
        if (typed) return *typed;
    ADD_FAILURE() << "no table dialog: " << f.caption();
    return 0;
}

// What a dialog may change beyond the settings file: the atmosphere and the
// sensor depths of the session, and every parameter record.
std::string session_record(const State& s) {
    std::ostringstream out;
    out.precision(17);
    out << s.session.P << ' ' << s.session.AM << ' ' << s.session.RH << ' ' << s.session.dz_Ed << ' '
        << s.session.dz_Eu << ' ' << s.session.dz_Lu << '\n';
    for (int n = 1; n <= max_parameters; ++n) {
        const Fitparameters& p = *s.params.by_number(n);
        out << n << ' ' << p.fw << ' ' << p.actual << ' ' << p.min << ' ' << p.max << ' ' << int(p.fit) << '\n';
    }
    return out.str();
}

// Every dialog of the Options menu and the image options, each confirmed
// with OK: once untouched, once after every refused text has been typed key
// by key into every edit that takes input. The settings file saved after
// both is the same byte for byte, and so is what the dialogs set beyond it:
// no refused text and no coupling of one moved a value. Each refusal is
// said once, when the focus leaves the edit.
// The shipped settings with every dialog that stores settings behind the
// Options menu and the image window's options.
struct EveryDialog {
    EveryDialog() {
        s->session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
        read_INI_file(*s, {test::shipped_ini_path()});
        set_parameter_names(*s);
    }
    // Shows each dialog and confirms it with OK.
    void show_all() {
        OptionsMenu m{*s, services, dialogs};
        for (void (*open)(OptionsMenu&) : {Definefitparameters1Click, Reconstructionmode1Click, Display1Click,
                                          General1Click, Directories1Click, Data1Click, Fittuning1Click,
                                          Dataformatnew1Click, Models1Click, Opt_2DClick, RbottomClick})
            open(m);
    }
    std::string settings_text() const {
        return compose_INI_file(*s, test::read_file(test::shipped_ini_path()), "TAVO4.INI");
    }
    std::unique_ptr<State> s = std::make_unique<State>();
    ChooserServices services;
    ScriptedDialogs dialogs;
};

// Every dialog, confirmed with OK: once untouched, once after every refused
// text has been typed key by key into every edit that takes input. The
// settings file saved after both is the same byte for byte, and so is what
// the dialogs set beyond it: no refused text and no coupling of one moved a
// value. Each refusal is said once, when the focus leaves the edit.
TEST(RefusedTexts, TypedKeyByKeyIntoEveryDialogChangeNothing) {
    EveryDialog untouched;
    untouched.show_all();
    EveryDialog typed_into;
    int typed = 0;
    typed_into.dialogs.user = [&typed](vcl::DialogForm& f) { typed += type_refused_texts(f); };
    typed_into.show_all();
    EXPECT_EQ(typed_into.dialogs.shown, untouched.dialogs.shown);
    EXPECT_GT(typed, 500);
    const std::vector<std::string>& errors = typed_into.services.errors;
    EXPECT_EQ(errors.size(), static_cast<std::size_t>(typed) + untouched.services.errors.size());
    int said = 0;
    for (const std::string& e : errors) said += e.find("Value not taken") != std::string::npos;
    EXPECT_EQ(said, typed);
    const auto a = test::split_lines(untouched.settings_text()), b = test::split_lines(typed_into.settings_text());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << "line " << i + 1;
    EXPECT_EQ(session_record(*typed_into.s), session_record(*untouched.s));
}

}  // namespace
}  // namespace tavo
