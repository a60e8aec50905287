#include "fit/fit_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/state.h"

#ifndef TAVO_FIT_GOLDEN_DIR
#error "TAVO_FIT_GOLDEN_DIR must name the directory of the golden report files"
#endif

namespace tavo {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string golden(const std::string& name) {
    const fs::path path = fs::path(TAVO_FIT_GOLDEN_DIR) / name;
    EXPECT_TRUE(fs::exists(path)) << path;
    return read_bytes(path);
}

// A fill fraction as the rows write it, for the few values used here.
std::string format_fill(double fw) {
    if (fw == 0.25) return "0.2500\t";
    if (fw == 0.125) return "0.1250\t";
    if (fw == 0.625) return "0.6250\t";
    ADD_FAILURE() << "no text known for " << fw;
    return {};
}

// Lines of a report split at CR LF; a last line without line end is kept as it is.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A fresh State whose program directory is a temporary directory of this test, with
// every fit and report flag cleared, so that each case switches on what it reports.
class FitReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "tavo_fit_report_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        s = std::make_unique<State>();
        s->session.path_exe = dir.string() + "/";
        set_parameter_names(*s);
        for (int k = 1; k <= max_parameters; ++k) {
            s->params.by_number(k)->fit = 0;
            s->params.by_number(k)->sv = 0;
        }
        s->mode.fl_shallow = false;
        s->data_format.fl_multi = false;
        s->batch.fl_read_file = false;
        s->forward.bottom_fill = 255;
        s->mode.spec_type = type_Rrs;
    }
    void TearDown() override {
        if (s && s->streams.file_fitpars.is_open()) s->streams.file_fitpars.abandon();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void set_batch(int32_t p1, int32_t p2, int32_t p3) {
        s->batch.batch_par1 = p1;
        s->batch.batch_par2 = p2;
        s->batch.batch_par3 = p3;
    }
    // Fit result of one spectrum as the fit engine leaves it.
    void set_fit_result(int32_t iterations, double residuum) {
        s->run.fit_iterations = iterations;
        s->run.fit_residuum = residuum;
    }
    fs::path report_path() const { return dir / "out" / "FITPARS.TXT"; }
    std::string report_text() const { return read_bytes(report_path()); }
    // The report while it is written: under its temporary name until it is closed.
    std::string open_report_text() const { return read_bytes(temporary_name(report_path().string())); }
    // The directory as the callers pass it: a relative path with a trailing backslash.
    static std::string out_dir() { return "out\\"; }

    fs::path dir;
    std::unique_ptr<State> s;
};

// ---------------------------------------------------------------------------------------------
// Relative error of one parameter

TEST(FitErrorPercent, ZeroGuardAndRelativeError) {
    struct Case {
        double actual, fw;
        double expected;  // 100 (a / w - 1), computed here from the definition
    };
    const Case cases[] = {
        {1.0, 1.0, 0.0},
        {1.0 + 4e-13, 1.0, 0.0},  // equal within 1e-12: no error at all
        {1.0 + 4e-12, 1.0, 100 * ((1.0 + 4e-12) / 1.0 - 1)},
        {0.5, 0.0, 100 * (0.5 / 1e-12 - 1)},     // a vanishing true value is taken as 1e-12
        {0.5, -1e-13, 100 * (0.5 / 1e-12 - 1)},  // also a tiny negative one
        {0.0, 0.0, 0.0},
        {1.25, 1.0, 25.0},
        {0.75, 1.0, -25.0},
        {0.7, 1.0, 100 * (0.7 / 1.0 - 1)},
        {-3.0, 2.0, 100 * (-3.0 / 2.0 - 1)},
        {2e-12, 0.0, 100 * (2e-12 / 1e-12 - 1)},
    };
    for (const Case& c : cases) {
        Fitparameters rec;
        rec.actual = c.actual;
        rec.fw = c.fw;
        EXPECT_DOUBLE_EQ(fit_error_percent(rec), c.expected) << c.actual << " vs " << c.fw;
    }
}

