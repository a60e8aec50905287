// Result images opened by GDAL and by Spectral Python, when they are installed.

#include <gtest/gtest.h>


#include "core/parameters.h"
#include "image/analysis_tools.h"
#include "image/envi_header.h"
#include "image/image_error.h"
#include "image/raw_image.h"
#include "tests/support/scripted_services.h"
#include "tests/core/temp_dir.h"
#include "tests/image/image_fixture.h"
#include "tests/image/python_check.h"

namespace tavo {
namespace {

using testing_support::TempDir;

using test::python_module_present;
using test::run_python;

// Writes small result, heat map, difference and histogram images with the program, opens them in
// GDAL or Spectral Python, and compares the text the Python script prints with an exact expected
// string. Two further tests go the other way: Python writes ENVI images and the program's header
// reader takes them in. The fixtures hold a temporary folder and a State whose path_exe points
// into it, and their write functions return the path of the image to open. Each test first checks
// that the Python modules it needs are installed and skips itself otherwise, so a skipped run
// proves nothing about the files.
class Interoperability : public ::testing::TestWithParam<uint8_t> {
protected:
    // A 3 x 2 result with C[0] and zB fitted, value 1000 k + 10 y + x in layer k.
    std::string write_result() {
        // Files go to the temporary folder. The parameter names have to be set before the header
        // is written and before expected_names() reads them, which is why the tests call
        // write_result() first.
        s.session.path_exe = dir.dir();
        set_parameter_names(s);
        // Clearing the fit flags first leaves exactly two fitted parameters, 1 and 26. With the
        // Resid and NIter layers that makes the 4 output bands set below, so fitting another
        // parameter here means changing the band count, the cube depth and expected_names()
        // together.
        s.par.fit.fill(0);
        s.par.fit[1] = 1;
        s.par.fit[26] = 1;
        s.image_options.HSI_width = 3;
        s.image_options.HSI_height = 2;
        s.image_options.HSI_bands_out = 4;
        // The test parameter selects the interleave of the file: 0 is BIL, 1 is BSQ. The expected
        // output is the same for both, because a reader that follows the header must arrive at the
        // same pixels.
        s.image_options.HSI_interleave_out = GetParam();
        s.image.fit_cube.assign_zero(3, 2, 4);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 4; ++k) s.image.fit_cube.at(x, y, k) = static_cast<float>(1000 * k + 10 * y + x);
        s.image.HSI_out_file = dir.path("lake_2p.fit");
        // The second argument is the index of the last image line, here 1, not the number of
        // lines.
        Write_Fitresult(s, s.image_options.HSI_height - 1);
        Write_Envi_Header(s, s.image.HSI_out_file, result_layer_parameters(s));
        return s.image.HSI_out_file;
    }
    // Joined with the same bar that the Python scripts use, in layer order: the fitted parameters
    // by ascending index, then the two extra layers.
    std::string expected_names() const { return s.par.name[1] + "|" + s.par.name[26] + "|Resid|NIter"; }
    TempDir dir;
    State s;
};

TEST_P(Interoperability, GdalShowsTheBandNamesAndValues) {
    if (!python_module_present(dir, "osgeo.gdal")) GTEST_SKIP() << "python3-gdal is not installed";
    const std::string file = write_result();
    bool ok = false;
    // GDAL counts bands from 1 but indexes the array as [row][column] from 0. Band 4 at [1][2] is
    // therefore layer 3, y = 1, x = 2, giving 3012, and band 2 at [0][1] is layer 1, y = 0, x = 1,
    // giving 1001.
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
    // Spectral Python takes the header and the image as separate paths and orders its axes as row,
    // column, band, all from 0. The shape is thus (2, 3, 4) where GDAL prints 3 2 4, and a[1, 2,
    // 3] is the same cell as GDAL's band 4 at [1][2].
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

// The lambda turns the parameter into a readable test name suffix, so a failure shows which
// interleave broke.
INSTANTIATE_TEST_SUITE_P(Interleaves, Interoperability, ::testing::Values(uint8_t{0}, uint8_t{1}),
                         [](const auto& info) { return info.param == 0 ? std::string("bil") : std::string("bsq"); });

// Headers that GDAL and Spectral Python write for an image with wavelengths
// give every wavelength and band width to the program's reader.
TEST(InteroperabilityHeaders, WrittenByGdalAndSpectralPythonAreReadCompletely) {
    TempDir dir;
    if (!python_module_present(dir, "osgeo.gdal") || !python_module_present(dir, "spectral"))
        GTEST_SKIP() << "python3-gdal or python3-spectral is not installed";
    bool ok = false;
    // Setting d to None drops the last reference to the data set, which makes GDAL write the image
    // and its header to disk before the script ends. The wavelengths go into the ENVI metadata
    // domain so that they reach the header under their own keys.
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
    // Both images carry the same size, wavelengths and widths, so one set of expectations serves
    // both. Spectral Python is given only s.hdr and puts the data beside it as s.img.
    for (const std::string name : {"g.bsq", "s.img"}) {
        // A new State for each image keeps values read from the first header from satisfying the
        // checks on the second.
        State s;
        s.session.path_exe = dir.dir();
        std::filesystem::create_directories(dir.path("data"));
        // A warning from the reader fails the test, since these headers are complete. The file and
        // colour choosers return nothing, as if the user had cancelled, and questions are answered
        // with yes.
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
        EXPECT_EQ(s.image_options.HSI_bands, 3) << name;
        EXPECT_EQ(s.image_options.HSI_interleave, 1) << name;
        // 4 significant digits of the wavelength list file: 500.25 gives 500.3.
        const double wavelengths[] = {450.5, 500.3, 550}, widths[] = {5.5, 6, 7};
        // The spectra are filled from index 1, the expectation arrays from 0, hence i - 1. The
        // widths have at most two significant digits and come through the rounding unchanged.
        for (int i = 1; i <= 3; ++i) {
            EXPECT_DOUBLE_EQ(s.spectra.spec_lambda->y[i], wavelengths[i - 1]) << name << " " << i;
            EXPECT_DOUBLE_EQ(s.spectra.spec_FWHM->y[i], widths[i - 1]) << name << " " << i;
        }
    }
}

// Images of every data type that GDAL and Spectral Python write: the five
// the reader takes give their values through their own headers, the others
// are refused by their data type, whatever type the settings held before.
TEST(InteroperabilityHeaders, EveryDataTypeWrittenByGdalAndSpectralPythonIsReadOrRefusedByName) {
    TempDir dir;
    if (!python_module_present(dir, "osgeo.gdal") || !python_module_present(dir, "spectral"))
        GTEST_SKIP() << "python3-gdal or python3-spectral is not installed";
    bool ok = false;
    // The largest value is 2 + 10 + 100 = 112, which fits even the 8-bit types, so one array can
    // be stored in each of the types without loss. The 64-bit integer types are written by
    // Spectral Python alone.
    const std::string out = run_python(
        dir,
        "import numpy as np\n"
        "from osgeo import gdal\n"
        "import spectral.io.envi as envi\n"
        "a = np.array([[[x + 10 * y + 100 * b for b in range(2)] for x in range(3)] for y in range(2)])\n"
        "for name in ['Byte', 'Int16', 'UInt16', 'Int32', 'UInt32', 'Float32', 'Float64', 'CFloat32',"
        " 'CFloat64']:\n"
        "    d = gdal.GetDriverByName('ENVI').Create('" + dir.path("g_") + "' + name + '.bil', 3, 2, 2,"
        " getattr(gdal, 'GDT_' + name), options=['INTERLEAVE=BIL'])\n"
        "    for b in range(2):\n"
        "        d.GetRasterBand(b + 1).WriteArray(a[:, :, b])\n"
        "    d = None\n"
        "for t in ['uint8', 'int16', 'uint16', 'int32', 'uint32', 'float32', 'float64', 'complex64',"
        " 'complex128', 'int64', 'uint64']:\n"
        "    envi.save_image('" + dir.path("s_") + "' + t + '.hdr', a.astype(t), interleave='bil', force=True,"
        " ext='.img')\n",
        ok);
    ASSERT_TRUE(ok) << out;
    struct TypeCase {
        std::string image;
        // Holds the ENVI type number expected in the header, for refused types too, because the
        // error message must quote it. Whether a case counts as refused is decided in the loop by
        // bytes_per_value() returning 0.
        int datatype;  // 0: refused
    };
    const TypeCase cases[] = {
        {"g_Byte.bil", 1},      {"g_Int16.bil", 2},     {"g_UInt16.bil", 12},   {"g_Int32.bil", 3},
        {"g_UInt32.bil", 13},   {"g_Float32.bil", 4},   {"g_Float64.bil", 5},   {"g_CFloat32.bil", 6},
        {"g_CFloat64.bil", 9},  {"s_uint8.img", 1},     {"s_int16.img", 2},     {"s_uint16.img", 12},
        {"s_int32.img", 3},     {"s_uint32.img", 13},   {"s_float32.img", 4},   {"s_float64.img", 5},
        {"s_complex64.img", 6}, {"s_complex128.img", 9}, {"s_int64.img", 14},   {"s_uint64.img", 15},
    };
    testing_support::ScriptedServices services;
    for (const TypeCase& c : cases) {
        State s;
        s.session.path_exe = dir.dir();
        // Preset to a readable type so that a refused header can be shown to leave the setting
        // alone: the catch block expects the 4 to be still there.
        s.image_options.HSI_datatype = 4;  // an earlier float image
        const bool readable = bytes_per_value(c.datatype) != 0;
        try {
            EnviHeader(s, services).Read_Envi_Header(dir.path(c.image));
            // Reached only when the reader did not throw, so an unreadable type that gets this far
            // ends the test. The opposite mistake, a readable type that throws, is caught by the
            // first check in the catch block.
            ASSERT_TRUE(readable) << c.image << " was not refused";
            EXPECT_EQ(s.image_options.HSI_datatype, c.datatype) << c.image;
            // The layout comes from the settings the header reader has just filled in, so a wrong
            // size, type or interleave shows up as wrong pixel values.
            RawImage image(dir.path(c.image), layout_from_settings(s));
            LineCache cache(image, 1.0f);
            spektrum spectrum{};
            cache.pixel_spectrum(2, 1, spectrum);  // spectrum[b] of band b
            // Pixel (2, 1) in the first band is 2 + 10 = 12. The script counts bands from 0 and
            // the spectrum from 1, so spectrum[2] of pixel (1, 1) below is 1 + 10 + 100 = 111.
            EXPECT_DOUBLE_EQ(spectrum[1], 12) << c.image;
            cache.pixel_spectrum(1, 1, spectrum);
            EXPECT_DOUBLE_EQ(spectrum[2], 111) << c.image;
        } catch (const ImageFormatError& e) {
            EXPECT_FALSE(readable) << c.image << ": " << e.what();
            // The opening bracket after the number makes the match cover the whole number, so type
            // 1 cannot be mistaken for 12 or 14.
            EXPECT_NE(std::string(e.what()).find("data type = " + std::to_string(c.datatype) + " ("),
                      std::string::npos)
                << e.what();
            // The message must name the header, where the type is declared, rather than the image
            // that was passed in.
            EXPECT_NE(std::string(e.what()).find(dir.path(replace_extension(c.image, ".hdr"))), std::string::npos)
                << e.what();
            EXPECT_EQ(s.image_options.HSI_datatype, 4) << c.image;
        }
    }
}


// The images of the analysis tools: a heat map (unsigned 16-bit, BIL) and
// the difference of two images (float, with wavelengths and band names).
class ToolImages : public ::testing::Test {
protected:
    ToolImages() { s.session.path_exe = dir.dir(); }
    // A heat map of 4 x 4 bins of width 1: two points in bin (1, 3), one in (2, 0).
    std::string write_heatmap() {
        // Size 4 and maximum 4 together give bins of width 1, so the whole-number coordinates
        // below are also the bin numbers.
        s.tools.heatmap_size = 4;
        s.tools.heatmap_max = 4;
        CalVal_data& t = *s.image.CalVal_table;
        // The file contains just a title line. The points are put straight into map_E and map_N,
        // and N must match the number of entries filled.
        t.FName = dir.write("depths.txt", "x y\n");
        t.N = 3;
        t.map_E[0] = 1, t.map_N[0] = 3;
        t.map_E[1] = 1, t.map_N[1] = 3;
        t.map_E[2] = 2, t.map_N[2] = 0;
        return make_heatmap(s);
    }
    // The difference of two 3 x 2 images of 4 bands: band k of pixel (x, y) is 100 k + 10 y + x.
    std::string write_difference() {
        RawImageLayout l;
        // Type 2 is a 16-bit integer. This layout encodes the pixel data while the header text
        // below describes it to the program, so the two must be changed together.
        l.samples = 3, l.lines = 2, l.bands = 4, l.datatype = 2, l.interleave = interleave_bsq;
        const std::string header = "ENVI\nsamples = 3\nlines = 2\nbands = 4\ndata type = 2\ninterleave = bsq\n"
                                   "wavelength units = Nanometers\nwavelength = {450, 500, 550, 600}\n";
        dir.write("a.hdr", header);
        dir.write("b.hdr", header);
        // Image a is zero everywhere, so the difference shows the values of b. Bands count from 1
        // here: band 3 at x = 2, y = 1 is 300 + 10 + 2 = 312, the number both readers are expected
        // to print.
        const std::string a = dir.write("a.bsq", test::encode_cube(l, [](int64_t, int64_t, int64_t) { return 0.0; }));
        const std::string b = dir.write("b.bsq", test::encode_cube(l, [](int64_t x, int64_t y, int64_t k) {
                                            return 100.0 * static_cast<double>(k) + 10.0 * static_cast<double>(y) +
                                                   static_cast<double>(x);
                                        }));
        testing_support::ScriptedServices services;
        return subtract_images(s, services, a, b).file;
    }
    TempDir dir;
    State s;
};

TEST_F(ToolImages, GdalOpensTheHeatMapAndTheDifference) {
    if (!python_module_present(dir, "osgeo.gdal")) GTEST_SKIP() << "python3-gdal is not installed";
    const std::string heatmap = write_heatmap(), difference = write_difference();
    bool ok = false;
    // The heat map is stored with the highest map_N in row 0. The two points at (1, 3) therefore
    // appear at a[0][1] and the single one at (2, 0) at a[3][2]; the sum of 3 shows that no other
    // bin was counted. The inputs of the difference are integers, but its result is expected as
    // 32-bit float.
    const std::string out = run_python(
        dir,
        "from osgeo import gdal\n"
        "h = gdal.Open('" + heatmap + "')\n"
        "a = h.GetRasterBand(1).ReadAsArray()\n"
        "print(h.RasterXSize, h.RasterYSize, h.RasterCount, h.GetRasterBand(1).DataType == gdal.GDT_UInt16)\n"
        "print(int(a[0][1]), int(a[3][2]), int(a.sum()))\n"
        "d = gdal.Open('" + difference + "')\n"
        "print(d.RasterXSize, d.RasterYSize, d.RasterCount, d.GetRasterBand(1).DataType == gdal.GDT_Float32)\n"
        "print('|'.join(d.GetRasterBand(i + 1).GetDescription() for i in range(d.RasterCount)))\n"
        "print(float(d.GetRasterBand(3).ReadAsArray()[1][2]))\n",
        ok);
    ASSERT_TRUE(ok) << out;
    // GDAL adds each band's wavelength to its name.
    EXPECT_EQ(out, "4 4 1 True\n2 1 3\n3 2 4 True\n"
                   "difference band 1 (450 Nanometers)|difference band 2 (500 Nanometers)|"
                   "difference band 3 (550 Nanometers)|difference band 4 (600 Nanometers)\n312.0\n");
}

TEST_F(ToolImages, SpectralPythonOpensTheHeatMapAndTheDifference) {
    if (!python_module_present(dir, "spectral")) GTEST_SKIP() << "python3-spectral is not installed";
    const std::string heatmap = write_heatmap(), difference = write_difference();
    bool ok = false;
    // Band names come back here without the wavelengths, which this library offers separately as
    // band centres. Converting each centre to a plain float keeps the printed list independent of
    // the number type the library uses.
    const std::string out = run_python(
        dir,
        "import spectral.io.envi as envi\n"
        "h = envi.open('" + replace_extension(heatmap, ".hdr") + "', '" + heatmap + "')\n"
        "a = h.load()\n"
        "print(h.shape, int(a[0, 1, 0]), int(a[3, 2, 0]))\n"
        "d = envi.open('" + replace_extension(difference, ".hdr") + "', '" + difference + "')\n"
        "print(d.shape, [float(w) for w in d.bands.centers])\n"
        "print('|'.join(d.metadata['band names']))\n"
        "print(float(d.load()[1, 2, 2]))\n",
        ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out, "(4, 4, 1) 2 1\n(2, 3, 4) [450.0, 500.0, 550.0, 600.0]\n"
                   "difference band 1|difference band 2|difference band 3|difference band 4\n312.0\n");
}


TEST_F(ToolImages, GdalAndSpectralPythonOpenTheCorrelationHistograms) {
    if (!python_module_present(dir, "osgeo.gdal") || !python_module_present(dir, "spectral"))
        GTEST_SKIP() << "python3-gdal or python3-spectral is not installed";
    // Two pixels in the lowest bins of every layer, one in the highest.
    s.tools.correl_size = 4;
    // One line of three pixels: x = 0 and 1 share the low values, x = 2 has the high ones. The
    // fourth layer stays zero.
    s.image.cube_prv.assign_zero(3, 1, 4);
    for (int x = 0; x < 2; ++x)
        s.image.cube_prv.at(x, 0, 0) = 1, s.image.cube_prv.at(x, 0, 1) = 0.009f, s.image.cube_prv.at(x, 0, 2) = 0.1f;
    s.image.cube_prv.at(2, 0, 0) = 6, s.image.cube_prv.at(2, 0, 1) = 0.025f, s.image.cube_prv.at(2, 0, 2) = 2;
    // These numbers appear in the names of the histogram bands, which pair the channels as blue
    // with green, blue with red and green with red: 2 vs. 7, 2 vs. 11 and 7 vs. 11.
    s.image_options.band_R = 11, s.image_options.band_G = 7, s.image_options.band_B = 2;
    const std::string path = correl_file_path(s);
    calc_correl_images(s, path);
    bool ok = false;
    // Unlike the heat map, the lowest bins of both axes meet at [0][0] and the highest at [3][3].
    // The two equal pixels give a count of 2 in the first corner and the remaining pixel a count
    // of 1 in the last, and both libraries must agree on this.
    const std::string out = run_python(
        dir,
        "from osgeo import gdal\n"
        "d = gdal.Open('" + path + "')\n"
        "print(d.RasterXSize, d.RasterYSize, d.RasterCount, d.GetRasterBand(1).DataType == gdal.GDT_Int16)\n"
        "print('|'.join(d.GetRasterBand(i + 1).GetDescription() for i in range(3)))\n"
        "print(int(d.GetRasterBand(2).ReadAsArray()[0][0]), int(d.GetRasterBand(3).ReadAsArray()[3][3]))\n"
        "import spectral.io.envi as envi\n"
        "i = envi.open('" + replace_extension(path, ".hdr") + "', '" + path + "')\n"
        "a = i.load()\n"
        "print(i.shape, int(a[0, 0, 0]), int(a[3, 3, 2]))\n",
        ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out, "4 4 3 True\nband 2 vs. 7|band 2 vs. 11|band 7 vs. 11\n2 1\n(4, 4, 3) 2 1\n");
}

}  // namespace
}  // namespace tavo
