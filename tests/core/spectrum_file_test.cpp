/*
 * Checks reading a spectrum from a text file and bringing it onto the channel grid.
 * read_spectrum_file takes two columns of a file, puts x into spectra.spec_x_read and y into the
 * given Attr_spec, and reports a status, a row count and, if asked, the reason for a refusal. With
 * the tab flag off, separators are normalised first; with it on, the file is read as it stands.
 * read_xy_columns reads a single row, and regrid_spectrum then turns rows into channel values,
 * using the wavelengths left in spec_x_read. Arrays are used from index 1, and the channel grid
 * has to be set before regridding.
 */
#include "core/spectrum_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "tests/core/temp_dir.h"

namespace tavo {
namespace {

using testing_support::TempDir;
using testing_support::with_line_ends;

// A 1 nm grid: channel c at 399 + c nm on all 1300 entries, n channels in use.
void set_grid(State& s, int n) {
    s.run.N_channels = n;
    // All entries get a wavelength, not just the n in use, so a test may raise N_channels later
    // without setting the grid again.
    for (int c = 1; c <= max_channels; ++c) s.spectra.spec_lambda->y[c] = 399.0 + c;
}

// A file text with the settings for reading it and the expected outcome. Status 1 belongs to a
// file that reads, 3 to one that is refused. x and y may list fewer rows than count; only the
// listed ones are compared.
struct ReadCase {
    const char* what;
    const char* text;  // "\n" stands for the line end under test
    bool tab_flag;
    int header;
    uint8_t status;
    int count;
    std::vector<double> x;  // expected x values of rows 1..
    std::vector<double> y;
};

// Gives each test its own State and temporary directory. path_exe points to that directory, so the
// tests can pass bare file names, and the grid is 400 to 409 nm.
class ReadSpectrumFile : public ::testing::Test {
  protected:
    ReadSpectrumFile() {
        s.session.path_exe = dir.dir();
        set_grid(s, 10);
    }
    State s;
    TempDir dir;
};

TEST_F(ReadSpectrumFile, RowsStatusAndValuesForEveryLineEndStyle) {
    // count includes the row at which reading stopped. Three rows at the end of the file give 3,
    // but a footer after them gives 4, with zeros in row 4. The broken number after two good rows
    // gives count 3 and still status 3, because another data row follows it.
    const ReadCase cases[] = {
        {"exactly 3 rows",
         "caption\n400\t1\n401\t2\n402\t3\n",
         false,
         1,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"last row without line break",
         "caption\n400\t1\n401\t2\n402\t3",
         true,
         1,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"tab flag: empty last line is one more row of zeros",
         "caption\n400\t1\n401\t2\n402\t3\n\n",
         true,
         1,
         1,
         4,
         {400, 401, 402, 0},
         {1, 2, 3, 0}},
        {"normalised: empty last line dropped",
         "caption\n400\t1\n401\t2\n402\t3\n\n",
         false,
         1,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"line without y column before the first row fails alone",
         "caption\n399\n400\t1\n401\t2\n402\t3\n",
         true,
         1,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"text lines before the data are passed over",
         "caption\nx\ty\nnm\tvalue\n400\t1\n401\t2\n402\t3\n",
         true,
         1,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"blank-separated with tab flag fails at the first row",
         "caption\n400 1\n401 2\n402 3\n",
         true,
         1,
         3,
         1,
         {},
         {}},
        {"blank-separated, normalised",
         "caption\n  400   1\n401 2\n   402\t 3\n",
         false,
         1,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"fewer than 3 rows", "caption\n400\t1\n401\t2\n", true, 1, 3, 2, {400, 401}, {1, 2}},
        {"a broken number in the middle ends reading, counts as a row and damages the file",
         "caption\n400\t1\n401\t2\n4o2\t3\n403\t4\n",
         true,
         1,
         3,
         3,
         {400, 401, 0},
         {1, 2, 0}},
        {"header lines after the caption are skipped",
         "caption\n1\t1\n2\t2\n400\t1\n401\t2\n402\t3\n",
         true,
         3,
         1,
         3,
         {400, 401, 402},
         {1, 2, 3}},
        {"a footer of text after the data ends reading as the file's end",
         "caption\n400\t1\n401\t2\n402\t3\nend of data\nmade by hand\n",
         true,
         1,
         1,
         4,
         {400, 401, 402, 0},
         {1, 2, 3, 0}},
        {"exponents and signs",
         "caption\n4.0E2\t-1.5e-3\n+401\t2.\n402\t.5\n",
         true,
         1,
         1,
         3,
         {400, 401, 402},
         {-0.0015, 2, 0.5}},
    };
    // The same table runs with each style of line end, so the results must not depend on it.
    for (const char* le : {"\r\n", "\n", "\r"}) {
        for (const ReadCase& c : cases) {
            // le[1] is the terminating zero for a bare "\r", so the first test is true for CRLF
            // alone.
            SCOPED_TRACE(std::string(c.what) + " / line end " +
                         (le[0] == '\r' && le[1] ? "CRLF"
                          : le[0] == '\n'        ? "LF"
                                                 : "CR"));
            dir.write("spec.txt", with_line_ends(c.text, le));
            Attr_spec spec;
            // Set beforehand to show that a successful read marks the spectrum as not simulated.
            spec.sim = true;
            int count = -1;
            EXPECT_EQ(read_spectrum_file(s, spec, "spec.txt", 1, 2, c.header, count, c.tab_flag),
                      c.status);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(spec.ParText, "caption");
            EXPECT_FALSE(spec.sim);
            // Rows count from 1 in the spectra and from 0 in the vectors, hence k + 1.
            for (std::size_t k = 0; k < c.x.size(); ++k) {
                EXPECT_EQ(s.spectra.spec_x_read->y[k + 1], c.x[k]) << "row " << k + 1;
                EXPECT_EQ(spec.y[k + 1], c.y[k]) << "row " << k + 1;
            }
        }
    }
}

// Reading that stops at a row which is not data, while the file goes on,
// or at a row whose value is not a finite number, refuses the file with the
// line and its text; a file of nothing but rows and a footer of text does not.
TEST_F(ReadSpectrumFile, DamagedRowsAreRefusedWithTheirLineAndText) {
    // A file with the exact reason expected for its refusal, or an empty reason if it must read.
    struct DamageCase {
        const char* what;
        const char* text;  // "\n" stands for the line end under test
        int header;
        bool tab_flag;
        const char* reason;  // empty: the file reads
    };
    const DamageCase cases[] = {
        {"nan", "c\n400\t1\n401\t2\n402\tnan\n403\t4\n", 1, true,
         "line 4 \"402\tnan\": not a finite number in column 2"},
        {"inf", "c\n400\t1\n401\t2\n402\tinf\n403\t4\n", 1, false,
         "line 4 \"402\tinf\": not a finite number in column 2"},
        {"-inf", "c\n400\t1\n401\t2\n402\t-inf\n403\t4\n", 1, true,
         "line 4 \"402\t-inf\": not a finite number in column 2"},
        {"n/a", "c\n400\t1\n401\t2\n402\tn/a\n403\t4\n", 1, false,
         "line 4 \"402\tn/a\": not a number in column 2"},
        {"1e400", "c\n400\t1\n401\t2\n402\t1e400\n403\t4\n", 1, true,
         "line 4 \"402\t1e400\": a number out of range in column 2"},
        {"nan in the last row", "c\n400\t1\n401\t2\n402\t3\n403\tnan\n", 1, false,
         "line 5 \"403\tnan\": not a finite number in column 2"},
        {"nan in the first row", "c\n400\tnan\n401\t2\n402\t3\n403\t4\n", 1, true,
         "line 2 \"400\tnan\": not a finite number in column 2"},
        {"a wavelength that is not a number", "c\n400\t1\n401\t2\nnan\t3\n403\t4\n", 1, true,
         "line 4 \"nan\t3\": not a finite number in column 1"},
        {"a word among the rows", "c\n400\t1\n401\t2\nmissing\n403\t4\n", 1, false,
         "line 4 \"missing\": not a row of numbers, and data rows follow it"},
        {"a row cut short", "c\n400\t1\n401\t2\n402\t3\n403\n", 1, true,
         "line 5 \"403\": no column 2"},
        {"comma decimals in the values", "c\n400\t0,5\n401\t0,6\n402\t0,7\n", 1, true,
         "line 2 \"400\t0,5\": comma as decimal point"},
        {"comma decimals throughout", "c\n400,5\t0,5\n401,5\t0,6\n402,5\t0,7\n", 1, false,
         "line 2 \"400,5\t0,5\": comma as decimal point"},
        {"more header lines than lines", "c\nh\n400\t1\n401\t2\n", 9, false,
         "fewer rows than header lines (the file has 4 lines, Header is 9)"},
        {"as many header lines as lines", "c\nh\n400\t1\n401\t2\n", 4, true,
         "fewer rows than header lines (the file has 4 lines, Header is 4)"},
        {"blank-separated, shown as in the file", "c\n  400   1\n401 2\n402   nan\n403 4\n", 1, false,
         "line 4 \"402   nan\": not a finite number in column 2"},
        {"lines that normalising drops still count", "c\n\n400\t1\n   \n401\t2\nx\n\n402\tnan\n", 1, false,
         "line 8 \"402\tnan\": not a finite number in column 2"},
        {"a footer of text", "c\n400\t1\n401\t2\n402\t3\nend of data\n", 1, false, ""},
        {"a footer of text, read directly", "c\n400\t1\n401\t2\n402\t3\nend\n(c) 2024\n", 1, true, ""},
        {"text lines before the data", "c\nnm\tvalue\n\n400\t1\n401\t2\n402\t3\n", 1, true, ""},
        {"a line without its value before the data", "c\n399\n400\t1\n401\t2\n402\t3\n", 1, true, ""},
    };
    for (const char* le : {"\r\n", "\n", "\r"}) {
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (le[0] == '\r' && le[1] ? " / CRLF" : le[0] == '\n' ? " / LF" : " / CR"));
            dir.write("spec.txt", with_line_ends(c.text, le));
            Attr_spec spec;
            int count = 0;
            SpectrumProblem problem;
            const uint8_t status =
                read_spectrum_file(s, spec, "spec.txt", 1, 2, c.header, count, c.tab_flag, problem);
            EXPECT_EQ(problem.reason, c.reason);
            // In these cases a reason and the damaged flag go together. That is no general rule: a
            // file that is merely too short has a reason without being damaged.
            EXPECT_EQ(problem.damaged, *c.reason != '\0');
            EXPECT_EQ(status, *c.reason ? spectrum_too_few_rows : spectrum_read);
        }
    }
}

