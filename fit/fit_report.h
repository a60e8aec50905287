#pragma once
// The fit report "FITPARS.TXT": one tab-separated row per inverted spectrum of
// a series, and for batch series two closing rows with the mean and the
// maximum of every column. Rows of simulated spectra also give the relative
// error of selected fitted parameters against the values that generated them.

#include <array>
#include <cstdint>
#include <string>

#include "core/state.h"
#include "core/types.h"

namespace tavo {

// Parameter numbers in the order in which every list of the report runs:
// the numbers 40..49 never appear, alpha (19) precedes beta (18), and f_nw (50)
// stands between dphi (29) and the bottom fractions (30..35).
inline constexpr std::array<int, 40> fit_report_order{
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19, 18, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 50, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

// File name of the report inside the inversion output directory.
inline constexpr const char* fitpars_file_name = "FITPARS.TXT";

// Relative error of a fitted value in per cent, 100 (actual / fw - 1); 0 when
// actual and fw agree within 1e-12, and fw below 1e-12 in magnitude is taken as 1e-12.
double fit_error_percent(const Fitparameters& rec);
// fit_error_percent as text with 3 significant digits.
std::string fit_error_text(const Fitparameters& rec);

// Writer of the fit report and keeper of the series statistics in State.
class FitReport {
  public:
    explicit FitReport(State& s);

    // Creates the last level of `dir` when missing (relative to path_exe unless
    // absolute), creates or truncates "FITPARS.TXT" in it,
    // writes the header, resets the statistics and leaves file_fitpars open. Throws
    // std::runtime_error "Directory <dir> cannot be created." (nothing opened or reset),
    // or std::invalid_argument for a batch parameter number outside 0..50. A file that
    // cannot be created is reported by the first row.
    void write_FITPARS_header(const std::string& dir);
    // Appends and flushes the row of the spectrum just inverted: `column` is the file
    // column (0 for simulated spectra), b1..b3 the batch values of this point. Throws
    // std::runtime_error naming the file when the row cannot be written.
    void write_fit_result_line(const std::string& name, int32_t column, double b1, double b2,
                               double b3);
    // Appends the "mean=" and "max=" rows when at least one row was counted, then closes
    // file_fitpars (also when nothing was counted). Throws std::runtime_error naming the
    // file when the report is incomplete (not created, a write or the close failed); the
    // file is closed in any case.
    void write_fit_statistics();
    // Closes file_fitpars without closing rows; throws as write_fit_statistics does
    // when the report is incomplete.
    void close_report();
    // Throws std::invalid_argument when a batch parameter number lies outside 0..50:
    // the report has no column for it.
    void check_batch_parameters() const;
    // Sets every statistic of the series to 0.
    void reset_fit_statistics();

    // Error fields of a row: sets fw of each batch parameter to its batch value in single
    // precision, then writes fit_error_text of each reported parameter whose sv is 1.
    void write_fit_errors(double b1, double b2, double b3);
    // Adds one row to the statistics: batch values, fill fraction, iterations, residual,
    // every reported actual value, the total bottom fraction and the errors.
    void accumulate_fit_statistics(double b1, double b2, double b3);
    // Adds |error| of every reported parameter to stat_sum_err and keeps the error of
    // largest magnitude in stat_max_err.
    void accumulate_fit_errors();

  private:
    State& s;

    // The bottom type whose forward fraction fills up the rest is a report column.
    bool fill_column_on() const;
    // The total bottom fraction is a report column for the shallow-water types 1, 2, 3, 7.
    bool sum_test_holds() const;
    // Throws the write error of the report file when the stream has failed.
    void check_stream(const char* what) const;
    // Throws, naming the spectrum and the value, when the residual or a reported
    // fitted value is not finite: such a row would pass a failed fit for a result.
    void check_finite_result(const std::string& name) const;
    // The mean or max closing row, without its line end.
    std::string closing_row(bool mean) const;
    // The mean (the sum over the number of rows counted) or the maximum of a
    // column, as text with `digits` significant digits.
    std::string statistic_text(bool mean, double sum, double max, int digits) const;
    // The numbers of batch parameters 1..3 (0: none).
    std::array<int32_t, 3> batch_parameters() const;
    // Creates the directory and opens the report file in it, as write_FITPARS_header says.
    void open_report_file(const std::string& dir);
    // The header's lines above the captions, each with its line end.
    std::string header_preamble() const;
    // Caption line 1: what each column is; without its line end.
    std::string column_kinds_caption() const;
    // Caption line 2: the column names; without its line end.
    std::string column_names_caption() const;
};

}  // namespace tavo
