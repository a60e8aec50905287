// Result images opened by GDAL and by Spectral Python, when they are installed.

#include <gtest/gtest.h>


#include "core/parameters.h"
#include "image/envi_header.h"
#include "tests/core/temp_dir.h"
#include "tests/image/python_check.h"

namespace tavo {
namespace {

using testing_support::TempDir;

using test::python_module_present;
using test::run_python;

class Interoperability : public ::testing::TestWithParam<uint8_t> {
protected:
    // A 3 x 2 result with C[0] and zB fitted, value 1000 k + 10 y + x in layer k.
    std::string write_result() {
        s.path_exe = dir.dir();
        set_parameter_names(s);
        s.par.fit.fill(0);
        s.par.fit[1] = 1;
        s.par.fit[26] = 1;
        s.HSI_width = 3;
        s.HSI_height = 2;
        s.HSI_bands_out = 4;
        s.HSI_interleave_out = GetParam();
        s.fit_cube.assign_zero(3, 2, 4);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 4; ++k) s.fit_cube.at(x, y, k) = static_cast<float>(1000 * k + 10 * y + x);
        s.HSI_out_file = dir.path("lake_2p.fit");
        Write_Fitresult(s, s.HSI_height - 1);
        Write_Envi_Header(s, s.HSI_out_file, result_layer_parameters(s));
        return s.HSI_out_file;
    }
    std::string expected_names() const { return s.par.name[1] + "|" + s.par.name[26] + "|Resid|NIter"; }
    TempDir dir;
    State s;
};

TEST_P(Interoperability, GdalShowsTheBandNamesAndValues) {
    if (!python_module_present(dir, "osgeo.gdal")) GTEST_SKIP() << "python3-gdal is not installed";
    const std::string file = write_result();
    bool ok = false;
    const std::string out = run_python(dir,
                                       "from osgeo import gdal\n"
                                       "d = gdal.Open('" + file + "')\n"
                                       "print(d.RasterXSize, d.RasterYSize, d.RasterCount)\n"
                                       "print('|'.join(d.GetRasterBand(i + 1).GetDescription() for i in range(d.RasterCount)))\n"
                                       "print(d.GetRasterBand(4).ReadAsArray()[1][2], d.GetRasterBand(2).ReadAsArray()[0][1])\n",
                                       ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out, "3 2 4\n" + expected_names() + "\n3012.0 1001.0\n");
}

TEST_P(Interoperability, SpectralPythonShowsTheBandNamesAndValues) {
    if (!python_module_present(dir, "spectral")) GTEST_SKIP() << "python3-spectral is not installed";
    const std::string file = write_result();
    bool ok = false;
    const std::string out = run_python(
        dir,
        "import spectral.io.envi as envi\n"
        "img = envi.open('" + replace_extension(file, ".hdr") + "', '" + file + "')\n"
        "print(img.shape)\n"
        "print('|'.join(img.metadata['band names']))\n"
        "a = img.load()\n"
        "print(float(a[1, 2, 3]), float(a[0, 1, 1]))\n",
        ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out, "(2, 3, 4)\n" + expected_names() + "\n3012.0 1001.0\n");
}

INSTANTIATE_TEST_SUITE_P(Interleaves, Interoperability, ::testing::Values(uint8_t{0}, uint8_t{1}),
                         [](const auto& info) { return info.param == 0 ? std::string("bil") : std::string("bsq"); });

// Headers that GDAL and Spectral Python write for an image with wavelengths
// give every wavelength and band width to the program's reader.
TEST(InteroperabilityHeaders, WrittenByGdalAndSpectralPythonAreReadCompletely) {
    TempDir dir;
    if (!python_module_present(dir, "osgeo.gdal") || !python_module_present(dir, "spectral"))
        GTEST_SKIP() << "python3-gdal or python3-spectral is not installed";
    bool ok = false;
    const std::string out = run_python(
        dir,
        "import numpy as np\n"
        "from osgeo import gdal\n"
        "d = gdal.GetDriverByName('ENVI').Create('" + dir.path("g.bsq") + "', 3, 2, 3, gdal.GDT_Float32,"
        " options=['INTERLEAVE=BSQ'])\n"
        "for i in range(3):\n"
        "    d.GetRasterBand(i + 1).WriteArray(np.zeros((2, 3), dtype=np.float32))\n"
        "d.SetMetadataItem('wavelength', '{450.5, 500.25, 550}', 'ENVI')\n"
        "d.SetMetadataItem('fwhm', '{5.5, 6, 7}', 'ENVI')\n"
        "d = None\n"
        "import spectral.io.envi as envi\n"
        "envi.create_image('" + dir.path("s.hdr") + "', shape=(2, 3, 3), dtype=np.float32, interleave='bsq',"
        " metadata={'wavelength': [450.5, 500.25, 550], 'fwhm': [5.5, 6, 7]}, force=True)\n",
        ok);
    ASSERT_TRUE(ok) << out;
    for (const std::string name : {"g.bsq", "s.img"}) {
        State s;
        s.path_exe = dir.dir();
        std::filesystem::create_directories(dir.path("data"));
        class Quiet : public Services {
            void message(const std::string&) override {}
            void warning(const std::string& t) override { ADD_FAILURE() << t; }
            void error(const std::string&, const std::string&) override {}
            bool ask_yes_no(const std::string&) override { return true; }
            std::optional<std::string> choose_open_file(const std::string&, const std::string&,
                                                        const std::string&) override { return {}; }
            std::optional<std::string> choose_save_file(const std::string&, const std::string&,
                                                        const std::string&) override { return {}; }
            std::optional<std::string> choose_directory(const std::string&, const std::string&) override {
                return {};
            }
            std::optional<uint32_t> choose_colour(uint32_t) override { return {}; }
        } services;
        EnviHeader(s, services).Read_Envi_Header(dir.path(name));
        EXPECT_EQ(s.HSI_bands, 3) << name;
        EXPECT_EQ(s.HSI_interleave, 1) << name;
        // 4 significant digits of the wavelength list file: 500.25 gives 500.3.
        const double wavelengths[] = {450.5, 500.3, 550}, widths[] = {5.5, 6, 7};
        for (int i = 1; i <= 3; ++i) {
            EXPECT_DOUBLE_EQ(s.spec_lambda->y[i], wavelengths[i - 1]) << name << " " << i;
            EXPECT_DOUBLE_EQ(s.spec_FWHM->y[i], widths[i - 1]) << name << " " << i;
        }
    }
}

}  // namespace
}  // namespace tavo