// Files that hold too little are refused with a reason, but damaged stays false. This lets a
// caller tell a short or empty file from one with a broken row.
TEST_F(ReadSpectrumFile, UnusableFilesSayWhy) {
    dir.write("short.txt", "c\r\n400\t1\r\n401\t2\r\n");
    dir.write("empty.txt", "");
    Attr_spec spec;
    int count = 0;
    SpectrumProblem problem;
    EXPECT_EQ(read_spectrum_file(s, spec, "short.txt", 1, 2, 1, count, true, problem), spectrum_too_few_rows);
    EXPECT_EQ(problem.reason, "fewer than three rows of numbers in columns 1 and 2");
    EXPECT_FALSE(problem.damaged);
    // The message is put together from the file name as given and the reason of the last read.
    EXPECT_EQ(spectrum_read_error("short.txt", problem),
              "ERROR reading file short.txt: fewer than three rows of numbers in columns 1 and 2");
    EXPECT_EQ(read_spectrum_file(s, spec, "empty.txt", 1, 2, 1, count, false, problem), spectrum_too_few_rows);
    EXPECT_EQ(problem.reason, "the file is empty");
    // A column past the rows' last is no damage: it ends a sweep over columns.
    EXPECT_EQ(read_spectrum_file(s, spec, "short.txt", 1, 3, 1, count, true, problem), spectrum_too_few_rows);
    EXPECT_FALSE(problem.damaged);
    EXPECT_EQ(read_spectrum_file(s, spec, "absent.txt", 1, 2, 1, count, true, problem), spectrum_not_found);
}