TEST(FitErrorPercent, TextHasThreeSignificantDigits) {
    struct Case {
        double actual, fw;
        const char* expected;
    };
    const Case cases[] = {
        {1.0, 1.0, "0"},
        {1.25, 1.0, "25.0"},
        {0.7, 1.0, "-30.0"},
        {1.125, 1.0, "12.5"},
        {1.0 - 0.00125, 1.0, "-0.125"},
        {0.5, 0.0, "5.00E+13"},
        {11.0, 1.0, "1000"},
    };
    for (const Case& c : cases) {
        Fitparameters rec;
        rec.actual = c.actual;
        rec.fw = c.fw;
        EXPECT_EQ(fit_error_text(rec), c.expected) << c.actual << " vs " << c.fw;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole reports against golden files. Every golden file was derived by hand from the
// layout rules of the report (captions, field order, TABs, CR LF, the digits and widths
// of each field), with values chosen so that their formatted text is known exactly.

// Batch series of simulated spectra over C[0] and C_X: fwd captions, the report order
// (alpha before beta, f_nw after dphi and before fA[0]), errors against the batch
// values, and the mean and max rows; a negative f_nw in every row has the maximum 0.
// Golden file: tests/fit/golden/batch_errors.txt.
TEST_F(FitReportTest, BatchSeriesWithErrorsMatchesGolden) {
    set_batch(1, 7, 0);
    for (int k : {1, 7, 18, 19, 50, 30}) s->params.by_number(k)->fit = 1;
    s->params.C[0].sv = 1;
    s->params.C_X.sv = 1;
    s->params.alpha.actual = 0.5;
    s->params.beta.actual = 0.25;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());

    struct Row {
        const char* name;
        double b1, b2;
        int32_t iter;
        double resid, c0, c_x, f_nw;
    };
    const Row rows[] = {{"R0001", 1, 2, 10, 0.125, 1.25, 1.5, -0.5},
                        {"R0002", 1, 4, 10, 0.25, 0.75, 5, -0.25},
                        {"R0003", 2, 2, 11, 0.5, 2.5, 2, -0.125}};
    for (const Row& r : rows) {
        set_fit_result(r.iter, r.resid);
        s->params.C[0].actual = r.c0;
        s->params.C_X.actual = r.c_x;
        s->params.f_nw.actual = r.f_nw;
        report.write_fit_result_line(r.name, 0, r.b1, r.b2, 0);
    }
    report.write_fit_statistics();
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
    EXPECT_EQ(report_text(), golden("batch_errors.txt"));
}

// Shallow water, remote sensing reflectance, bottom type 2 fills up the fractions:
// fill column fA'[2], the "sum" column with its two blanks in caption line 2, batch
// loops 1 and 3 without loop 2, and the total bottom fraction in the closing rows.
// Golden file: tests/fit/golden/shallow_fill_sum.txt.
TEST_F(FitReportTest, ShallowFillAndSumColumnsMatchGolden) {
    set_batch(26, 0, 25);
    s->mode.fl_shallow = true;
    s->mode.spec_type = type_Rrs;
    s->forward.bottom_fill = 2;
    for (int k : {26, 30, 31}) s->params.by_number(k)->fit = 1;
    s->params.zB.sv = 1;
    s->params.fA[0].fw = 0.25;
    s->params.fA[1].fw = 0.25;
    s->params.fA[2].fw = 0.5;
    s->params.fA[2].actual = 0.5;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());

    set_fit_result(20, 0.0625);
    s->params.zB.actual = 2.5;
    s->params.fA[0].actual = 0.25;
    s->params.fA[1].actual = 0.125;
    report.write_fit_result_line("S1", 0, 2, 0, 0.5);
    set_fit_result(30, 0.125);
    s->params.zB.actual = 3;
    s->params.fA[0].actual = 0.5;
    s->params.fA[1].actual = 0.25;
    report.write_fit_result_line("S2", 0, 4, 0, 0.5);
    report.write_fit_statistics();
    EXPECT_EQ(report_text(), golden("shallow_fill_sum.txt"));
}

