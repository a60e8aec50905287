// Resampling of model spectra to sensor bands.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <thread>

#include "core/text_file.h"
#include "image/resample.h"
#include "tests/core/temp_dir.h"

namespace tavo {
namespace {

using testing_support::TempDir;

// Provides a program directory with source spectra under data and results under data/resample,
// plus helpers to describe sources and channels and to read results back.
class Resample : public ::testing::Test {
protected:
    Resample() {
        s.session.path_exe = dir.dir();
        // Tests that call resample_spectrum_file directly need the folder to exist beforehand.
        std::filesystem::create_directories(dir.path("data/resample"));
    }
    // A source spectrum at every nm of 400..600 with value y(nm).
    void write_source(const std::string& name, const std::function<double(int)>& y) {
        // This caption is the one line that Header = 1 in use_source skips.
        std::string text = "caption\n";
        for (int nm = 400; nm <= 600; ++nm) {
            char buf[64];
            // to_chars ignores the locale and writes digits that read back to the same double, so
            // the exact comparisons in the tests are possible.
            const auto r = std::to_chars(buf, buf + sizeof buf, y(nm));
            text += std::to_string(nm) + "\t" + std::string(buf, r.ptr) + "\n";
        }
        dir.write("data/" + name, text);
    }
    void use_source(Attr_spec& spec, const std::string& name) {
        // The name is relative to the program directory, and the columns count from 1.
        spec.FName = "data/" + name;
        spec.Header = 1;
        spec.XColumn = 1;
        spec.YColumn = 2;
    }
    // Each pair is a band centre and its full width at half maximum in nm. Channels count from 1,
    // so element 0 stays unused, and N_channels has to agree with the entries filled.
    void set_channels(const std::vector<std::pair<double, double>>& channels) {
        s.run.N_channels = static_cast<int32_t>(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            s.spectra.spec_lambda->y[i + 1] = channels[i].first;
            s.spectra.spec_FWHM->y[i + 1] = channels[i].second;
        }
    }
    // The value column of the resampled file's rows.
    std::vector<double> resampled_values(const std::string& name) {
        std::vector<double> values;
        std::istringstream in(dir.read("data/resample/" + name));
        std::string line;
        for (int i = 0; std::getline(in, line); ++i) {
            // Three header lines precede the rows.
            if (i < 3) continue;
            const std::size_t tab = line.find('\t');
            double v = 0;
            // Parsing starts after the tab and stops by itself at the carriage return that getline
            // leaves at the end of the line.
            std::from_chars(line.data() + tab + 1, line.data() + line.size(), v);
            values.push_back(v);
        }
        return values;
    }
    TempDir dir;
    State s;
};

TEST_F(Resample, AChannelOfTenNanometresUsesTwentyFiveRows) {
    // 1 from 488 to 512 nm, large values just outside: they must not count.
    write_source("E0.txt", [](int nm) { return nm < 488 || nm > 512 ? 1e6 : 1.0; });
    // 25 rows are the centre and 12 on each side, 488 to 512 nm. A single row of 1e6 let in by a
    // wider window would swamp the mean of 1.
    use_source(*s.spectra.spec_E0, "E0.txt");
    set_channels({{500, 10}});
    ASSERT_TRUE(resample_spectrum_file(s, *s.spectra.spec_E0, resample_folder(s)));
    const std::vector<double> v = resampled_values("E0.txt");
    ASSERT_EQ(v.size(), 1u);
    // The tolerance is for the weights, whose sum need not be exactly 1.
    EXPECT_NEAR(v[0], 1.0, 0.003);
    // Only row 488 non-zero: it is inside the band.
    write_source("E0.txt", [](int nm) { return nm == 488 ? 1.0 : 0.0; });
    resample_spectrum_file(s, *s.spectra.spec_E0, resample_folder(s));
    EXPECT_GT(resampled_values("E0.txt")[0], 0.0);
    const std::string text = dir.read("data/resample/E0.txt");
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "This file was created by TAVO.2D");
    EXPECT_NE(text.find("\r\nInput spectrum: data/E0.txt\r\n"), std::string::npos) << text;
    // The search starts before the final line break, so it finds the one in front of the last row.
    // That row must begin with the wavelength to one decimal and a tab.
    EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2, 6), "500.0\t") << text;
}

TEST_F(Resample, OutsideTheSourceOrWithoutWidthTheNearestRowIsTaken) {
    write_source("aW.txt", [](int nm) { return nm / 100.0; });
    use_source(*s.spectra.spec_aW, "aW.txt");
    // One channel for each case: beyond the source, below it, without width, and centred on its
    // last row.
    set_channels({{1000, 10}, {350, 10}, {450.4, 0}, {600, 20}});
    resample_spectrum_file(s, *s.spectra.spec_aW, resample_folder(s));
    const std::vector<double> v = resampled_values("aW.txt");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_DOUBLE_EQ(v[0], 6.0);   // beyond 600 nm: the row of 600 nm
    EXPECT_DOUBLE_EQ(v[1], 4.0);   // below 400 nm: the row of 400 nm
    EXPECT_DOUBLE_EQ(v[2], 4.5);   // width 0: the row of 450 nm
    // Half the band lies beyond the source: about half the value of 6.
    EXPECT_GT(v[3], 2.9);
    // The weights are not rescaled to the part inside the source; if they were, the result would
    // be near 6 instead of 3.
    EXPECT_LT(v[3], 3.3);
}