// The two numbers after the file name are the x column and the y column, followed by the count of
// header lines. ASSERT stops the test if a read fails, as the values would then mean nothing.
TEST_F(ReadSpectrumFile, ColumnsAreCountedFromOneInEitherOrder) {
    dir.write("cols.txt", "c\r\n1\t400\t7\r\n2\t401\t8\r\n3\t402\t9\r\n");
    Attr_spec spec;
    int count = 0;
    ASSERT_EQ(read_spectrum_file(s, spec, "cols.txt", 2, 3, 1, count, true), spectrum_read);
    EXPECT_EQ(s.spectra.spec_x_read->y[2], 401);
    EXPECT_EQ(spec.y[2], 8);
    // y column left of the x column.
    ASSERT_EQ(read_spectrum_file(s, spec, "cols.txt", 3, 1, 1, count, true), spectrum_read);
    EXPECT_EQ(s.spectra.spec_x_read->y[3], 9);
    EXPECT_EQ(spec.y[3], 3);
    // The same column for both.
    ASSERT_EQ(read_spectrum_file(s, spec, "cols.txt", 2, 2, 1, count, true), spectrum_read);
    EXPECT_EQ(s.spectra.spec_x_read->y[1], 400);
    EXPECT_EQ(spec.y[1], 400);
    // A column beyond the row's last fails every row.
    EXPECT_EQ(read_spectrum_file(s, spec, "cols.txt", 1, 4, 1, count, true), spectrum_too_few_rows);
    // Reading stopped at the first row, and that row is counted.
    EXPECT_EQ(count, 1);
}