// Inversion of multi-column measurement files: no batch columns, the "Input Files"
// line with the mask as given, an empty caption field and " col" for the column
// numbers right-aligned in 3, no error line, captions or fields, and no closing rows.
// Golden file: tests/fit/golden/files_multi.txt.
TEST_F(FitReportTest, FileInversionWithColumnsMatchesGolden) {
    set_batch(0, 0, 0);
    s->batch.fl_read_file = true;
    s->data_format.fl_multi = true;
    s->directories.mask_ldBatch = "data\\meas\\*.asc";
    s->params.C[0].fit = 1;
    s->params.C_Y.fit = 1;
    s->params.C[0].sv = 1;  // no true values are known: no error is reported
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());

    set_fit_result(15, 0.0123);
    s->params.C[0].actual = 1.25;
    s->params.C_Y.actual = 0.5;
    report.write_fit_result_line("meas1", 2, 0, 0, 0);
    set_fit_result(7, 0.5);
    s->params.C[0].actual = 2;
    s->params.C_Y.actual = 0.125;
    report.write_fit_result_line("meas1", 12, 0, 0, 0);
    report.write_fit_statistics();
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
    EXPECT_EQ(report_text(), golden("files_multi.txt"));
    for (int k = 1; k <= max_parameters; ++k) EXPECT_EQ(s->run.stat_sum_err[k], 0) << k;
}

// A batch series whose first batch parameter is "none": the "Input Files" line
// appears, the second loop's column and the errors are written, nothing is counted,
// so the report ends with the last row's line end and has no closing rows.
// Golden file: tests/fit/golden/no_batch_parameter.txt.
TEST_F(FitReportTest, SeriesWithoutFirstBatchParameterMatchesGolden) {
    set_batch(0, 7, 0);
    s->params.C_X.fit = 1;
    s->params.C_X.sv = 1;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    set_fit_result(5, 0.125);
    s->params.C_X.actual = 2.5;
    report.write_fit_result_line("F1", 0, 0, 2, 0);
    EXPECT_EQ(s->run.stat_count, 0);
    report.write_fit_statistics();
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
    EXPECT_EQ(report_text(), golden("no_batch_parameter.txt"));
}

// Downwelling irradiance in shallow water: captions and rows have no sum column, but
// the closing rows carry the total bottom fraction (3 digits in 8, three blanks).
// Golden file: tests/fit/golden/type0_shallow.txt.
TEST_F(FitReportTest, IrradianceInShallowWaterClosesWithBottomFractionMatchesGolden) {
    set_batch(12, 0, 0);
    s->mode.fl_shallow = true;
    s->mode.spec_type = type_Ed;
    s->params.C_Y.fit = 1;
    s->params.fA[0].actual = 1;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    set_fit_result(3, 0.25);
    s->params.C_Y.actual = 0.5;
    report.write_fit_result_line("E1", 0, 20, 0, 0);
    report.write_fit_statistics();
    EXPECT_EQ(report_text(), golden("type0_shallow.txt"));
}

// ---------------------------------------------------------------------------------------------
// Layout switches

TEST_F(FitReportTest, FillColumnOnlyForShallowWaterAndABottomType) {
    struct Case {
        bool shallow;
        uint8_t bottom_fill;
        bool fill_column;
    };
    // 255 and 128..254 are negative as signed bytes: no bottom type. 6..127 name no
    // bottom type either; taking them as one would address a fraction that does not exist.
    const Case cases[] = {{true, 0, true},    {true, 2, true},    {true, 5, true},
                          {true, 6, false},   {true, 127, false}, {true, 128, false},
                          {true, 255, false}, {false, 2, false},  {false, 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "shallow " << c.shallow << ", bottom_fill " << int(c.bottom_fill));
        set_batch(1, 0, 0);
        s->mode.fl_shallow = c.shallow;
        s->mode.spec_type = type_Ed;
        s->forward.bottom_fill = c.bottom_fill;
        s->params.fA[0].fw = 0.25;
        s->params.fA[2].fw = 0.125;
        s->params.fA[5].fw = 0.625;
        FitReport report(*s);
        report.write_FITPARS_header(out_dir());
        set_fit_result(1, 0.5);
        report.write_fit_result_line("x", 0, 1, 0, 0);
        report.write_fit_statistics();
        const std::vector<std::string> lines = crlf_lines(report_text());
        ASSERT_EQ(lines.size(), 14u);
        const std::string fill_caption = "fA'[" + std::to_string(c.bottom_fill) + "]";
        EXPECT_EQ(lines[7], c.fill_column ? "\t\tfwd\tfwd\tinv\t" : "\t\tfwd\tinv\t");
        EXPECT_EQ(lines[8], c.fill_column ? "File\tC[0]\t" + fill_caption + "\tIter\tResid\t"
                                          : "File\tC[0]\tIter\tResid\t");
        const double fill_fw = s->params.fA[c.bottom_fill <= 5 ? c.bottom_fill : 0].fw;
        const std::string fill = format_fill(fill_fw);
        EXPECT_EQ(lines[10], c.fill_column ? "x\t1\t" + fill + "1\t0.500\t" : "x\t1\t1\t0.500\t");
        EXPECT_EQ(s->run.stat_sum_fill, c.fill_column ? fill_fw : 0.0);
        EXPECT_EQ(
            lines[12].rfind(
                c.fill_column ? "mean=\t1\t" + fill + "         1 " : "mean=\t1\t         1 ", 0),
            0u)
            << lines[12];
    }
}

