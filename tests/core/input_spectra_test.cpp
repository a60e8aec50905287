/*
 * Checks how the spectra a calculation starts from are read and put on one wavelength grid. The
 * tests write small text files to a temporary folder, point the file descriptions in a State at
 * them, run build_wavelength_grid or read_input_spectra, and then look at the channel arrays, the
 * status and the exact message left in the State. The grid has to exist before a spectrum can be
 * regridded onto it, and loading runs in a fixed order that stops at the first failure, so a
 * caption still empty in ParText shows how far it came. Further tests cover the day of year and
 * sun zenith taken from a measurement file, and a last fixture loads the data files of the source
 * tree and compares them with known physical magnitudes.
 */
#include "core/input_spectra.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "core/channels.h"
#include "tests/core/temp_dir.h"

namespace tavo {
namespace {

using testing_support::TempDir;

// A spectrum file of rows "wavelength<TAB>f(wavelength)" from first to last nm.
std::string spectrum_text(const std::string& caption, double first, double last, double step,
                          const std::function<double(double)>& f) {
    // The caption fills one header line, which is why set_file sets Header to 1. A successful load
    // leaves it in ParText, where the tests look for it.
    std::string text = caption + "\r\n";
    // The 1e-9 keeps the row at last even when repeated adding of a fractional step ends slightly
    // above it. std::to_string writes six decimals, so 600 nm appears as "600.000000", the text
    // other tests search for.
    for (double w = first; w <= last + 1e-9; w += step)
        text += std::to_string(w) + "\t" + std::to_string(f(w)) + "\r\n";
    return text;
}

// Describes a file in the layout of spectrum_text: one caption line, wavelengths in column 1,
// values in column 2. Calling it again also resets a Header that a test has changed.
void set_file(Attr_spec& spec, const std::string& name) {
    spec.FName = name;
    spec.Header = 1;
    spec.XColumn = 1;
    spec.YColumn = 2;
}

// Every input spectrum of the loading order, each in its own small file.
class LoadModelSpectra : public ::testing::Test {
  protected:
    // Makes a State from which a complete load succeeds, so that a test needs to break only the
    // one thing it is about.
    LoadModelSpectra() {
        // The file descriptions below hold bare names, which are looked up under path_exe.
        s.session.path_exe = dir.dir();
        s.directories.dir_svFwd = dir.path("results");
        // The second column holds band widths, here 2 nm throughout; they matter only to tests
        // that set fl_fwhm.
        dir.write("lambda.txt",
                  spectrum_text("wavelengths", 350, 900, 1, [](double) { return 2; }));
        set_file(*s.spectra.spec_lambda, "lambda.txt");
        // File i holds i + w/1000, so a value tells both its file and its wavelength: 4.7 is file
        // 4 at 700 nm. Being linear in w, it also stays exact when interpolated between the 5 nm
        // rows.
        int i = 0;
        for (Attr_spec* spec : order()) {
            const std::string name = "in" + std::to_string(++i) + ".txt";
            dir.write(name, spectrum_text("spectrum " + std::to_string(i), 340, 1000, 5,
                                          [i](double w) { return i + w / 1000; }));
            set_file(*spec, name);
        }
    }
    // The loading order with fl_Y_exp false.
    std::vector<Attr_spec*> order() {
        // The position in this list is the number of the file, counted from 1: offset is 1, E0 is
        // 4, daW_dT is 9, the six aP are 10 to 15, aD 16, aY 17, bX 18, the six albedos 19 to 24,
        // Ed 26, Kd 28 and R 29. Tests use these numbers as expected values, so a change of order
        // here changes them too.
        std::vector<Attr_spec*> all{
            s.spectra.spec_offset.get(), s.spectra.spec_scale.get(), s.spectra.spec_noise.get(),
            s.spectra.spec_E0.get(),     s.spectra.spec_a_O2.get(),  s.spectra.spec_a_O3.get(),
            s.spectra.spec_a_wv.get(),   s.spectra.spec_aW.get(),    s.spectra.spec_daW_dT.get()};
        for (SpecPtr& p : s.spectra.spec_aP) all.push_back(p.get());
        all.push_back(s.spectra.spec_aD.get());
        all.push_back(s.spectra.spec_aY.get());
        all.push_back(s.spectra.spec_bX.get());
        for (SpecPtr& p : s.spectra.spec_albedo) all.push_back(p.get());
        for (Attr_spec* p : {s.spectra.spec_R_nw.get(), s.spectra.spec_Ed.get(), s.spectra.spec_Ls.get(),
                             s.spectra.spec_Kd.get(), s.spectra.spec_R.get(), s.spectra.spec_weight.get()})
            all.push_back(p);
        return all;
    }
    // GoogleTest builds a new fixture for each test, so changes to the State or the files last
    // only until the end of that test. Within a test they carry over from case to case unless they
    // are put back.
    State s;
    TempDir dir;
};

TEST_F(LoadModelSpectra, EquidistantGridChannelCounts) {
    struct Case {
        double xmin, xmax, dx;
        int channels;
    };
    // The count is the rounded number of steps plus one, with halves going to the even number:
    // 1.25 / 0.5 = 2.5 rounds to 2 and gives 3 channels, while 3.5 rounds to 4 and gives 5. The
    // range to 2000 nm would need 1701 channels and is cut to 1300.
    const Case cases[] = {{300, 950, 1, 651},   {300, 2000, 1, 1300}, {400, 401.25, 0.5, 3},
                          {400, 401.75, 0.5, 5}, {400, 401, 1, 2}};
    for (const Case& c : cases) {
        s.data_format.xmin_grid = c.xmin;
        s.data_format.xmax_grid = c.xmax;
        s.data_format.dx_grid = c.dx;
        ASSERT_TRUE(build_wavelength_grid(s));
        EXPECT_EQ(s.run.N_channels, c.channels) << c.xmin << ".." << c.xmax << " step " << c.dx;
        // Channels count from 1, so y[1] is the first wavelength and y[N_channels] the last. The
        // last one follows from the count, not from xmax: 400 to 401.75 nm in steps of 0.5 ends at
        // 402 nm.
        EXPECT_EQ(s.spectra.spec_lambda->y[1], c.xmin);
        EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[s.run.N_channels], c.xmin + (s.run.N_channels - 1) * c.dx);
    }
}

// An equidistant grid that gives no grid is refused by what is wrong with
// it, under the settings, not under the first input spectrum that cannot be
// regridded onto it.
TEST_F(LoadModelSpectra, EquidistantGridWithoutChannelsIsRefusedByItsFault) {
    struct Case {
        double xmin, xmax, dx;
        const char* message;
    };
    // Two cases are less plain than the rest. From 950 to 300 in steps of -1 the quotient is a
    // positive 650, yet the grid would fall and is refused. From 600 to 600.4 in steps of 1 the
    // 0.4 step rounds to 0, which leaves one channel.
    const Case cases[] = {
        {400, 800, 0, "ERROR in the wavelength grid of the settings (from 400 to 800 nm in steps of 0 nm): "
                      "the grid's step is 0"},
        {950, 300, 1, "ERROR in the wavelength grid of the settings (from 950 to 300 nm in steps of 1 nm): "
                      "the grid runs backwards"},
        {950, 300, -1, "ERROR in the wavelength grid of the settings (from 950 to 300 nm in steps of -1 nm): "
                       "the grid runs backwards"},
        {300, 950, -1, "ERROR in the wavelength grid of the settings (from 300 to 950 nm in steps of -1 nm): "
                       "the grid runs backwards"},
        {400, 400, 1, "ERROR in the wavelength grid of the settings (from 400 to 400 nm in steps of 1 nm): "
                      "the grid has a single channel"},
        {600, 600.4, 1, "ERROR in the wavelength grid of the settings (from 600 to 600.4 nm in steps of 1 nm): "
                        "the grid has a single channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xmin) + ".." + std::to_string(c.xmax) + " step " + std::to_string(c.dx));
        s.data_format.xmin_grid = c.xmin;
        s.data_format.xmax_grid = c.xmax;
        s.data_format.dx_grid = c.dx;
        // Offset is the first spectrum of the loading order, so if its caption stays empty after
        // the call, no spectrum was read.
        s.spectra.spec_offset->ParText.clear();
        EXPECT_FALSE(read_input_spectra(s));
        EXPECT_EQ(s.run.msg_input_error, c.message);
        EXPECT_EQ(s.run.read_status, 3);
        EXPECT_EQ(s.spectra.spec_offset->ParText, "");  // nothing loaded
    }
    // The same settings are no fault of a grid taken from the wavelength file.
    s.data_format.fl_x_file = true;
    // The settings still hold 600 to 600.4 nm from the last case. With fl_x_file set they are not
    // used, and the load succeeds on lambda.txt.
    EXPECT_TRUE(read_input_spectra(s)) << s.run.msg_input_error;
}

// An input spectrum or the wavelength file whose reading stops at a row that
// is not data is refused with its line and text, and loading stops there.
TEST_F(LoadModelSpectra, DamagedInputSpectraAreRefusedWithTheirLine) {
    struct Case {
        const char* what;
        const char* value;  // replaces the value of the row at 600 nm
        int header;
        const char* reason;
    };
    const Case cases[] = {
        {"nan", "nan", 1, "line 54 \"600.000000\tnan\": not a finite number in column 2"},
        {"inf", "inf", 1, "line 54 \"600.000000\tinf\": not a finite number in column 2"},
        {"-inf", "-inf", 1, "line 54 \"600.000000\t-inf\": not a finite number in column 2"},
        {"n/a", "n/a", 1, "line 54 \"600.000000\tn/a\": not a number in column 2"},
        {"1e400", "1e400", 1, "line 54 \"600.000000\t1e400\": a number out of range in column 2"},
        {"comma", "0,5", 1, "line 54 \"600.000000\t0,5\": comma as decimal point"},
        {"too many header lines", "1", 500, "fewer rows than header lines (the file has 134 lines, Header is 500)"},
    };
    // Swaps the value of the 600 nm row and keeps its line ending, so the rest of the file stays
    // readable and the reported line number stays 54.
    const auto with_value = [](const char* value) {
        std::string text = spectrum_text("damaged", 340, 1000, 5, [](double w) { return w / 1000; });
        const std::size_t at = text.find("600.000000\t");
        const std::size_t end = text.find("\r\n", at);
        return text.substr(0, at) + "600.000000\t" + value + text.substr(end);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An input spectrum: the albedo of the issue's example.
        dir.write("damaged.txt", with_value(c.value));
        Attr_spec& albedo = *s.spectra.spec_albedo[0];
        const std::string kept = albedo.FName;
        set_file(albedo, "damaged.txt");
        albedo.Header = c.header;
        // R_nw comes directly after the albedos in the loading order, so its empty caption shows
        // that loading stopped at the damaged file.
        s.spectra.spec_R_nw->ParText.clear();
        EXPECT_FALSE(read_input_spectra(s));
        EXPECT_EQ(s.run.msg_input_error, std::string("ERROR reading file damaged.txt: ") + c.reason);
        EXPECT_EQ(s.run.read_status, 3);
        EXPECT_EQ(s.spectra.spec_R_nw->ParText, "");  // after the albedo: not loaded
        // Puts back the name and, through set_file, Header 1. Otherwise the albedo would go on
        // failing in the next case.
        set_file(albedo, kept);
        // The same damage in the wavelength file, with either grid.
        for (bool from_file : {false, true}) {
            s.data_format.fl_x_file = from_file;
            set_file(*s.spectra.spec_lambda, "damaged.txt");
            s.spectra.spec_lambda->Header = c.header;
            EXPECT_FALSE(read_input_spectra(s));
            EXPECT_EQ(s.run.msg_input_error, std::string("Error reading file damaged.txt: ") + c.reason);
        }
        s.data_format.fl_x_file = false;
        set_file(*s.spectra.spec_lambda, "lambda.txt");
    }
}

// Band widths are held within 1 to 50 nm. The limit of 50 is also written back to the setting
// fwhm0, and the result fills the channels from the first to the last.
TEST_F(LoadModelSpectra, EquidistantBandWidthIsLimited) {
    s.data_format.fl_fwhm = true;
    s.data_format.fwhm0 = 80;
    ASSERT_TRUE(build_wavelength_grid(s));
    EXPECT_EQ(s.data_format.fwhm0, 50);
    EXPECT_EQ(s.spectra.spec_FWHM->y[1], 50);
    EXPECT_EQ(s.spectra.spec_FWHM->y[s.run.N_channels], 50);
    s.data_format.fwhm0 = 0.2f;
    ASSERT_TRUE(build_wavelength_grid(s));
    EXPECT_EQ(s.spectra.spec_FWHM->y[100], 1);
    // Without fl_fwhm the band widths are left alone.
    s.data_format.fl_fwhm = false;
    // 123 lies outside the allowed 1 to 50 nm, so it can survive the next build only if the band
    // widths are not touched at all.
    s.spectra.spec_FWHM->y[7] = 123;
    ASSERT_TRUE(build_wavelength_grid(s));
    EXPECT_EQ(s.spectra.spec_FWHM->y[7], 123);
}

TEST_F(LoadModelSpectra, GridFromFileWithinLimits) {
    // The band width differs from row to row, so the checks below also show that widths stay with
    // their own wavelengths when the rows under 400 nm are left out.
    dir.write("grid.txt", spectrum_text("grid", 350, 900, 1, [](double w) { return w / 10 - 40; }));
    set_file(*s.spectra.spec_lambda, "grid.txt");
    s.data_format.fl_x_file = true;
    s.data_format.fl_fwhm = true;
    s.limits.xmin_lim = 400;
    s.limits.xmax_lim = 800;
    ASSERT_TRUE(build_wavelength_grid(s));
    // The limits include both ends: 400 to 800 nm in 1 nm rows makes 401 channels, and 400 nm, the
    // 51st row of the file, becomes channel 1.
    EXPECT_EQ(s.run.N_channels, 401);
    EXPECT_EQ(s.spectra.spec_lambda->y[1], 400);
    EXPECT_EQ(s.spectra.spec_lambda->y[401], 800);
    EXPECT_EQ(s.run.x_file_min, 400);
    EXPECT_EQ(s.run.x_file_max, 800);
    // Band widths w/10 - 40 nm, limited to 1..50 nm.
    EXPECT_EQ(s.spectra.spec_FWHM->y[1], 1);     // 400 nm: 0 nm
    EXPECT_EQ(s.spectra.spec_FWHM->y[101], 10);  // 500 nm
    EXPECT_EQ(s.spectra.spec_FWHM->y[401], 40);  // 800 nm
    // The upper limit now lies beyond the file, so its last real row at 900 nm ends the grid. The
    // rows of zeros added after it must neither count as channels nor be refused as falling
    // wavelengths.
    s.limits.xmax_lim = 1000;
    dir.write("grid.txt", spectrum_text("grid", 350, 900, 1, [](double) { return 3; }) +
                              "0\t0\r\n0\t0\r\n0\t0\r\n");
    ASSERT_TRUE(build_wavelength_grid(s));
    EXPECT_EQ(s.run.N_channels, 501);  // trailing zero wavelengths dropped: 400..900
    EXPECT_EQ(s.run.x_file_max, 900);
    EXPECT_EQ(s.spectra.spec_lambda->y[501], 900);
}

// A missing or too short wavelength file leaves a message too: without one,
// start-up would go on with no grid and no spectra as if all was well.
TEST_F(LoadModelSpectra, UnusableWavelengthFileLoadsNothing) {
    struct Case {
        const char* what;
        const char* content;  // nullptr: no file
        std::string message;
    };
    // The last two cases have enough rows but none within the limits of a new State: 40 to 42 nm
    // lies wholly below 100 nm, while 50 to 70 and 2000 to 2001 nm lie on both sides of the range.
    const Case cases[] = {
        {"missing", nullptr, "ERROR: File grid.txt not found"},
        {"fewer than 3 rows", "grid\r\n400\t1\r\n401\t1\r\n",
         "Error reading file grid.txt: fewer than three rows of numbers in columns 1 and 2"},
        {"no wavelength reaches xmin_lim", "grid\r\n40\t1\r\n41\t1\r\n42\t1\r\n",
         "Error reading file grid.txt: no wavelength from 100 to 1000 nm"},
        {"no wavelength between the limits",
         "grid\r\n50\t1\r\n60\t1\r\n70\t1\r\n2000\t1\r\n2001\t1\r\n",
         "Error reading file grid.txt: no wavelength from 100 to 1000 nm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new State for each case has no grid yet, so N_channels of 0 below means that the
        // unusable file produced none.
        State fresh;
        fresh.session.path_exe = dir.dir();
        set_file(*fresh.spectra.spec_lambda, "grid.txt");
        // This file exists and is readable, so an empty caption afterwards means that it was not
        // tried, not that it failed.
        set_file(*fresh.spectra.spec_offset, "in1.txt");
        fresh.data_format.fl_x_file = true;
        // The file of the case before has to go, or the "missing" case would depend on being the
        // first. Removing a file that is not there is no error for std::filesystem::remove.
        std::filesystem::remove(dir.path("grid.txt"));
        if (c.content != nullptr) dir.write("grid.txt", c.content);
        read_input_spectra(fresh);
        EXPECT_EQ(fresh.run.msg_input_error, c.message);
        EXPECT_EQ(fresh.run.N_channels, 0);
        EXPECT_EQ(fresh.spectra.spec_offset->ParText, "");
    }
}

TEST_F(LoadModelSpectra, AllSpectraLoadInOrder) {
    // With fl_Y_exp false aY comes from its file, and with the two norm switches off aY and aD
    // keep the file's values. E0 and Ed stay without their multipliers, so the plain i + 0.7 can
    // be expected below.
    s.model_options.fl_Y_exp = false;
    s.model_options.fl_norm_Y = false;
    s.model_options.fl_norm_D = false;
    s.general.fl_E0 = false;
    s.general.fl_Ed = false;
    // A message from an earlier load must not outlive a successful one, since an empty message is
    // how success is recognised here.
    s.run.msg_input_error = "left from before";
    read_input_spectra(s);
    EXPECT_EQ(s.run.msg_input_error, "");
    EXPECT_EQ(s.run.read_status, 1);
    EXPECT_EQ(s.run.N_channels, 651);
    int i = 0;
    for (Attr_spec* spec : order()) {
        ++i;
        EXPECT_EQ(spec->ParText, "spectrum " + std::to_string(i));
        if (spec == s.spectra.spec_bX.get()) continue;  // recomputed and normalised after loading
        // Values at 5 nm steps, regridded onto 300..950 nm: channel 401 is 700 nm.
        EXPECT_DOUBLE_EQ(spec->y[401], i + 0.7) << spec->ParText;
    }
    // On the grid from 300 nm in 1 nm steps channel c is 299 + c nm, so the fit runs from channel
    // 101 at 400 nm to channel 501 at 800 nm.
    EXPECT_EQ(s.run.fit_first, 101);
    EXPECT_EQ(s.run.fit_last, 501);
}

TEST_F(LoadModelSpectra, MultipliersApplyToChannelsInUse) {
    s.general.fl_E0 = true;
    s.general.mult_E0 = 0.1;
    s.general.fl_Ed = true;
    s.general.mult_Ed = 3.1415926;
    read_input_spectra(s);
    ASSERT_EQ(s.run.msg_input_error, "");
    // E0 is file 4 and Ed is file 26, so channel 401 at 700 nm holds 4.7 and 26.7 before the
    // multiplication. A multiplier applied twice or to the other spectrum would show.
    EXPECT_DOUBLE_EQ(s.spectra.spec_E0->y[401], (4 + 0.7) * 0.1);
    EXPECT_DOUBLE_EQ(s.spectra.spec_Ed->y[401], (26 + 0.7) * 3.1415926);
}

TEST_F(LoadModelSpectra, FirstFailureStopsLoadingWithItsMessage) {
    s.model_options.fl_Y_exp = false;
    struct Case {
        const char* what;
        std::function<void(State&)> damage;
        std::string message;
    };
    // In the last case the file has three good rows, but 500.1, 500.2 and 500.3 nm all belong to
    // the channel at 500 nm, which leaves nothing to interpolate between.
    const Case cases[] = {
        {"missing Kd file", [&](State& st) { st.spectra.spec_Kd->FName = "nowhere/Kd.txt"; },
         "ERROR: File nowhere/Kd.txt not found"},
        {"Kd file with 2 rows",
         [&](State& st) {
             dir.write("short.txt", "short\r\n400\t1\r\n401\t2\r\n");
             st.spectra.spec_Kd->FName = "short.txt";
         },
         "ERROR reading file short.txt: fewer than three rows of numbers in columns 1 and 2"},
        {"Kd values all on one channel",
         [&](State& st) {
             dir.write("one.txt", "one\r\n500.1\t1\r\n500.2\t2\r\n500.3\t3\r\n");
             st.spectra.spec_Kd->FName = "one.txt";
         },
         "ERROR reading file one.txt: all its wavelengths fall on one channel of the grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Captions of the case before would make spectra look loaded, so they are cleared before
        // each load.
        for (Attr_spec* spec : order()) spec->ParText.clear();
        const std::string kd_name = s.spectra.spec_Kd->FName;
        c.damage(s);
        read_input_spectra(s);
        EXPECT_EQ(s.run.msg_input_error, c.message);
        // Status 4 stands for a file that was not found and 3 for one that was found but could not
        // be used.
        EXPECT_EQ(s.run.read_status, c.message.find("not found") != std::string::npos ? 4 : 3);
        EXPECT_NE(s.spectra.spec_Ls->ParText, "");  // loaded before Kd
        EXPECT_EQ(s.spectra.spec_R->ParText, "");   // after Kd: not loaded
        EXPECT_EQ(s.spectra.spec_weight->ParText, "");
        // The damage changes the name of the Kd file only, so putting the name back is enough to
        // make the State whole for the next case.
        s.spectra.spec_Kd->FName = kd_name;
    }
}

// A grid must rise from channel to channel: a stray row or a damaged file is
// refused under the wavelength file's own name, not the next file read.
TEST_F(LoadModelSpectra, WavelengthsThatDoNotRiseAreRefusedByFileAndRow) {
    s.data_format.fl_x_file = true;
    struct Case {
        const char* what;
        std::string content;
        std::string message;  // empty: accepted
    };
    const std::string rows = spectrum_text("grid", 400, 409, 1, [](double) { return 3; });
    // The ten rows from 400 to 409 nm make the stray 5 nm the eleventh data row; the header line
    // is not counted. A row of 410 nm follows it, so the stray value stands inside the grid and
    // cannot be dropped as an ending. Equal wavelengths are refused as well as falling ones.
    const Case cases[] = {
        {"rising", rows, ""},
        {"stray row", rows + "5\t3\r\n410\t3\r\n",
         "ERROR reading file grid.txt: wavelength 5 nm of channel 11 (data row 11 of grid.txt) is "
         "not above the wavelength before it, 409 nm"},
        {"collapsed", "grid\r\n500\t3\r\n500\t3\r\n500\t3\r\n",
         "ERROR reading file grid.txt: wavelength 500 nm of channel 2 (data row 2 of grid.txt) is "
         "not above the wavelength before it, 500 nm"},
        {"falling", "grid\r\n500\t3\r\n499\t3\r\n498\t3\r\n",
         "ERROR reading file grid.txt: wavelength 499 nm of channel 2 (data row 2 of grid.txt) is "
         "not above the wavelength before it, 500 nm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("grid.txt", c.content);
        set_file(*s.spectra.spec_lambda, "grid.txt");
        s.run.msg_input_error.clear();
        s.spectra.spec_offset->ParText.clear();
        read_input_spectra(s);
        EXPECT_EQ(s.run.msg_input_error, c.message);
        // A refused grid loads no input spectrum.
        EXPECT_EQ(s.spectra.spec_offset->ParText.empty(), !c.message.empty());
    }
}

TEST_F(LoadModelSpectra, GridFarBeyondTheInputSpectraIsRefused) {
    // The input spectra of the fixture cover 340..1000 nm; the grid may reach
    // 100 nm beyond them, where the regridding carries their edge values.
    struct Case {
        double xmin, xmax;
        std::string message;
    };
    // The message names the input spectrum that limits the grid, not the
    // wavelength file (which an equidistant grid does not read).
    const std::string starts =
        "ERROR reading file in1.txt: the input spectrum starts at 340 nm, more than 100 nm above ";
    // The limit itself is allowed: the files cover 340 to 1000 nm, so 240 and 1100 nm pass while
    // 239 and 1101 nm do not. On a grid from 300 nm, 1101 nm is channel 1101 - 300 + 1 = 802. All
    // files cover the same range here, and the message names the first one in the loading order.
    const Case cases[] = {
        {300, 950, ""},
        {240, 1100, ""},
        {0, 950, starts + "wavelength 0 nm of channel 1 (equidistant grid from 0 nm in steps of 1 nm); "
                          "the grid may reach 240 nm"},
        {50, 950, starts + "wavelength 50 nm of channel 1 (equidistant grid from 50 nm in steps of 1 nm); "
                           "the grid may reach 240 nm"},
        {100, 950, starts + "wavelength 100 nm of channel 1 (equidistant grid from 100 nm in steps of 1 nm); "
                            "the grid may reach 240 nm"},
        {239, 950, starts + "wavelength 239 nm of channel 1 (equidistant grid from 239 nm in steps of 1 nm); "
                            "the grid may reach 240 nm"},
        {300, 1101, "ERROR reading file in1.txt: the input spectrum ends at 1000 nm, more than 100 nm below "
                    "wavelength 1101 nm of channel 802 (equidistant grid from 300 nm in steps of 1 nm); "
                    "the grid may reach 1100 nm"},
    };
    for (const Case& c : cases) {
        s.data_format.xmin_grid = c.xmin;
        s.data_format.xmax_grid = c.xmax;
        s.run.msg_input_error.clear();
        read_input_spectra(s);
        EXPECT_EQ(s.run.msg_input_error, c.message) << c.xmin << ".." << c.xmax;
    }
    // The narrowest input spectrum decides.
    dir.write("in9.txt", spectrum_text("narrow", 450, 700, 5, [](double) { return 1; }));
    // The ninth file now covers only 450 to 700 nm, so a grid that was accepted above fails. Both
    // ends are too far off, 300 being below 350 and 950 above 800, and the message reports the
    // start.
    s.data_format.xmin_grid = 300;
    s.data_format.xmax_grid = 950;
    read_input_spectra(s);
    EXPECT_EQ(s.run.msg_input_error,
              "ERROR reading file in9.txt: the input spectrum starts at 450 nm, more than 100 nm above "
              "wavelength 300 nm of channel 1 (equidistant grid from 300 nm in steps of 1 nm); "
              "the grid may reach 350 nm");
}

TEST_F(LoadModelSpectra, SpectrumOfEmptyChannelMarksIsUnusable) {
    dir.write("marks.txt", spectrum_text("marks", 340, 1000, 5, [](double) { return -9999; }));
    s.spectra.spec_aW->FName = "marks.txt";
    read_input_spectra(s);
    EXPECT_EQ(s.run.msg_input_error,
              "ERROR reading file marks.txt: every value is -9999, the mark of an empty channel");
    EXPECT_EQ(s.run.read_status, 3);
    // One real value among the marks is a spectrum (the marks are filled in).
    dir.write("marks.txt", spectrum_text("marks", 340, 1000, 5, [](double w) {
                  // Comparing doubles with == is exact here, because 340 plus whole steps of 5 has
                  // no rounding error. Just the row at 500 nm gets a real value.
                  return w == 500 ? 0.5 : -9999;
              }));
    read_input_spectra(s);
    EXPECT_EQ(s.run.msg_input_error, "");
}

TEST_F(LoadModelSpectra, OnlyRegularFilesAreRead) {
    // A pipe would block the reader and a device such as /dev/zero would never
    // end: both are refused by name without being opened.
    const std::string fifo = dir.path("pipe.txt");
    // The pipe has no writer, so a reader that opened it in the usual way would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string message;
    };
    // These names exist but are not regular files, and they give status 4, the same as a missing
    // file. The name /dev/zero is absolute, so it must not be looked up under path_exe.
    const Case cases[] = {{"pipe.txt", "ERROR: File pipe.txt is a named pipe, not a file"},
                          {"/dev/zero", "ERROR: File /dev/zero is a device, not a file"},
                          {".", "ERROR: File . is a folder, not a file"}};
    for (const Case& c : cases) {
        s.spectra.spec_Ls->FName = c.name;
        read_input_spectra(s);
        EXPECT_EQ(s.run.msg_input_error, c.message);
        EXPECT_EQ(s.run.read_status, 4);
    }
    // Ls still has the name "." from the loop. That the message names pipe.txt shows that the
    // wavelength file is dealt with before the input spectra.
    s.spectra.spec_lambda->FName = "pipe.txt";
    read_input_spectra(s);
    EXPECT_EQ(s.run.msg_input_error, "ERROR: File pipe.txt is a named pipe, not a file");
    // The day of year and the sun zenith are not read from a pipe either.
    s.model_options.day = 100;
    // The two readers fail differently: read_day_of_year throws, while read_sun_zenith returns
    // without a sign. The day set above must survive both.
    EXPECT_THROW(read_day_of_year(s, "pipe.txt"), std::runtime_error);
    read_sun_zenith(s, "pipe.txt");
    EXPECT_EQ(s.model_options.day, 100);
}

TEST_F(LoadModelSpectra, ReadModelSpectrumSetsStatusAndMessage) {
    // read_model_spectrum does not build a grid itself, so the channels it regrids onto have to be
    // there first.
    ASSERT_TRUE(build_wavelength_grid(s));
    Attr_spec spec;
    set_file(spec, "in3.txt");
    // Success has to clear an old message, just as failure has to write a new one; callers can
    // then go by the message alone.
    s.run.msg_input_error = "old";
    EXPECT_TRUE(read_model_spectrum(s, spec));
    EXPECT_EQ(s.run.read_status, 1);
    EXPECT_EQ(s.run.msg_input_error, "");
    set_file(spec, "gone.txt");
    EXPECT_FALSE(read_model_spectrum(s, spec));
    EXPECT_EQ(s.run.read_status, 4);
    EXPECT_EQ(s.run.msg_input_error, "ERROR: File gone.txt not found");
}

// The spectra of the model options: which are read follows their switches, a
// read one is finished as a load finishes it, and a failure does not stop the others.
TEST_F(LoadModelSpectra, ModelOptionSpectraFollowTheirSwitchesAndGoOnAfterAFailure) {
    // Values of file i at 700 nm (channel 401) and at Lambda_0 = 440 nm.
    const auto at700 = [](int i) { return i + 0.7; };
    // Normalising divides by the value at 440 nm, which is i + 0.44 in file i. For aD, file 16,
    // that gives 16.7 / 16.44.
    const auto normalised = [](int i) { return (i + 0.7) / (i + 0.44); };
    // The numbers of these files in the loading order of the fixture. They have to follow any
    // change made in order().
    constexpr int aD = 16, aY = 17, bX = 18, Ed = 26, R = 29;
    struct Case {
        const char* what;
        bool Y_exp, norm_Y, norm_D, bX_file, use_Ed, mult_Ed, use_R;
        const char* missing;  // a file name set to a file that does not exist
        // The value expected at channel 401 of aY, aD, bX, Ed, R; 0: not read.
        double aY, aD, bX, Ed, R;
        std::vector<std::string> failed;
    };
    // In "every switch on" Y_exp is false, because that switch replaces the aY file instead of
    // asking for it. No switch here keeps aD from being read: with everything off it is still
    // expected, with its plain value 16.7. In the last three cases one file is missing and the
    // other four spectra must come out as before.
    const Case cases[] = {
        {"every switch on", false, true, true, true, true, true, true, "", normalised(aY), normalised(aD), at700(bX),
         at700(Ed) * 2, at700(R), {}},
        {"every switch off", true, false, false, false, false, false, false, "", 0, at700(aD), 0, 0, 0, {}},
        {"files unnormalised, Ed unmultiplied", false, false, false, true, true, false, true, "", at700(aY), at700(aD),
         at700(bX), at700(Ed), at700(R), {}},
        {"a missing Gelbstoff file", false, true, true, true, true, true, true, "aY", 0, normalised(aD), at700(bX),
         at700(Ed) * 2, at700(R), {"ERROR: File nowhere/aY.txt not found"}},
        {"a missing detritus file", false, true, true, true, true, true, true, "aD", normalised(aY), 0, at700(bX),
         at700(Ed) * 2, at700(R), {"ERROR: File nowhere/aD.txt not found"}},
        {"a missing Ed file", false, true, true, true, true, true, true, "Ed", normalised(aY), normalised(aD),
         at700(bX), 0, at700(R), {"ERROR: File nowhere/Ed.txt not found"}},
    };
    State& st = s;
    ASSERT_TRUE(build_wavelength_grid(st));
    Attr_spec* specs[] = {st.spectra.spec_aY.get(), st.spectra.spec_aD.get(), st.spectra.spec_bX.get(),
                          st.spectra.spec_Ed.get(), st.spectra.spec_R.get()};
    const char* names[] = {"aY", "aD", "bX", "Ed", "R"};
    std::vector<std::string> files;
    // The good names are kept because each case sets all five names again, which also repairs the
    // one the case before had spoiled.
    for (Attr_spec* spec : specs) files.push_back(spec->FName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 5; ++k) {
            specs[k]->ParText.clear();
            // Turning one side into a std::string makes this compare the text and not two
            // pointers. An empty missing matches none of the names, so all files are good in that
            // case.
            specs[k]->FName = c.missing == std::string(names[k]) ? std::string("nowhere/") + names[k] + ".txt"
                                                                 : files[static_cast<std::size_t>(k)];
        }
        st.model_options.fl_Y_exp = c.Y_exp;
        st.model_options.fl_norm_Y = c.norm_Y;
        st.model_options.fl_norm_D = c.norm_D;
        st.model_options.fl_bX_file = c.bX_file;
        st.fit_tuning.fl_use_Ed = c.use_Ed;
        st.general.fl_Ed = c.mult_Ed;
        st.general.mult_Ed = 2;
        st.model_options.fl_use_R = c.use_R;
        // Failures come back as a list of messages, one for each file that could not be read, and
        // an empty list means that all went well.
        EXPECT_EQ(read_model_option_spectra(st), c.failed);
        const double expected[] = {c.aY, c.aD, c.bX, c.Ed, c.R};
        for (int k = 0; k < 5; ++k) {
            // An expected 0 can stand for "not read" because the values that are read are all
            // above 0. The caption then tells the two apart, and the old contents of y are not
            // looked at.
            EXPECT_EQ(specs[k]->ParText.empty(), expected[k] == 0) << names[k];
            if (expected[k] != 0) {
                EXPECT_DOUBLE_EQ(specs[k]->y[401], expected[k]) << names[k];
            }
        }
    }
}

TEST(ReadDayOfYear, ValueInRangeSetsDay) {
    TempDir dir;
    State s;
    s.session.path_exe = dir.dir();
    s.data_format.Xday = 3;
    s.data_format.Yday = 2;
    struct Case {
        const char* value;
        int day;
    };
    // Halves round to the even day: 186.5 becomes 186 and 187.5 becomes 188. Values outside 1 to
    // 365 and text that is no number leave the day at 100.
    const Case cases[] = {{"186.4", 186}, {"186.5", 186}, {"187.5", 188}, {"365", 365},
                          {"0", 100},     {"400", 100},   {"-3", 100},    {"junk", 100}};
    for (const Case& c : cases) {
        s.model_options.day = 100;
        dir.write("m.txt", std::string("head\r\nline 2\r\n2015\t") + c.value + "\t9\r\nrest\r\n");
        read_day_of_year(s, "m.txt");
        EXPECT_EQ(s.model_options.day, c.day) << c.value;
        // For a value that is not taken, c.day is 100, so the distance factor has to be that of
        // the kept day and not the one left by the case before. The factor is largest on day 3,
        // where the cosine is 1 and f is 1.0167.
        const double f = 1 + 0.0167 * std::cos(2 * std::numbers::pi * (c.day - 3) / 365);
        EXPECT_DOUBLE_EQ(s.run.sun_earth_dist_factor, f * f);
    }
    EXPECT_THROW(read_day_of_year(s, "absent.txt"), std::runtime_error);
}

TEST(SetDayOfYear, OnlyADayInTheYearSetsDayAndDistanceFactor) {
    State s;
    for (const int32_t day : {1, 186, 365, 0, 366, -5}) {
        s.model_options.day = 100;
        // The real factor is a square and cannot be -1, so finding -1 afterwards proves that a
        // refused day left it alone. This differs from read_day_of_year, which sets the factor for
        // the kept day.
        s.run.sun_earth_dist_factor = -1;
        set_day_of_year(s, day);
        const bool taken = day >= 1 && day <= 365;
        EXPECT_EQ(s.model_options.day, taken ? day : 100) << day;
        EXPECT_EQ(s.run.sun_earth_dist_factor, taken ? sun_earth_distance_factor(day) : -1) << day;
    }
}

TEST(ReadSunZenith, RadiansDegreesAndWrapAbove90) {
    TempDir dir;
    State s;
    s.session.path_exe = dir.dir();
    s.data_format.Xsun = 2;
    s.data_format.Ysun = 3;
    struct Case {
        const char* value;
        bool degrees;
        double sun;
    };
    // Radians are converted, 1.2 * 180 / pi being 68.75. Degrees up to 90 keep their fraction, but
    // above 90 the remainder is taken of the whole number, so 95.4 gives 5 and not 5.4. The value
    // 1e300 fits no integer type, so the remainder has to be worked out in floating point.
    const Case cases[] = {{"1.2", false, 68.75493541569878},
                          {"95.4", true, 5},
                          {"45.5", true, 45.5},
                          {"180", true, 0},
                          {"1e300", true, std::fmod(1e300, 90.0)}};
    for (const Case& c : cases) {
        s.data_format.fl_sun_unit = c.degrees;
        dir.write("m.txt", std::string("head\nx\ty\t") + c.value + "\tz\n");
        read_sun_zenith(s, "m.txt");
        EXPECT_DOUBLE_EQ(s.params.sun.actual, c.sun) << c.value;
        // The angle is stored three times, and the copies must agree after a read.
        EXPECT_EQ(s.params.sun.fw, s.params.sun.actual);
        EXPECT_EQ(s.params.sun.merk, s.params.sun.actual);
    }
    // 33 is set by hand so that a silent reset would show: a missing file must neither throw here
    // nor change the angle.
    s.params.sun.fw = 33;
    read_sun_zenith(s, "absent.txt");
    EXPECT_EQ(s.params.sun.fw, 33);
}

// The shipped demonstration data set, with the file descriptions of the
// shipped settings file.
class DemoData : public ::testing::Test {
  protected:
    DemoData() {
        // The file names below are relative to the source tree, and the slash at the end is needed
        // because they are added directly to this folder.
        s.session.path_exe = std::string(TAVO_SOURCE_DIR) + "/";
        // The results folder is a temporary one, so that it does not point into the source tree.
        s.directories.dir_svFwd = results.dir();
        set_file(*s.spectra.spec_lambda, "data/lambda.txt");
        set_file(*s.spectra.spec_offset, "data/offset.txt");
        set_file(*s.spectra.spec_scale, "data/scale.txt");
        set_file(*s.spectra.spec_noise, "data/noise.txt");
        set_file(*s.spectra.spec_E0, "data/E0.txt");
        set_file(*s.spectra.spec_a_O2, "data/a_O2.txt");
        set_file(*s.spectra.spec_a_O3, "data/a_O3.txt");
        set_file(*s.spectra.spec_a_wv, "data/a_wv.txt");
        set_file(*s.spectra.spec_aW, "data/aW.txt");
        set_file(*s.spectra.spec_daW_dT, "data/daW_dT.txt");
        for (int i = 0; i < 6; ++i) {
            set_file(*s.spectra.spec_aP[i], "data/aP" + std::to_string(i) + ".txt");
            set_file(*s.spectra.spec_albedo[i], "data/albedo" + std::to_string(i) + ".txt");
        }
        set_file(*s.spectra.spec_aD, "data/aD.txt");
        set_file(*s.spectra.spec_aY, "data/aY.txt");
        set_file(*s.spectra.spec_bX, "data/bX.txt");
        set_file(*s.spectra.spec_R_nw, "data/R_nw.txt");
        set_file(*s.spectra.spec_meas, "data/meas/Rrs_demo.txt");
        set_file(*s.spectra.spec_R, "data/R.txt");
        set_file(*s.spectra.spec_Ed, "data/Ed.txt");
        set_file(*s.spectra.spec_Ls, "data/Ls.txt");
        set_file(*s.spectra.spec_Kd, "data/Kd.txt");
        set_file(*s.spectra.spec_weight, "data/weight.txt");
        s.general.fl_E0 = false;
        s.general.fl_Ed = false;
    }
    // Value of a spectrum at the channel closest to a wavelength. It needs a grid, so it can be
    // used only after a successful load.
    double at(const Attr_spec& spec, double wavelength) {
        return spec.y[nearest_channel(s, wavelength)];
    }
    // Wavelength of the largest value between two wavelengths.
    double peak(const Attr_spec& spec, double from, double to) {
        // If no channel lies between the two wavelengths, the result is from itself, which a range
        // check could take for a real peak. Of equal values the first one wins, because the
        // comparison is strict.
        double best = from;
        double best_value = -1e300;
        for (int c = 1; c <= s.run.N_channels; ++c) {
            const double w = s.spectra.spec_lambda->y[c];
            if (w >= from && w <= to && spec.y[c] > best_value) {
                best_value = spec.y[c];
                best = w;
            }
        }
        return best;
    }
    State s;
    TempDir results;
};

TEST_F(DemoData, LoadsWithoutErrorOnBothGrids) {
    // Runs through both sources of aY, the formula and the file, each with the grid from the
    // settings and then with the one from the file.
    for (bool y_exp : {true, false}) {
        s.model_options.fl_Y_exp = y_exp;
        s.data_format.fl_x_file = false;
        read_input_spectra(s);
        EXPECT_EQ(s.run.msg_input_error, "");
        EXPECT_EQ(s.run.N_channels, 651);
        s.data_format.fl_x_file = true;
        read_input_spectra(s);
        EXPECT_EQ(s.run.msg_input_error, "");
        // Both grids have 651 channels, 300 to 950 nm and 350 to 1000 nm, so the count cannot tell
        // them apart. The two limits checked next do.
        EXPECT_EQ(s.run.N_channels, 651);
        EXPECT_EQ(s.run.x_file_min, 350);
        EXPECT_EQ(s.run.x_file_max, 1000);
    }
    // The measurement in data/meas reads as well.
    EXPECT_TRUE(read_model_spectrum(s, *s.spectra.spec_meas));
}

TEST_F(DemoData, MagnitudesArePhysicallySound) {
    // The grid from the file reaches 1000 nm. The integral and the water vapour band below need
    // this, as the grid from the settings ends at 950 nm.
    s.data_format.fl_x_file = true;
    s.model_options.fl_Y_exp = false;
    read_input_spectra(s);
    ASSERT_EQ(s.run.msg_input_error, "");
    // Extraterrestrial irradiance: peak near 450-500 nm at about 2000 mW m^-2 nm^-1.
    const double e0_peak = peak(*s.spectra.spec_E0, 350, 1000);
    EXPECT_GE(e0_peak, 440);
    EXPECT_LE(e0_peak, 510);
    EXPECT_NEAR(at(*s.spectra.spec_E0, e0_peak), 2000, 150);
    // 350-1000 nm hold about 65 % of the solar constant of 1366 W m^-2 (the
    // fraction of a 5778 K blackbody there): trapezoid over the 1 nm channels.
    double in_file = 0;
    // The loop stops one channel early because each strip of the trapezoid also uses channel c +
    // 1. Dividing by 1000 turns mW into W, so the sum can be compared with 1366 W m^-2; the
    // tolerance allows about 847 to 929 W m^-2.
    for (int c = 1; c < s.run.N_channels; ++c)
        in_file += 0.5 * (s.spectra.spec_E0->y[c] + s.spectra.spec_E0->y[c + 1]) *
                   (s.spectra.spec_lambda->y[c + 1] - s.spectra.spec_lambda->y[c]) / 1000;
    EXPECT_NEAR(in_file / 1366, 0.65, 0.03);
    // Pure water: about 0.01 1/m at 440 nm, about 2.5 1/m near 750 nm.
    EXPECT_GT(at(*s.spectra.spec_aW, 440), 0.004);
    EXPECT_LT(at(*s.spectra.spec_aW, 440), 0.015);
    // Together with the limits at 440 nm this checks the steep rise of absorption towards the near
    // infrared, which a mixed-up unit or column would break.
    EXPECT_NEAR(at(*s.spectra.spec_aW, 750), 2.5, 0.3);
    // Phytoplankton: blue peak near 440 nm, red peak near 675 nm.
    for (const SpecPtr& ap : s.spectra.spec_aP) {
        // Names the spectrum by its caption in a failure message, since the loop variable has no
        // number.
        SCOPED_TRACE(ap->ParText);
        EXPECT_NEAR(peak(*ap, 400, 500), 440, 12);
        EXPECT_NEAR(peak(*ap, 640, 700), 675, 5);
        EXPECT_GT(at(*ap, 440), 0.01);
        EXPECT_LT(at(*ap, 440), 0.2);
    }
    // Exponential spectra normalised at 440 nm, scattering at 550 nm.
    EXPECT_NEAR(at(*s.spectra.spec_aY, 440), 1, 1e-6);
    // The normalisation fixes only the value at 440 nm; this checks that the curve falls towards
    // longer wavelengths.
    EXPECT_GT(at(*s.spectra.spec_aY, 400), at(*s.spectra.spec_aY, 500));
    EXPECT_NEAR(at(*s.spectra.spec_bX, 550), 1, 1e-6);
    // Oxygen A band, ozone Chappuis band, water vapour band near 940 nm.
    EXPECT_NEAR(peak(*s.spectra.spec_a_O2, 740, 780), 762, 4);
    EXPECT_NEAR(peak(*s.spectra.spec_a_O3, 450, 750), 600, 15);
    EXPECT_NEAR(peak(*s.spectra.spec_a_wv, 880, 1000), 940, 15);
    // Measured spectra in their ranges.
    EXPECT_GT(at(*s.spectra.spec_Ed, 500), 500);
    EXPECT_LT(at(*s.spectra.spec_Ed, 500), 2000);
    // An albedo is a reflected fraction, so it must lie strictly between 0 and 1.
    for (const SpecPtr& albedo : s.spectra.spec_albedo) {
        EXPECT_GT(at(*albedo, 550), 0);
        EXPECT_LT(at(*albedo, 550), 1);
    }
    // Weight, scale and offset are compared exactly, unlike the measured spectra above, for which
    // only ranges can be given.
    EXPECT_EQ(at(*s.spectra.spec_weight, 600), 1);
    EXPECT_EQ(at(*s.spectra.spec_scale, 600), 1);
    EXPECT_EQ(at(*s.spectra.spec_offset, 600), 0);
}

}  // namespace
}  // namespace tavo