// The arrays have 1300 entries, but reading ends one row earlier, so the last entry stays 0. Row
// 1299 holds 2 * 1299 = 2598.
TEST_F(ReadSpectrumFile, StopsAfter1299Rows) {
    std::string text = "long\r\n";
    for (int i = 1; i <= 2000; ++i)
        text += std::to_string(i) + "\t" + std::to_string(2 * i) + "\r\n";
    dir.write("long.txt", text);
    Attr_spec spec;
    int count = 0;
    EXPECT_EQ(read_spectrum_file(s, spec, "long.txt", 1, 2, 1, count, true), spectrum_read);
    EXPECT_EQ(count, 1299);
    EXPECT_EQ(s.spectra.spec_x_read->y[1299], 1299);
    EXPECT_EQ(spec.y[1299], 2598);
    EXPECT_EQ(spec.y[1300], 0);
}

// If the file is missing, only the values are cleared. Count, caption and the sim flag keep what
// they held, so a caller must look at the status before using count.
TEST_F(ReadSpectrumFile, MissingFileKeepsCaptionAndClearsValues) {
    Attr_spec spec;
    spec.ParText = "old caption";
    spec.sim = true;
    spec.y.fill(5);
    int count = 42;
    EXPECT_EQ(read_spectrum_file(s, spec, "absent.txt", 1, 2, 1, count, false), spectrum_not_found);
    EXPECT_EQ(read_spectrum_file(s, spec, "absent.txt", 1, 2, 1, count, true), spectrum_not_found);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(spec.ParText, "old caption");
    EXPECT_TRUE(spec.sim);
    for (int c = 1; c <= max_channels; ++c) ASSERT_EQ(spec.y[c], 0) << c;
}

TEST_F(ReadSpectrumFile, NameIsTrimmedAndTakenRelativeToProgramDirectory) {
    dir.write("sub/a.txt", "a\n400\t1\n401\t2\n402\t3\n");
    Attr_spec spec;
    int count = 0;
    // Blanks around the name are removed and the backslash works as a directory separator. The
    // rest is looked up below path_exe.
    EXPECT_EQ(read_spectrum_file(s, spec, "  sub\\a.txt  ", 1, 2, 1, count, false), spectrum_read);
    EXPECT_EQ(count, 3);
    // An absolute name is used as it is.
    s.session.path_exe = "/nonexistent/";
    EXPECT_EQ(read_spectrum_file(s, spec, dir.path("sub/a.txt"), 1, 2, 1, count, false),
              spectrum_read);
}

