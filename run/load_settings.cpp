// File > Load INI-file without its question: the settings file is read again
// and what start-up does after reading it is done again. All or nothing: a
// missing or damaged file, or an input spectrum that the new settings name
// and that cannot be read, puts every setting back as it was.

#include <stdexcept>
#include <variant>
#include <vector>

#include "core/ini_layout.h"
#include "image/resample.h"
#include "run/engine_deps.h"
#include "run/run_engine.h"

namespace tavo {

namespace {

// The values of every variable that reading the settings file sets: the
// settings, the parameter records, and what the file's lines point to (the
// file descriptions of the spectra among them).
class SettingsSnapshot {
  public:
    explicit SettingsSnapshot(State& s)
        : s_(s),
          settings_(static_cast<const Settings&>(s)),
          records_(s.params),
          layout_(ini_layout(s)),
          sun_earth_dist_factor_(s.run.sun_earth_dist_factor),
          curve_colors_(s.run.curve_colors),
          INI_status_(s.run.INI_status),
          flag_cmdline_INI_(s.run.flag_cmdline_INI) {
        for (const IniLineSpec& line : layout_)
            std::visit([this](auto p) { save(p); }, line.field);
    }

    void restore() {
        static_cast<Settings&>(s_) = settings_;
        s_.params = records_;
        std::size_t i = 0;
        for (const IniLineSpec& line : layout_)
            std::visit([this, &i](auto p) { put_back(p, i); }, line.field);
        s_.run.sun_earth_dist_factor = sun_earth_dist_factor_;
        s_.run.curve_colors = curve_colors_;
        s_.run.INI_status = INI_status_;
        s_.run.flag_cmdline_INI = flag_cmdline_INI_;
    }

  private:
    using Value = std::variant<std::string, int32_t, uint8_t, int16_t, uint16_t, bool, double, float, TColor,
                               Fitparameters>;
    void save(std::monostate) {}
    template <typename T>
    void save(T* p) {
        values_.emplace_back(std::in_place_type<T>, *p);
    }
    template <typename T>
    void put_back(T* p, std::size_t& i) {
        *p = std::get<T>(values_[i++]);
    }
    void put_back(std::monostate, std::size_t&) {}

    State& s_;
    Settings settings_;
    ParameterRecords records_;
    std::vector<IniLineSpec> layout_;
    std::vector<Value> values_;
    double sun_earth_dist_factor_;
    std::array<TColor, max_curves + 1> curve_colors_;
    uint8_t INI_status_;
    bool flag_cmdline_INI_;
};

// What start-up does after reading the settings: captions of computed
// spectra cleared, model function, input spectra, band resampling, fit
// ranges and fit record. Throws with the loader's message when an input
// spectrum cannot be read.
void settings_read(State& s) {
    clear_spectrum_captions(s);
    FitSetup{s}.set_model_function();
    load_model_spectra(s);
    if (s.data_format.fl_fwhm && s.run.msg_input_error.empty()) resample_for_2D(s);
    if (!s.run.msg_input_error.empty()) throw std::runtime_error(s.run.msg_input_error);
    s.run.unread_input.clear();
    FitSetup{s}.set_fit_ranges();
    FitSetup{s}.all_fitpar_to_param();
}

}  // namespace

void RunEngine::load_settings_file() {
    SettingsSnapshot before(s_);
    bool spectra_touched = false;
    try {
        try {
            if (!read_INI_file(s_, {}))
                throw std::runtime_error("The settings file " + s_.session.path_exe + "TAVO4.INI" +
                                         " could not be read to its end.");
        } catch (const IniFileNotFound& e) {
            throw std::runtime_error(std::string(e.caption()) + ": " + e.what());
        }
        spectra_touched = true;
        settings_read(s_);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        before.restore();
        if (spectra_touched) {
            // The input spectra of the settings as they were.
            try {
                settings_read(s_);
            } catch (const std::exception& again) {
                throw std::runtime_error(message + "\nThe previous settings' input spectra could not be read again either: " +
                                         again.what());
            }
        }
        update_GUI();
        throw std::runtime_error(message + "\nThe settings stay as they were.");
    }
    update_GUI();
}

}  // namespace tavo