TEST_F(FitReportTest, SumColumnOnlyForShallowRadianceAndReflectanceTypes) {
    for (bool shallow : {false, true}) {
        for (int type = 0; type <= 9; ++type) {
            SCOPED_TRACE(::testing::Message() << "shallow " << shallow << ", type " << type);
            set_batch(0, 0, 0);
            s->batch.fl_read_file = true;
            s->mode.fl_shallow = shallow;
            s->mode.spec_type = static_cast<uint8_t>(type);
            s->params.fA[0].actual = 0.5;
            s->params.fA[3].actual = 0.25;
            FitReport report(*s);
            report.write_FITPARS_header(out_dir());
            set_fit_result(2, 0.25);
            report.write_fit_result_line("x", 0, 0, 0, 0);
            report.write_fit_statistics();
            const bool sum = shallow && (type == 1 || type == 2 || type == 3 || type == 7);
            const std::vector<std::string> lines = crlf_lines(report_text());
            ASSERT_EQ(lines.size(), 11u);
            EXPECT_EQ(lines[7], sum ? "\t\tinv\tsum\t" : "\t\tinv\t");
            EXPECT_EQ(lines[8], sum ? "File\tIter\tResid\tfA[i]\t  " : "File\tIter\tResid\t");
            EXPECT_EQ(lines[10], sum ? "x\t2\t0.250\t0.7500\t" : "x\t2\t0.250\t");
        }
    }
}

TEST_F(FitReportTest, ClosingRowsHaveNoColumnField) {
    set_batch(1, 0, 0);
    s->batch.fl_read_file = true;
    s->data_format.fl_multi = true;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    set_fit_result(1, 0.5);
    report.write_fit_result_line("x", 3, 1, 0, 0);
    report.write_fit_statistics();
    const std::vector<std::string> lines = crlf_lines(report_text());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[6], "\t\tfwd\t\tinv\t");
    EXPECT_EQ(lines[7], "File\t col\tC[0]\tIter\tResid\t");
    EXPECT_EQ(lines[9], "x\t  3\t1\t1\t0.500\t");
    EXPECT_EQ(lines[11], "mean=\t1\t         1     0.5000 ");
    EXPECT_EQ(lines[12], "max=\t1\t         1     0.5000 ");
}

TEST_F(FitReportTest, ReportOrderCoversFortyParametersWithoutTheUnnamedOnes) {
    set_batch(0, 0, 0);
    for (int k = 1; k <= max_parameters; ++k) {
        s->params.by_number(k)->fit = 1;
        s->params.by_number(k)->sv = 1;
    }
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    report.write_fit_statistics();
    const std::vector<std::string> lines = crlf_lines(report_text());
    ASSERT_EQ(lines.size(), 11u);
    std::string names;
    for (const char* n : {"C[0]",   "C[1]",  "C[2]",  "C[3]",  "C[4]", "C[5]", "C_X",   "C_Mie",
                          "C_Y",    "S",     "n",     "T_W",   "Q",    "fluo", "rho_L", "rho_dd",
                          "rho_ds", "alpha", "beta",  "f_dd",  "f_ds", "H_oz", "WV",    "f",
                          "z",      "zB",    "sun",   "view",  "dphi", "f_nw", "fA[0]", "fA[1]",
                          "fA[2]",  "fA[3]", "fA[4]", "fA[5]", "C_D",  "g_dd", "g_dsr", "g_dsa"})
        names += std::string(n) + "\t";
    EXPECT_EQ(lines[9], "File\tIter\tResid\t" + names + names);
    std::string captions = "\t\tinv\t";
    for (int i = 0; i < 40; ++i) captions += "inv\t";
    for (int i = 0; i < 40; ++i) captions += "error\t";
    EXPECT_EQ(lines[8], captions);
}