// Both limits belong to the average: 401, 402 and 403 nm give (2 + 4 + 6) / 3 = 4. The value 100
// at 404 nm would show a range that reaches one channel too far.
TEST_F(ReadSpectrumFile, AverageOverEminToEmaxIsComputed) {
    s.model_options.E_min = 401;
    s.model_options.E_max = 403;
    dir.write("avg.txt", "a\n400\t1\n401\t2\n402\t4\n403\t6\n404\t100\n");
    Attr_spec spec;
    int count = 0;
    ASSERT_EQ(read_spectrum_file(s, spec, "avg.txt", 1, 2, 1, count, false), spectrum_read);
    EXPECT_DOUBLE_EQ(spec.avg, (2.0 + 4.0 + 6.0) / 3.0);
}

// Whatever bytes a file holds, reading stays inside spektrum and ends with a
// status; AddressSanitizer builds catch any overrun.
TEST_F(ReadSpectrumFile, HostileFilesNeverOverrun) {
    // The fixed seed yields the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string binary;
    for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>(random() & 0xFF));
    std::string many_rows = "rows\n";
    for (int i = 0; i < 10000; ++i) many_rows += "400.5\t" + std::to_string(i) + "\n";
    std::string wide_rows = "wide\n";
    for (int i = 0; i < 5; ++i) {
        for (int col = 0; col < 300; ++col) wide_rows += std::to_string(400 + i) + "\t";
        wide_rows += "\n";
    }
    // Long text in three places: the caption, a number of 100000 digits that no double can hold,
    // and a line of blanks only.
    const std::string long_line = "caption " + std::string(100000, 'c') + "\n400\t" +
                                  std::string(100000, '9') + "\n" + std::string(300000, ' ') + "\n";
    const std::string long_tabs = "t\n" + std::string(100000, '\t') + "\n";
    // The length must be given, because a string built from the literal alone would end at the
    // first NUL, after "400". The ten characters include the terminating zero of the literal.
    const std::string nul_bytes = std::string("n\n400\0\t1\n", 10) + std::string(5000, '\0');
    struct Hostile {
        const char* what;
        std::string content;
    };
    const Hostile files[] = {{"binary", binary},
                             {"10000 rows", many_rows},
                             {"300 columns", wide_rows},
                             {"long lines", long_line},
                             {"long tabs", long_tabs},
                             {"NUL bytes", nul_bytes},
                             {"empty", ""}};
    for (const Hostile& h : files) {
        dir.write("hostile.txt", h.content);
        for (bool tab : {true, false}) {
            // Varies the y column, while x stays in column 1. Column 255 exists only in the file
            // with 300 columns, so for the other files it asks for something beyond the row.
            for (int column : {1, 2, 255}) {
                SCOPED_TRACE(std::string(h.what) + (tab ? " tab" : " normalised") + " column " +
                             std::to_string(column));
                // On the heap, so that a write past the record is caught by
                // AddressSanitizer; the flag right after spec_x_read's values
                // is a canary for a write just past them.
                auto spec_on_heap = std::make_unique<Attr_spec>();
                Attr_spec& spec = *spec_on_heap;
                s.spectra.spec_x_read->sim = true;
                int count = -1;
                const uint8_t status =
                    read_spectrum_file(s, spec, "hostile.txt", 1, column, 1, count, tab);
                EXPECT_TRUE(s.spectra.spec_x_read->sim);
                // The file exists in every round, so "not found" would be wrong here.
                EXPECT_TRUE(status == spectrum_read || status == spectrum_too_few_rows);
                EXPECT_GE(count, 1);
                EXPECT_LE(count, 1299);
                // At most 1299 rows are stored, which leaves the last entry at zero whatever the
                // file holds.
                EXPECT_EQ(spec.y[max_channels], 0);
                if (status == spectrum_read) {
                    // Regridding runs over the full grid to reach the highest indices. The fixture
                    // has set wavelengths for all entries, and N_channels goes back to 10 for the
                    // next read.
                    s.run.N_channels = 1300;
                    regrid_spectrum(s, spec.y, count);
                    s.run.N_channels = 10;
                }
            }
        }
    }
    // The 300-column file reads its 255th column.
    dir.write("hostile.txt", wide_rows);
    Attr_spec spec;
    int count = 0;
    EXPECT_EQ(read_spectrum_file(s, spec, "hostile.txt", 1, 255, 1, count, true), spectrum_read);
    // Row 2 consists of 300 copies of 401, so column 255 holds 401 too.
    EXPECT_EQ(spec.y[2], 401);
    // The 10000-row file stops after 1299 rows.
    dir.write("hostile.txt", many_rows);
    EXPECT_EQ(read_spectrum_file(s, spec, "hostile.txt", 1, 2, 1, count, false), spectrum_read);
    EXPECT_EQ(count, 1299);
}