TEST_F(Resample, WholeRunWritesOneFilePerModelSpectrumAndAppliesTheMultipliers) {
    // Removes the folder made by the fixture, so the run has to create it itself.
    std::filesystem::remove_all(dir.path("data/resample"));
    write_source("E0.txt", [](int) { return 20.0; });
    write_source("Ed.txt", [](int) { return 2.0; });
    write_source("aW.txt", [](int) { return 0.5; });
    use_source(*s.spectra.spec_E0, "E0.txt");
    use_source(*s.spectra.spec_Ed, "Ed.txt");
    use_source(*s.spectra.spec_aW, "aW.txt");
    s.spectra.spec_aY->FName = "data/none.txt";  // missing: skipped
    // E0 is scaled by 0.1 after resampling, from 20 to about 2. The file keeps the unscaled 20,
    // and Ed stays unscaled because its flag is off.
    s.general.fl_E0 = true;
    s.general.mult_E0 = 0.1;
    s.general.fl_Ed = false;
    set_channels({{450, 5}, {500, 5}});
    // A marker that cannot come from the source, which shows that reading back really replaces the
    // old value.
    s.spectra.spec_aW->y[1] = -7;
    resample_for_2D(s);
    EXPECT_TRUE(std::filesystem::exists(dir.path("data/resample/E0.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("data/resample/aW.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("data/resample/none.txt")));
    EXPECT_NEAR(resampled_values("E0.txt")[0], 20.0, 0.1);
    EXPECT_DOUBLE_EQ(s.spectra.spec_E0->y[1], resampled_values("E0.txt")[0] * 0.1);
    EXPECT_DOUBLE_EQ(s.spectra.spec_Ed->y[2], resampled_values("Ed.txt")[1]);
    EXPECT_DOUBLE_EQ(s.spectra.spec_aW->y[1], resampled_values("aW.txt")[0]);
    EXPECT_EQ(s.run.fit_first, 1);  // 450 nm is nearest to 400 nm
    EXPECT_EQ(s.run.fit_last, 2);
}

TEST_F(Resample, AStaleFileOfAnUnreadableSourceIsNotReadBack) {
    // Three header lines and a valid row of 99, which would be accepted if the file were read.
    dir.write("data/resample/aD.txt", "t\r\nv\r\ni\r\n500\t99\r\n");
    s.spectra.spec_aD->FName = "data/aD.txt";  // the source is gone
    // Must survive both calls: a spectrum whose source cannot be read keeps the values it had.
    s.spectra.spec_aD->y[1] = 0.25;
    set_channels({{500, 10}});
    resample_model_spectra(s, resample_folder(s));
    read_resampled_spectra(s, resample_folder(s), 1);
    EXPECT_DOUBLE_EQ(s.spectra.spec_aD->y[1], 0.25);
}

// Two runs on one program directory, each on its own bands, resample into
// the one folder at the same time: each reads back its own spectra.
TEST_F(Resample, TwoRunsOnOneFolderReadBackTheirOwnSpectra) {
    write_source("aW.txt", [](int nm) { return nm; });  // resamples to about the band centre
    // Each run has its own State and shares only the directory. Errors go into the string, because
    // an exception that leaves a thread's function would end the whole test program.
    const auto run = [&](double centre, std::string& problem) {
        State own;
        own.session.path_exe = dir.dir();
        use_source(*own.spectra.spec_aW, "aW.txt");
        own.run.N_channels = 2;
        own.spectra.spec_lambda->y[1] = centre;
        own.spectra.spec_lambda->y[2] = centre + 20;
        own.spectra.spec_FWHM->y[1] = own.spectra.spec_FWHM->y[2] = 5;
        // Repeats to give the two runs many chances to overlap, and stops at the first problem so
        // that its message is kept.
        for (int i = 0; i < 40 && problem.empty(); ++i) {
            try {
                resample_for_2D(own);
                // The same channel of the two runs lies 70 nm apart, so a value read from the
                // other run's file is far outside the 0.5 nm allowed.
                if (std::fabs(own.spectra.spec_aW->y[1] - centre) > 0.5 ||
                    std::fabs(own.spectra.spec_aW->y[2] - centre - 20) > 0.5)
                    problem = "run " + std::to_string(i) + " at " + std::to_string(centre) + " nm read " +
                              std::to_string(own.spectra.spec_aW->y[1]);
            } catch (const std::exception& e) {
                problem = e.what();
            }
        }
    };
    std::string first, second;
    // The source file is complete before either thread starts. Each thread writes only its own
    // string, which is read after the joins.
    std::thread a([&] { run(450, first); });
    std::thread b([&] { run(520, second); });
    a.join();
    b.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
}

TEST_F(Resample, AModelSpectrumWithoutAFileNameLeavesTheFolderAlone) {
    for (Attr_spec* spec : {s.spectra.spec_aD.get(), s.spectra.spec_aY.get()}) spec->FName = "";
    set_channels({{500, 10}});
    resample_model_spectra(s, resample_folder(s));
    // The folder must still be a directory, neither removed nor replaced by an output file.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("data/resample")));
}

TEST_F(Resample, AFolderThatCannotBeCreatedIsReported) {
    // The parent directories are missing too, so the run must throw rather than build the whole
    // chain or carry on without output.
    s.session.path_exe = dir.path("no/such/dir") + "/";
    EXPECT_THROW(resample_for_2D(s), std::runtime_error);
}

}  // namespace
}  // namespace tavo