// ---------------------------------------------------------------------------------------------
// Statistics of the series

TEST_F(FitReportTest, IterationMeanIsTruncatedAndMaximumIsKept) {
    set_batch(1, 0, 0);
    s->batch.fl_read_file = true;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    for (int32_t iter : {10, 10, 11}) {
        set_fit_result(iter, 0.5);
        report.write_fit_result_line("x", 0, 1, 0, 0);
    }
    EXPECT_EQ(s->run.stat_count, 3);
    EXPECT_EQ(s->run.stat_sum_iter, 31);
    EXPECT_EQ(s->run.stat_max_iter, 11);
    report.write_fit_statistics();
    const std::vector<std::string> lines = crlf_lines(report_text());
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[13], "mean=\t1\t        10     0.5000 ");
    EXPECT_EQ(lines[14], "max=\t1\t        11     0.5000 ");
}

TEST_F(FitReportTest, ErrorMaximumKeepsSignAndMeanAveragesMagnitudes) {
    set_batch(9, 0, 0);  // C_Y is the batch parameter: fw follows the batch value
    s->params.C_Y.fit = 1;
    s->params.C_Y.sv = 1;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    set_fit_result(1, 0.5);
    s->params.C_Y.actual = 0.7;
    report.write_fit_result_line("a", 0, 1, 0, 0);
    s->params.C_Y.actual = 1.2;
    report.write_fit_result_line("b", 0, 1, 0, 0);

    const double e1 = 100 * (0.7 / 1.0 - 1);
    const double e2 = 100 * (1.2 / 1.0 - 1);
    EXPECT_DOUBLE_EQ(s->run.stat_max_err[9], e1);
    EXPECT_DOUBLE_EQ(s->run.stat_sum_err[9], std::fabs(e1) + std::fabs(e2));
    report.write_fit_statistics();
    const std::vector<std::string> lines = crlf_lines(report_text());
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[10], "a\t1\t1\t0.500\t0.7000\t-30.0\t");
    EXPECT_EQ(lines[11], "b\t1\t1\t0.500\t1.200\t20.0\t");
    EXPECT_EQ(lines[13], "mean=\t1\t         1     0.5000 0.9500\t25.0\t");
    EXPECT_EQ(lines[14], "max=\t1\t         1     0.5000 1.200\t-30.0\t");
}

TEST_F(FitReportTest, BatchMaximumHasLargestMagnitudeWithSign) {
    set_batch(1, 7, 9);
    s->batch.fl_read_file = true;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    struct Point {
        double b1, b2, b3;
    };
    for (const Point& p : {Point{2, -1, 0.5}, Point{-5, -3, -0.25}, Point{3, 2, 0.125}}) {
        set_fit_result(1, 0);
        report.write_fit_result_line("x", 0, p.b1, p.b2, p.b3);
    }
    EXPECT_EQ(s->run.stat_max_batch[1], -5);
    EXPECT_EQ(s->run.stat_max_batch[2], -3);
    EXPECT_EQ(s->run.stat_max_batch[3], 0.5);
    EXPECT_EQ(s->run.stat_sum_batch[1], 0);
    EXPECT_EQ(s->run.stat_sum_batch[2], -2);
    EXPECT_EQ(s->run.stat_sum_batch[3], 0.375);
}