// Only blanks are merged. A tab ends a run, so "a \t  b" keeps one blank before the tab and one
// after it. Blanks at the start or end shrink to one but do not vanish.
TEST(CollapseBlanks, RunsBecomeOneBlank) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {" ", " "},
                                                         {"a  b", "a b"},
                                                         {"   a   ", " a "},
                                                         {"a\t \tb", "a\t \tb"},
                                                         {"a \t  b", "a \t b"},
                                                         {"abc", "abc"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(collapse_blanks(in), out) << '"' << in << '"';
}

// The first two lines are header lines here and keep their blanks. In the rows after them leading
// blanks go and separators become tabs. Lines without a second column, such as "5" and the blank
// ones, are left out. The copy has CRLF line ends whatever the source uses.
TEST(NormaliseSeparators, WritesTabSeparatedCopy) {
    TempDir dir;
    const std::string source = dir.write("in.txt",
                                         "Caption  with  blanks\n  second header\n   400   1.5  "
                                         "x\n\n      \n5\n401\t\t\t2\n402 \t 3\n");
    const std::string target = dir.path("loe.tmp");
    ASSERT_TRUE(normalise_separators(source, target, 2));
    EXPECT_EQ(
        dir.read("loe.tmp"),
        "Caption  with  blanks\r\n  second header\r\n400\t1.5\tx\r\n401\t\t2\r\n402\t\t3\r\n");
    // Bare CR source reads alike.
    const std::string cr_source =
        dir.write("cr.txt", "Caption  with  blanks\r  second header\r   400   1.5  x\r\r5\r");
    ASSERT_TRUE(normalise_separators(cr_source, target, 2));
    EXPECT_EQ(dir.read("loe.tmp"), "Caption  with  blanks\r\n  second header\r\n400\t1.5\tx\r\n");
}

TEST(NormaliseSeparators, MissingSourceWritesNothing) {
    TempDir dir;
    // The result is false and no target file is created, so a caller cannot mistake an empty copy
    // for a file without rows.
    EXPECT_FALSE(normalise_separators(dir.path("absent.txt"), dir.path("loe.tmp"), 1));
    EXPECT_FALSE(std::filesystem::exists(dir.path("loe.tmp")));
}

// The limit counts the header line, so 10000 rows follow it. The search text starts with a line
// end to match the whole number 10001, and "10002" cannot occur inside any smaller line number.
TEST(NormaliseSeparators, StopsAfter10001Lines) {
    std::string text;
    for (int i = 1; i <= 10005; ++i) text += std::to_string(i) + " 1\r\n";
    std::istringstream in(text);
    const std::string out = normalise_separators_text(in, true, 1);
    EXPECT_NE(out.find("\r\n10001\t1\r\n"), std::string::npos);
    EXPECT_EQ(out.find("10002"), std::string::npos);
}

