// The Start button and the forward series: up to three nested parameter
// loops, one simulated spectrum per point, with offset, scale and noise, the
// change list and, when asked, the inversion of every simulated spectrum.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/number_format.h"
#include "core/parameters.h"
#include "core/scope_guard.h"
#include "run/engine_deps.h"
#include "run/loop_plan.h"
#include "run/run_engine.h"

namespace tavo {

RunEngine::RunEngine(State& s, RunHost& host)
    : s_(s), host_(host), parameters_(s, host.services()), batch_(s, host.services()), result_(s),
      run_start_(RunStartValues::of(s)) {
    host_.connect_pause_request(s_.streams.pause_request);
}

bool RunEngine::user_wants_to_stop() {
    host_.poll_input();
    if (user_break(s_, host_.services(), "Abort inversion?")) {
        summary_.stopped_by_user = true;
        return true;
    }
    return false;
}

bool RunEngine::may_begin_final_file(const std::string& path) {
    if (interrupts_received() < 2) return true;
    summary_.skipped_files.push_back(path);
    return false;
}

void RunEngine::write_final_settings_copy(const std::string& directory) {
    const std::string path = join_path(directory, ini_file_name);
    if (may_begin_final_file(path)) write_settings_copy(s_, run_start_, path);
}

RunSummary RunEngine::StartButtonClick() {
    summary_ = RunSummary{};
    // A run on spectra that could not be read would fit or simulate with
    // whatever the failed read left.
    if (!s_.run.unread_input.empty())
        throw std::runtime_error("Start is refused: these spectra could not be read:\n" +
                                 s_.run.unread_input +
                                 "\nRead them again (Options or File > Load INI-file).");
    s_.run.time_start = std::chrono::steady_clock::now();
    run_start_ = RunStartValues::of(s_);
    if (!s_.model_options.fl_fluo) {
        SpectrumUtils{s_}.clear_spectrum(*s_.spectra.spec_Lf);
        SpectrumUtils{s_}.clear_spectrum(*s_.spectra.spec_Rrs_fluo);
    }
    {
        // The depths are put back after every run, also after one that fails.
        const ScopedSetting<double> keep_zB_fw(s_.params.zB.fw), keep_zB_actual(s_.params.zB.actual);
        const ScopedSetting<double> keep_z_fw(s_.params.z.fw), keep_z_actual(s_.params.z.actual);
        ScopeGuard stop_clock([&] { s_.run.calc_time = elapsed_seconds(s_.run.time_start); });
        // The whole-spectrum model computes its irradiance into spec_Ed,
        // which holds the measured irradiance that the fits use: a series'
        // own fits use the irradiance of the spectrum it simulated, and
        // afterwards the measurement is back for the next run.
        const KeepMeasuredIrradiance keep_measured_Ed(s_);
        run_mode();
    }
    summary_.seconds = s_.run.calc_time;
    return summary_;
}

bool RunEngine::start_inverts_image() const {
    return s_.run.flag_2D_window && (s_.batch.fl_invert || s_.batch.fl_batch);
}

void RunEngine::run_mode() {
    // Deep water is water 1000 m deep.
    if (!s_.mode.fl_shallow) {
        s_.params.zB.fw = 1000;
        s_.params.zB.actual = 1000;
    }
    if (s_.run.nr_curves > 1) s_.run.nr_curves = 1;

    if (!s_.run.flag_2D_window) {
        if (s_.batch.fl_batch) {
            Run_Batch();
        } else if (!measurement_loaded_) {
            // Slot 1 holds whatever was plotted last; only a measurement is fitted.
            host_.services().message("No measured spectrum is loaded: File > Load loads one to invert.");
        } else {
            *s_.curves[1] = measurement_;
            Run_Invers();
            keep_fitted_values();
        }
    } else if (start_inverts_image()) {
        Run_Batch();
    } else if (s_.batch.fl_read_file) {
        Run_Invers();
        keep_fitted_values();
    }
}

void RunEngine::keep_fitted_values() {
    for (int n = 1; n <= max_parameters; ++n)
        summary_.fitted_values[static_cast<std::size_t>(n)] = s_.params.by_number(n)->actual;
}

namespace {

// The shortest text that reads back to v in single precision, as a loop
// value is set: "0.0312" for the value summed to 0.031200000000000002.
std::string shortest_single(float v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// A loop value outside its parameter's minimum and maximum would run the
// model where no other way of setting the parameter goes (the settings file
// refuses such a forward value): the series is refused before anything is
// computed or written. Each loop runs its values as LoopPoints does and sets
// them in single precision, in which they are compared.
void check_loop_values(const State& s, const LoopPlan& plan) {
    for (int k = 1; k <= 3; ++k) {
        const BatchLoop& loop = plan.loop[static_cast<std::size_t>(k)];
        const Fitparameters* p = loop.par == f_nw_batch_position ? &s.params.f_nw : s.params.by_number(loop.par);
        if (p == nullptr) continue;
        double v = loop.start;
        for (int32_t done = 0;;) {
            const float used = static_cast<float>(v);
            if (!(used >= static_cast<float>(p->min) && used <= static_cast<float>(p->max)))
                throw std::runtime_error("Batch loop " + std::to_string(k) + " sets " +
                                         batch_parameter_name(s, loop.par) + " to " + shortest_single(used) +
                                         ", outside the parameter's minimum " + shortest_number(p->min) +
                                         " and maximum " + shortest_number(p->max) +
                                         ": the series is not run.");
            v = loop.next(v);
            if (!loop.repeats(v, ++done)) break;
        }
    }
}

}  // namespace

void RunEngine::Run_Batch() {
    if (!s_.run.flag_2D_window && !(s_.batch.fl_invert && s_.batch.fl_read_file))
        check_loop_values(s_, make_loop_plan(s_));
    store_fit_flags(s_);
    store_fw(s_);
    // Every inversion of the series stores the forward values again (the
    // record keeps one copy only), which would leave the last point's values
    // behind; the series' own copy puts back the values from before it.
    std::array<double, max_parameters + 1> fw_before{};
    std::array<uint8_t, max_parameters + 1> fit_before{};
    for (int n = 1; n <= max_parameters; ++n) {
        fw_before[n] = s_.params.by_number(n)->fw;
        fit_before[n] = s_.params.by_number(n)->fit;
    }
    ScopeGuard restore([&] {
        restore_fit_flags(s_);
        restore_fw(s_);
        for (int n = 1; n <= max_parameters; ++n) {
            s_.params.by_number(n)->fw = fw_before[n];
            s_.params.by_number(n)->fit = fit_before[n];
        }
    });
    const std::vector<DirectoryLock> output_locks = prepare_series_outputs();
    if (s_.run.flag_2D_window) {
        if (s_.batch.fl_invert || s_.batch.fl_batch) Invert_2D();
        return;
    }
    if (s_.batch.fl_invert && s_.batch.fl_read_file)
        Invert_Files();
    else
        Forward_Mode();
}

std::string batch_spectrum_name(int i, int n) {
    std::string digits = std::to_string(i);
    const std::size_t width = std::to_string(n).size();
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return "B" + digits;
}

namespace {

// Closes an output file that a failed run leaves open, so that the rows
// written so far reach the disk.
void close_if_open(std::ofstream& f) {
    if (f.is_open()) f.close();
}

}  // namespace

void RunEngine::Forward_Mode() {
    const bool inverting = s_.batch.fl_invert;
    set_y_axis_caption(s_);
    s_.session.plot_title = "Simulated spectra";
    if (inverting) {
        store_actual(s_);
    } else {
        store_fw(s_);
        SimulatedSeries{s_}.autoscale_batch_corners();
        FarbenSucc(s_);
        host_.refresh_plot();
        s_.run.flag_clear_plot = false;
    }

    const LoopPlan plan = make_loop_plan(s_);
    for (const std::string& warning : plan.warnings) host_.services().warning(warning);
    const int64_t n_total = plan.total_count;
    const std::string n_text = std::to_string(n_total);

    // Table mode keeps every spectrum in a plot slot; more than the slots
    // there are fall back to one file per spectrum.
    const ScopedSetting<bool> keep_fw(s_.session.fl_fw);
    const ScopedSetting<bool> keep_sv_table(s_.forward.fl_sv_table);
    ScopeGuard end_of_series([&] {
        s_.run.flag_spec_loaded = false;
        s_.run.flag_clear_plot = true;
    });
    // Files a failed run leaves open are closed with what they hold.
    FailureGuard close_files([&] {
        close_if_open(s_.streams.file_changes);
        close_if_open(s_.streams.file_fitpars);
    });
    if (n_total > max_curves) s_.forward.fl_sv_table = false;
    const bool table_mode = s_.forward.fl_b_SaveFwd && s_.forward.fl_sv_table && !inverting;

    s_.run.curve_index = 1;
    s_.run.nr_curves = 1;
    host_.show_counter("", true);
    s_.session.fl_fw = true;
    if (s_.model_options.fl_Y_exp) AnalyticSpectra{s_}.calc_aY(s_.params.S.fw);
    AnalyticSpectra{s_}.calc_bb_Mie();
    if (s_.forward.fl_b_SaveFwd) write_CHANGES_header(s_, s_.directories.dir_svFwd);

    LoopPoints points(plan);
    LoopPoint point;
    int64_t count = 0;
    while (points.next(point)) {
        count = point.index;
        set_loop_parameters(plan, point);
        simulate_point();
        if (!inverting && s_.run.curve_index == 1) host_.refresh_plot();
        const std::string name =
            batch_spectrum_name(static_cast<int>(count), static_cast<int>(n_total));
        if (s_.forward.fl_b_SaveFwd) save_simulated_point(name, point, count, table_mode);
        if (inverting) invert_simulated_point(name, point);
        host_.show_counter(std::to_string(count) + "/" + n_text, n_total > 1);
        if (user_wants_to_stop()) break;
    }
    summary_.spectra_computed = count;
    finish_forward_series(inverting, table_mode, count);
}

void RunEngine::set_loop_parameters(const LoopPlan& plan, const LoopPoint& point) {
    // The loops from the one that changed inwards set their parameters again,
    // outer before inner; par_number keeps the number handed over last.
    for (int k = point.first_changed; k <= 3; ++k) {
        s_.batch.par_number = plan.loop[k].par;
        set_par_by_number(s_, plan.loop[k].par, used_value(point, k));
    }
}

void RunEngine::simulate_point() {
    // The spectrum of the current type into the next slot.
    if (s_.run.curve_index < 1 || s_.run.curve_index > max_curves)
        throw std::logic_error("Forward series: plot slot " + std::to_string(s_.run.curve_index) +
                               " does not exist.");
    Attr_spec& slot = *s_.curves[s_.run.curve_index];
    if (const SpectrumTypeRow* row = spectrum_type_row(s_.mode.spec_type)) {
        if (row->bottom_brdf == BottomBrdfRule::on) s_.model_options.fl_bottom_BRDF = true;
        if (row->bottom_brdf == BottomBrdfRule::off) s_.model_options.fl_bottom_BRDF = false;
    }
    ForwardModel model{s_};
    model.calc_spectrum();
    if (Attr_spec* result = model.result_spectrum(s_.mode.spec_type)) {
        result->sim = true;
        slot = *result;
    }
    SimulatedSeries{s_}.apply_offset_scale(slot.y);
    SimulatedSeries{s_}.apply_noise_resolution(slot.y, random_);
    calc_spectrum_average(s_, slot);
}

void RunEngine::save_simulated_point(const std::string& name, const LoopPoint& point,
                                     int64_t count, bool table_mode) {
    const std::string file_name = name + "." + s_.session.ext_fwd;
    if (table_mode) {
        s_.run.curve_index = s_.run.curve_index + 1;
        s_.run.nr_curves = static_cast<int32_t>(count);
    } else {
        s_.run.nr_curves = 1;
        write_spectra_table(s_, join_path(s_.directories.dir_svFwd, file_name));
    }
    write_CHANGES_line(s_, file_name, used_value(point, 1), used_value(point, 2), used_value(point, 3));
}

void RunEngine::invert_simulated_point(const std::string& name, const LoopPoint& point) {
    s_.run.flag_clear_plot = true;
    s_.session.fl_fw = false;
    if (s_.model_options.fl_Y_exp) AnalyticSpectra{s_}.calc_aY(s_.params.S.actual);
    AnalyticSpectra{s_}.calc_bb_Mie();
    if (s_.fit_tuning.fl_b_Reset) store_actual(s_);
    Run_Invers();
    if (point.index == 1) FitReport{s_}.write_FITPARS_header(s_.directories.dir_svInv);
    // The fitted spectrum is on disk before the report names it.
    if (s_.data_format.fl_b_SaveInv)
        write_fit_spectrum(s_, join_path(s_.directories.dir_svInv, name + "." + s_.session.ext_inv));
    FitReport{s_}.write_fit_result_line(name, 0, used_value(point, 1), used_value(point, 2), used_value(point, 3));
    s_.session.fl_fw = true;
    if (s_.model_options.fl_Y_exp) AnalyticSpectra{s_}.calc_aY(s_.params.S.fw);
    AnalyticSpectra{s_}.calc_bb_Mie();
    if (s_.fit_tuning.fl_b_Reset) restore_actual(s_);
}

void RunEngine::finish_forward_series(bool inverting, bool table_mode, int64_t count) {
    if (s_.forward.fl_b_SaveFwd) {
        s_.run.calc_time = elapsed_seconds(s_.run.time_start);
        if (s_.batch.fl_sv_time) {
            s_.streams.file_changes << "\r\n"
                            << "Calculation time = " << format_significant(s_.run.calc_time, 3)
                            << " sec\r\n";
            if (!s_.streams.file_changes)
                throw std::runtime_error("Cannot write the change list CHANGES.TXT in " +
                                         s_.directories.dir_svFwd);
        }
        if (!s_.streams.file_changes.close())
            throw std::runtime_error("Error writing file " + s_.streams.file_changes.final_path());
        write_final_settings_copy(s_.directories.dir_svFwd);
    }
    if (inverting) {
        if (s_.batch.fl_fitpars_stat)
            FitReport{s_}.write_fit_statistics();
        else
            FitReport{s_}.close_report();
        // The forward directory exists only when the series saved its spectra;
        // the copy of the settings needs it in any case. A series that saved
        // its spectra has written the copy already: once is enough, and a
        // second write is one more chance to fail on a nearly full disk.
        if (!s_.forward.fl_b_SaveFwd) {
            if (!create_last_directory_level(resolve_path(s_.session.path_exe, s_.directories.dir_svFwd)))
                throw std::runtime_error("Directory " + s_.directories.dir_svFwd + " cannot be created.");
            write_final_settings_copy(s_.directories.dir_svFwd);
        }
    }
    if (!inverting) restore_fw(s_);
    host_.show_counter("N = " + std::to_string(count), count > 1);

    s_.run.flag_clear_plot = true;
    // A table of one or two spectra is written too: the change list names
    // them, so they must exist.
    const std::string table = join_path(s_.directories.dir_svFwd, "SPEC." + s_.session.ext_fwd);
    if ((s_.run.nr_curves > 2 || (table_mode && s_.run.nr_curves >= 1 && count >= 1)) && may_begin_final_file(table)) {
        write_spectra_table(s_, table);
        host_.refresh_plot();
    }
}

}  // namespace tavo