TEST_F(FitReportTest, MaximaNeverFallBelowZeroAndUnreportedNumbersStayZero) {
    set_batch(1, 0, 0);
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    s->params.C_X.actual = -2;
    s->params.fA[1].actual = -0.5;
    s->params.dummy.actual = 3;  // number 45 is not in the report order
    s->params.dummy.fw = 1;
    s->params.test.actual = 7;  // nor is 46
    set_fit_result(4, -1);
    report.write_fit_result_line("x", 0, 1, 0, 0);
    report.write_fit_result_line("y", 0, 1, 0, 0);
    EXPECT_EQ(s->run.stat_sum_par[7], -4);
    EXPECT_EQ(s->run.stat_max_par[7], 0);
    EXPECT_EQ(s->run.stat_sum_fA, -1);
    EXPECT_EQ(s->run.stat_max_fA, 0);
    EXPECT_EQ(s->run.stat_sum_resid, -2);
    EXPECT_EQ(s->run.stat_max_resid, 0);
    for (int k = 40; k <= 49; ++k) {
        EXPECT_EQ(s->run.stat_sum_par[k], 0) << k;
        EXPECT_EQ(s->run.stat_max_par[k], 0) << k;
        EXPECT_EQ(s->run.stat_sum_err[k], 0) << k;
        EXPECT_EQ(s->run.stat_max_err[k], 0) << k;
    }
    // C_X has fw 0: its error against the guarded divisor is counted, though not reported.
    EXPECT_DOUBLE_EQ(s->run.stat_max_err[7], 100 * (-2 / 1e-12 - 1));
}

TEST_F(FitReportTest, ErrorStatisticsOnlyForSimulatedSpectra) {
    for (bool read_file : {false, true}) {
        SCOPED_TRACE(read_file);
        set_batch(1, 0, 0);
        s->batch.fl_read_file = read_file;
        FitReport report(*s);
        report.write_FITPARS_header(out_dir());
        s->params.C_Y.fw = 2;
        s->params.C_Y.actual = 3;
        set_fit_result(1, 0);
        report.write_fit_result_line("x", 0, 1, 0, 0);
        EXPECT_EQ(s->run.stat_sum_err[9], read_file ? 0 : 100 * (3.0 / 2.0 - 1));
        report.write_fit_statistics();
    }
}

TEST_F(FitReportTest, IterationSumOfALongSeriesDoesNotOverflow) {
    set_batch(1, 0, 0);
    s->batch.fl_read_file = true;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    const int32_t big = std::numeric_limits<int32_t>::max() - 5;
    set_fit_result(big, 0.5);
    report.write_fit_result_line("x", 0, 1, 0, 0);
    report.write_fit_result_line("y", 0, 1, 0, 0);
    EXPECT_EQ(s->run.stat_sum_iter, 2 * static_cast<int64_t>(big));
    report.write_fit_statistics();
    const std::vector<std::string> lines = crlf_lines(report_text());
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[12], "mean=\t1\t" + std::to_string(big) + "     0.5000 ");
}

TEST_F(FitReportTest, HeaderResetsEveryStatistic) {
    s->run.stat_count = 3;
    s->run.stat_sum_batch = {1, 2, 3, 4};
    s->run.stat_max_batch = {1, 2, 3, 4};
    s->run.stat_sum_fill = s->run.stat_max_fill = 1;
    s->run.stat_sum_iter = 9;
    s->run.stat_max_iter = 9;
    s->run.stat_sum_resid = s->run.stat_max_resid = 1;
    s->run.stat_sum_fA = s->run.stat_max_fA = 1;
    s->run.stat_sum_par.fill(1);
    s->run.stat_max_par.fill(1);
    s->run.stat_sum_err.fill(1);
    s->run.stat_max_err.fill(1);
    FitReport(*s).write_FITPARS_header(out_dir());
    EXPECT_EQ(s->run.stat_count, 0);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(s->run.stat_sum_batch[i], 0);
        EXPECT_EQ(s->run.stat_max_batch[i], 0);
    }
    EXPECT_EQ(s->run.stat_sum_fill, 0);
    EXPECT_EQ(s->run.stat_max_fill, 0);
    EXPECT_EQ(s->run.stat_sum_iter, 0);
    EXPECT_EQ(s->run.stat_max_iter, 0);
    EXPECT_EQ(s->run.stat_sum_resid, 0);
    EXPECT_EQ(s->run.stat_max_resid, 0);
    EXPECT_EQ(s->run.stat_sum_fA, 0);
    EXPECT_EQ(s->run.stat_max_fA, 0);
    for (int k = 0; k <= max_parameters; ++k) {
        EXPECT_EQ(s->run.stat_sum_par[k], 0);
        EXPECT_EQ(s->run.stat_max_par[k], 0);
        EXPECT_EQ(s->run.stat_sum_err[k], 0);
        EXPECT_EQ(s->run.stat_max_err[k], 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Errors against the values that generated the spectrum

TEST_F(FitReportTest, ErrorsUseBatchValuesInSinglePrecision) {
    set_batch(1, 7, 0);
    s->params.C[0].sv = 1;
    s->params.C_X.sv = 1;
    s->params.C[0].fw = 5;  // stale forward values from an earlier point of the series
    s->params.C_X.fw = 5;
    // The fit found exactly the single-precision values the series passed.
    s->params.C[0].actual = static_cast<double>(0.1f);
    s->params.C_X.actual = static_cast<double>(0.3f);
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    set_fit_result(1, 0.5);
    report.write_fit_result_line("x", 0, 0.1, 0.3, 0);
    EXPECT_EQ(s->params.C[0].fw, static_cast<double>(0.1f));
    EXPECT_EQ(s->params.C_X.fw, static_cast<double>(0.3f));
    const std::vector<std::string> lines = crlf_lines(open_report_text());
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10], "x\t0.1000\t0.3000\t1\t0.500\t0\t0\t");
    EXPECT_EQ(s->run.stat_sum_err[1], 0);
    EXPECT_EQ(s->run.stat_sum_err[7], 0);
}

