// What a pixel's fit leaves for the host of a threaded image run is put back
// bit for bit: the records' and the fit record's changed entries, and the
// measured bands, kept (single or double precision) or left to the image.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/state.h"
#include "run/image_wavefront.h"

namespace tavo {
namespace {

template <typename T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(FitLeftovers, PutBackWhatTheFitChangedBitForBit) {
    constexpr int bands = 6;
    struct Case {
        std::string name;
        double measured_step;  // the measurement's band b: b times this
        bool kept;             // the measurement differs from the image's 0.01 b
    };
    const Case cases[] = {
        {"the image's own values", 0.01, false},
        {"changed values of single precision", 0.125, true},
        {"changed values beyond single precision", 0.01 / 3, true},
    };
    for (const Case& c : cases) {
        // The State the run starts from, and the fit's State.
        auto start = std::make_unique<State>(StateExtent::pixel_fits);
        start->params.C[0].actual = 1.5;
        start->params.C[0].fit = 1;
        start->par.c[1] = 1.5;
        const FitRecordBase base(*start);
        auto fit = std::make_unique<State>(StateExtent::pixel_fits);
        copy_state(*start, *fit);
        fit->params.C[0].actual = 2.25;  // one word of a record
        fit->params.C[0].merk = -0.0;    // a change of the sign bit only
        fit->params.z.max = 7.0;
        fit->params.f_nw.active = true;  // a byte within a word
        fit->par.c[1] = 2.25;
        fit->par.step_c[3] = 0.125;
        fit->par.cmin[50] = -1;
        fit->par.map[2] = 2;
        spektrum image{};
        for (int b = 1; b <= bands; ++b) {
            image[b] = 0.01 * b;
            fit->curves[1]->y[b] = c.measured_step * b;
        }
        fit->run.fit_iterations = 42;
        fit->run.fit_residuum = 3.5e-7;
        fit->run.fit_step = 2;

        const FitLeftovers left(*fit, base, true, image.data() + 1, bands, false, false);
        EXPECT_EQ(left.measured_is_image(), !c.kept) << c.name;

        // Put into a State that a later fit left otherwise.
        auto host = std::make_unique<State>(StateExtent::pixel_fits);
        copy_state(*start, *host);
        host->params.C[1].actual = 9;
        host->par.c[7] = 9;
        host->curves[1]->y[1] = 99;
        bool flag_aW_merk = false;
        left.put_into(*host, base, flag_aW_merk);
        if (left.measured_is_image())
            for (int b = 1; b <= bands; ++b) host->curves[1]->y[b] = image[b];

        EXPECT_TRUE(same_bytes(host->params, fit->params)) << c.name;
        EXPECT_TRUE(same_bytes(host->par.c, fit->par.c)) << c.name;
        EXPECT_TRUE(same_bytes(host->par.step_c, fit->par.step_c)) << c.name;
        EXPECT_TRUE(same_bytes(host->par.cmin, fit->par.cmin)) << c.name;
        EXPECT_TRUE(same_bytes(host->par.map, fit->par.map)) << c.name;
        for (int b = 1; b <= bands; ++b)
            EXPECT_TRUE(same_bytes(host->curves[1]->y[b], fit->curves[1]->y[b])) << c.name << ", band " << b;
        EXPECT_EQ(host->run.fit_iterations, 42) << c.name;
        EXPECT_EQ(host->run.fit_residuum, 3.5e-7) << c.name;
        EXPECT_EQ(host->run.fit_step, 2) << c.name;
        EXPECT_TRUE(flag_aW_merk) << c.name;
    }
}

// The spectra the model of the fitted values reads besides the fit record:
// the first fit kept gives the reference, a later fit keeps those of its own
// that differ, and the host gets the later fit's, whatever it held.
TEST(FitLeftovers, PutBackTheSpectraTheModelReads) {
    auto start = std::make_unique<State>(StateExtent::pixel_fits);
    start->fit_tuning.fl_use_Ed = true;
    start->model_options.fl_fluo = true;
    start->run.N_channels = 80;
    start->spectra.spec_Rrs_fluo->y[200] = 3;  // above the channels in use: no fit writes it
    const FitRecordBase base(*start);
    ModelSpectra spectra(*start);
    ASSERT_EQ(spectra.which().size(), 7u);  // the irradiance, its five parts, the fluorescence
    EXPECT_EQ(spectra.channels(), 80);

    // The first fit computed the parts of the irradiance and a fluorescence.
    auto first = std::make_unique<State>(StateExtent::pixel_fits);
    copy_state(*start, *first);
    first->spectra.spec_Edd->y[3] = 0.75;
    first->spectra.spec_Edsr->y[3] = 0.25;
    first->spectra.spec_Rrs_fluo->y[40] = 1e-5;
    first->spectra.spec_Rrs_fluo->ParText = "fluorescence";
    spectra.set_reference_once(*first);
    // A later fit: the same parts, another fluorescence.
    auto later = std::make_unique<State>(StateExtent::pixel_fits);
    copy_state(*first, *later);
    later->spectra.spec_Rrs_fluo->y[40] = 2e-5;
    later->spectra.spec_Rrs_fluo->y[41] = -0.0;
    spectra.set_reference_once(*later);  // the reference stays the first fit's
    EXPECT_EQ(spectra.reference().back().y[40], 1e-5);

    spektrum image{};
    const FitLeftovers left(*later, base, false, image.data() + 1, 1, false, false, &spectra);
    auto host = std::make_unique<State>(StateExtent::pixel_fits);
    copy_state(*start, *host);
    host->spectra.spec_Eds->y[5] = 9;
    host->spectra.spec_Rrs_fluo->ParText = "before the run";
    bool flag_aW_merk = true;
    left.put_into(*host, base, flag_aW_merk, &spectra);
    for (const auto spectrum : spectra.which()) {
        const Attr_spec& got = *(host->spectra.*spectrum);
        const Attr_spec& want = *(later->spectra.*spectrum);
        EXPECT_TRUE(same_bytes(got.y, want.y)) << want.ParText;
        EXPECT_EQ(got.ParText, want.ParText);
        EXPECT_EQ(got.sim, want.sim);
    }
    // Without the settings that make the model read them, none are kept.
    auto plain = std::make_unique<State>(StateExtent::pixel_fits);
    plain->fit_tuning.fl_use_Ed = false;
    plain->model_options.fl_fluo = false;
    EXPECT_TRUE(ModelSpectra(*plain).which().empty());
}

}  // namespace
}  // namespace tavo