// True means that both columns were read and that the file goes on after the line. The last row of
// a file therefore gives false although its values are complete, and the caller must not discard
// them on that account.
TEST(ReadXyColumns, ResultAndValues) {
    struct Case {
        const char* text;
        int a, b;
        bool result;
        double va, vb;
    };
    // A missing column is not taken from the next line: "400" followed by "401 2" gives 0 for the
    // second value. Text columns before the wanted ones do no harm, and column numbers may be in
    // either order or equal.
    const Case cases[] = {
        {"400\t1\r\nnext", 1, 2, true, 400, 1},
        {"400\t1\r\n", 1, 2, false, 400, 1},  // complete, but the file ends
        {"400\r\n401\t2\r\n", 1, 2, false, 400, 0},
        {"400\tx\r\nnext", 1, 2, false, 400, 0},
        {"a\tb\t400\t5\r\nnext", 4, 3, true, 5, 400},
        {"400\t1\t2\r\nnext", 1, 1, true, 400, 400},
        {"", 1, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        // Starting from -1 shows that a value which cannot be read is set to 0 and not left alone.
        double va = -1, vb = -1;
        EXPECT_EQ(read_xy_columns(in, true, c.a, c.b, va, vb), c.result) << c.text;
        EXPECT_EQ(va, c.va) << c.text;
        EXPECT_EQ(vb, c.vb) << c.text;
    }
}

// A failed call must still use up its whole line, or the next call would begin in the middle of
// it. After "400" fails, the second call starts at 401 and also passes over the extra column z.
// The last call returns false because the file ends, yet delivers 403 and 4.
TEST(ReadXyColumns, MovesToTheNextLineAfterFailure) {
    for (const char* le : {"\r\n", "\n", "\r"}) {
        std::istringstream in(with_line_ends("400\n401\t2\tz\n402\t3\n403\t4\n", le));
        // For "\n" and "\r" the second character is the terminating zero, so crlf is true for the
        // two-character line end only.
        const bool crlf = le[1] == '\n';
        double x = 0, y = 0;
        EXPECT_FALSE(read_xy_columns(in, crlf, 1, 2, x, y));
        EXPECT_TRUE(read_xy_columns(in, crlf, 1, 2, x, y));
        EXPECT_EQ(x, 401);
        EXPECT_EQ(y, 2);
        EXPECT_TRUE(read_xy_columns(in, crlf, 1, 2, x, y));
        EXPECT_EQ(x, 402);
        EXPECT_FALSE(read_xy_columns(in, crlf, 1, 2, x, y));
        EXPECT_EQ(x, 403);
        EXPECT_EQ(y, 4);
    }
}

// regrid_spectrum works in place: on entry y[k] belongs to row k and the wavelength in
// spec_x_read, on return to channel k. After a call the rows are gone, so each further call needs
// a new load.
class RegridSpectrum : public ::testing::Test {
  protected:
    // Puts values at wavelengths into spec_x_read and y, 1-based.
    int load(const std::vector<std::pair<double, double>>& points) {
        int k = 0;
        for (const auto& [wavelength, value] : points) {
            // Raised before use, so entry 0 stays untouched and the returned value is the row
            // count that regrid_spectrum expects.
            ++k;
            s.spectra.spec_x_read->y[k] = wavelength;
            y[k] = value;
        }
        return k;
    }
    State s;
    spektrum y{};
};

TEST_F(RegridSpectrum, EqualDistancesKeepTheFirstValue) {
    set_grid(s, 5);  // 400..404 nm
    // These wavelengths are exact in binary, so both distances to 402 nm are exactly 0.375 and the
    // tie is real. The points are also out of order, as rows need not be sorted by wavelength.
    const int n = load({{401.625, 10}, {402.375, 20}, {400, 1}, {404, 5}});
    EXPECT_TRUE(regrid_spectrum(s, y, n));
    EXPECT_EQ(y[3], 10);  // 402 nm: both 0.375 nm away
    // The closer one wins whatever its order.
    const int m = load({{401.75, 10}, {402.125, 20}, {400, 1}, {404, 5}});
    // Now the distances are 0.25 and 0.125, and the later value replaces the earlier one.
    EXPECT_TRUE(regrid_spectrum(s, y, m));
    EXPECT_EQ(y[3], 20);
}

TEST_F(RegridSpectrum, GapsRepeatLeftNeighbourInLowerHalfAndRightInUpperHalf) {
    set_grid(s, 11);  // 400..410 nm, middle channel 5
    // The points fall on channels 1, 6 and 11. Channels 2 to 5 repeat the 1 from their left,
    // channels 7 to 10 the 3 from their right; nothing is interpolated.
    const int n = load({{400, 1}, {405, 2}, {410, 3}});
    EXPECT_TRUE(regrid_spectrum(s, y, n));
    const double expected[] = {1, 1, 1, 1, 1, 2, 3, 3, 3, 3, 3};
    for (int c = 1; c <= 11; ++c) EXPECT_EQ(y[c], expected[c - 1]) << "channel " << c;
}

TEST_F(RegridSpectrum, EmptyEndChannelsTakeFirstAndLastValue) {
    set_grid(s, 9);  // 400..408 nm
    // Channels 4 to 6 receive values. Channels 1 to 3 have no left neighbour with a value and take
    // 7, channels 7 to 9 have none on the right and take 9.
    const int n = load({{403, 7}, {404, 8}, {405, 9}});
    EXPECT_TRUE(regrid_spectrum(s, y, n));
    const double expected[] = {7, 7, 7, 7, 8, 9, 9, 9, 9};
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(y[c], expected[c - 1]) << "channel " << c;
}

TEST_F(RegridSpectrum, EntriesAboveNChannelsKeepTheirValues) {
    set_grid(s, 3);
    const int n = load({{400, 1}, {401, 2}, {402, 3}, {403, 4}, {404, 5}});
    EXPECT_TRUE(regrid_spectrum(s, y, n));
    EXPECT_EQ(y[3], 3);
    // Entries 4 and 5 still hold the values of rows 4 and 5. Beyond N_channels the array therefore
    // contains leftovers of the input, not channel values.
    EXPECT_EQ(y[4], 4);
    EXPECT_EQ(y[5], 5);
}

TEST_F(RegridSpectrum, AllValuesOnOneChannelReturnFalse) {
    set_grid(s, 5);
    // All three wavelengths are nearest to 402 nm, so only one channel is filled and nothing can
    // be spread over the grid. The nearest value has still been written to y[3] despite the result
    // false.
    const int n = load({{401.9, 1}, {402.0, 2}, {402.2, 3}});
    EXPECT_FALSE(regrid_spectrum(s, y, n));
    EXPECT_EQ(y[3], 2);
    EXPECT_FALSE(regrid_spectrum(s, y, 0));
}

// -9999 serves as the mark of an empty channel, so a measured value of -9999 cannot be told from a
// gap. Here a point 0.25 nm away replaces one that matches 402 nm exactly.
TEST_F(RegridSpectrum, MinusNineThousandNineHundredNinetyNineLooksEmpty) {
    set_grid(s, 5);
    // A closer -9999 at 402 nm is replaced by a later, farther value.
    int n = load({{400, 1}, {402, -9999}, {402.25, 6}, {404, 5}});
    EXPECT_TRUE(regrid_spectrum(s, y, n));
    EXPECT_EQ(y[3], 6);
    // Alone on its channel it is overwritten by gap filling.
    n = load({{400, 1}, {401, 2}, {402, -9999}, {403, 4}, {404, 5}});
    EXPECT_TRUE(regrid_spectrum(s, y, n));
    EXPECT_EQ(y[3], 4);  // upper half (middle channel 2): from the right
}

// A count of 5000 would reach past the 1300 entries if it were used as given. Row k lies exactly
// on channel k, so after the cut the values come out unchanged.
TEST_F(RegridSpectrum, CountAboveChannelLimitIsCut) {
    set_grid(s, 1300);
    for (int k = 1; k <= max_channels; ++k) {
        s.spectra.spec_x_read->y[k] = 399.0 + k;
        y[k] = k;
    }
    EXPECT_TRUE(regrid_spectrum(s, y, 5000));
    EXPECT_EQ(y[1300], 1300);
    EXPECT_EQ(y[1], 1);
}

}  // namespace
}  // namespace tavo