// ---------------------------------------------------------------------------------------------
// File handling

TEST_F(FitReportTest, EachRowIsOnDiskBeforeTheReportIsClosed) {
    set_batch(1, 0, 0);
    s->batch.fl_read_file = true;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    const std::string header = open_report_text();
    EXPECT_EQ(crlf_lines(header).size(), 9u);
    set_fit_result(3, 0.5);
    report.write_fit_result_line("first", 0, 1, 0, 0);
    EXPECT_TRUE(s->streams.file_fitpars.is_open());
    EXPECT_EQ(open_report_text(), header + "first\t1\t3\t0.500\t\r\n");
    report.write_fit_result_line("second", 0, 2, 0, 0);
    const std::string rows = header + "first\t1\t3\t0.500\t\r\nsecond\t2.000\t3\t0.500\t\r\n";
    EXPECT_EQ(open_report_text(), rows);
    // Under its final name the report appears only complete, when it is closed.
    EXPECT_FALSE(fs::exists(report_path()));
    report.write_fit_statistics();
    EXPECT_EQ(report_text().substr(0, rows.size()), rows);
    EXPECT_FALSE(fs::exists(temporary_name(report_path().string())));
}

TEST_F(FitReportTest, RowOfAFitWithoutFiniteResultIsRefused) {
    set_batch(1, 0, 0);
    s->batch.fl_read_file = true;
    s->params.C[0].fit = 1;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    const std::string header = open_report_text();
    struct Case {
        double residual, c0;
        std::string message;  // empty: written
    };
    const std::string tail = ", not a finite number; no row of " + report_path().string() +
                             " is written for it";
    const Case cases[] = {
        {0.5, 1, ""},
        {std::numeric_limits<double>::infinity(), 1, "The fit of B7 gives the residual = inf" + tail},
        {0.5, std::nan(""), "The fit of B7 gives C[0] = nan" + tail},
        {0.5, -std::numeric_limits<double>::infinity(), "The fit of B7 gives C[0] = -inf" + tail},
    };
    int rows = 0;
    for (const Case& c : cases) {
        s->run.fit_residuum = c.residual;
        s->params.C[0].actual = c.c0;
        if (c.message.empty()) {
            report.write_fit_result_line("B7", 0, 1, 0, 0);
            ++rows;
            continue;
        }
        try {
            report.write_fit_result_line("B7", 0, 1, 0, 0);
            ADD_FAILURE() << "row written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(crlf_lines(open_report_text()).size(), crlf_lines(header).size() + rows);
}

TEST_F(FitReportTest, CreatesTheLastDirectoryLevelAndTruncatesAnOldReport) {
    fs::create_directories(dir / "res");
    {
        std::ofstream old(dir / "res" / "FITPARS.TXT");
        old << std::string(5000, '#');
    }
    set_batch(0, 0, 0);
    FitReport report(*s);
    report.write_FITPARS_header("res\\");
    report.write_fit_statistics();
    const std::string text = read_bytes(dir / "res" / "FITPARS.TXT");
    EXPECT_EQ(text.rfind("This file was generated by the program TAVO\r\n", 0), 0u);
    EXPECT_EQ(text.find('#'), std::string::npos);

    // A missing last level is created; an absolute directory is taken as it is.
    const std::string absolute = (dir / "abs").string() + "/";
    report.write_FITPARS_header(absolute);
    report.write_fit_statistics();
    EXPECT_TRUE(fs::is_regular_file(dir / "abs" / "FITPARS.TXT"));
    report.write_FITPARS_header(out_dir());
    report.write_fit_statistics();
    EXPECT_TRUE(fs::is_regular_file(report_path()));
}

TEST_F(FitReportTest, DirectoryThatCannotBeCreatedLeavesStatisticsAndFileAlone) {
    set_batch(1, 0, 0);
    s->run.stat_count = 4;
    s->run.stat_sum_iter = 40;
    const std::string missing = "missing\\sub\\";
    FitReport report(*s);
    try {
        report.write_FITPARS_header(missing);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Directory missing\\sub\\ cannot be created.");
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
    EXPECT_EQ(s->run.stat_count, 4);
    EXPECT_EQ(s->run.stat_sum_iter, 40);
}

TEST_F(FitReportTest, ReportFileThatCannotBeCreatedFailsAtTheFirstRow) {
    // A directory in the way of the report file: the header cannot write it.
    fs::create_directories(dir / "out" / "FITPARS.TXT");
    set_batch(1, 0, 0);
    FitReport report(*s);
    EXPECT_NO_THROW(report.write_FITPARS_header(out_dir()));
    set_fit_result(1, 0.5);
    try {
        report.write_fit_result_line("x", 0, 1, 0, 0);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + report_path().string() +
                                             ": a folder has that name, not a file");
    }
    // Ending the series does not pass the missing report off as written.
    EXPECT_THROW(report.write_fit_statistics(), std::runtime_error);
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
    EXPECT_NO_THROW(report.write_fit_statistics());  // said once; nothing is left open
}

TEST_F(FitReportTest, WriteErrorOfARowIsRaised) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    // The report file is a device on which every write fails with "no space left".
    fs::create_directories(dir / "out");
    fs::create_symlink("/dev/full", report_path());
    set_batch(1, 0, 0);
    FitReport report(*s);
    EXPECT_NO_THROW(report.write_FITPARS_header(out_dir()));
    set_fit_result(1, 0.5);
    EXPECT_THROW(report.write_fit_result_line("x", 0, 1, 0, 0), std::runtime_error);
    EXPECT_THROW(report.write_fit_result_line("y", 0, 1, 0, 0), std::runtime_error);
    EXPECT_THROW(report.write_fit_statistics(), std::runtime_error);
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
}

TEST_F(FitReportTest, BatchNumberOutsideTheTableIsRejectedBeforeWriting) {
    for (int32_t bad : {-1, 51, 1000}) {
        SCOPED_TRACE(bad);
        set_batch(1, bad, 0);
        FitReport report(*s);
        try {
            report.write_FITPARS_header(out_dir());
            FAIL() << "no error raised";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Batch parameter 2 has the number " +
                                                 std::to_string(bad) +
                                                 ", which names no parameter (0..50).");
        }
        EXPECT_FALSE(fs::exists(report_path()));
    }
}

TEST_F(FitReportTest, NewHeaderEndsAReportLeftOpen) {
    set_batch(0, 0, 0);
    s->batch.fl_read_file = true;
    FitReport report(*s);
    report.write_FITPARS_header(out_dir());
    set_fit_result(1, 0.5);
    report.write_fit_result_line("old", 0, 0, 0, 0);
    report.write_FITPARS_header(out_dir());
    report.write_fit_result_line("new", 0, 0, 0, 0);
    report.write_fit_statistics();
    const std::string text = report_text();
    EXPECT_EQ(text.find("old\t"), std::string::npos);
    EXPECT_NE(text.find("\r\nnew\t1\t0.500\t\r\n"), std::string::npos);
}

TEST_F(FitReportTest, ClosingWithoutOpenReportIsHarmless) {
    FitReport report(*s);
    EXPECT_NO_THROW(report.write_fit_statistics());
    EXPECT_FALSE(s->streams.file_fitpars.is_open());
}

}  // namespace
}  // namespace tavo
