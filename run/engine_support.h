#pragma once
// Small helpers that the run modes share.

#include <chrono>
#include <optional>
#include <string>

#include "core/scope_guard.h"
#include "core/state.h"

namespace tavo {

// Seconds (with milliseconds) from start until now, on the monotonic clock.
double elapsed_seconds(std::chrono::steady_clock::time_point start);

// Writes the copy of the settings beside the results: directory + "/TAVO4.INI"
// from the template "TAVO4.INI" in path_exe. Throws when it cannot be written.
void write_settings_copy(const State& s, const std::string& directory);

// The measured spectrum m becomes the measurement of the spectrum type: the
// record of that type (spectrum_of_type), which the model reads where it
// takes a measurement of it (the reflectance R in the light reflected back
// down below the surface), with the caption of the y axis; an irradiance is
// multiplied by mult_Ed there with fl_Ed. Types without a record: nothing.
void set_measurement_of_type(State& s, const Attr_spec& m);

// Keeps the measured irradiance that the fits use with "use Ed measurement"
// (fl_use_Ed) for the scope: the whole-spectrum model computes its own
// irradiance into the same record, spec_Ed. Keeps nothing with the switch off.
class KeepMeasuredIrradiance {
  public:
    explicit KeepMeasuredIrradiance(State& s) {
        if (s.fit_tuning.fl_use_Ed) kept_.emplace(*s.spectra.spec_Ed);
    }

  private:
    std::optional<ScopedSetting<Attr_spec>> kept_;
};

}  // namespace tavo
