// Writes the demonstration data set: every input spectrum that the shipped
// settings file names, as text spectra from 350 to 1000 nm in steps of 1 nm,
// the colour table of the image preview,
// and then the demonstration measurement and image, which the program's own
// forward model computes from those spectra at the shipped settings.
// The input spectra come from analytic forms and from published figures, each
// named with its source below. They are physically plausible, not measured:
// for research replace them by measured spectra.
//
// Usage: make_demo_data PROGRAM_DIRECTORY
// (the directory that holds TAVO4.INI; the data go to its folder data/)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo_files.h"
#include "tools/demo_scenes.h"

namespace {

constexpr int first_nm = 350;
constexpr int last_nm = 1000;

using Spectrum = std::function<double(double)>;
using Nodes = std::vector<std::pair<double, double>>;

void write_spectrum(const std::filesystem::path& file, const std::string& caption,
                    const Spectrum& f) {
    std::vector<std::string> lines{caption};
    for (int w = first_nm; w <= last_nm; ++w)
        lines.push_back(std::to_string(w) + '\t' + demo::number_text(f(w)));
    demo::write_lines(file, lines);
}

// Linear interpolation between nodes (wavelength, value); constant outside.
double interpolate(const Nodes& nodes, double w) {
    if (w <= nodes.front().first) return nodes.front().second;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        if (w <= nodes[i].first) {
            const auto [w0, v0] = nodes[i - 1];
            const auto [w1, v1] = nodes[i];
            return v0 + (v1 - v0) * (w - w0) / (w1 - w0);
        }
    }
    return nodes.back().second;
}

// Interpolation of the logarithm: right for values spanning decades.
double interpolate_log(const Nodes& nodes, double w) {
    Nodes logs;
    for (const auto& [x, v] : nodes) logs.emplace_back(x, std::log(v));
    return std::exp(interpolate(logs, w));
}

// Gaussian band of height `peak` at `centre` with standard deviation `sigma` (nm).
double band(double w, double centre, double sigma, double peak) {
    const double z = (w - centre) / sigma;
    return peak * std::exp(-0.5 * z * z);
}

double logistic(double w, double centre, double width) {
    return 1 / (1 + std::exp(-(w - centre) / width));
}

// ---------------------------------------------------------------------------
// Extraterrestrial solar irradiance (mW m^-2 nm^-1).
//
// Shape: node values at 10-50 nm spacing, approximately the smoothed AM0
// reference spectra of Wehrli (1985) and ASTM E-490 (2000); the strongest
// Fraunhofer lines (Ca II H and K, H-alpha to H-delta, Mg b, Na D, the Ca II
// infrared triplet) added as Gaussian dips at their wavelengths. Outside
// 350-1000 nm the sun is taken as a 5778 K blackbody at the mean sun-earth
// distance; the in-file part is scaled so that the whole spectrum integrates
// to the solar constant 1366 W m^-2 (Froehlich and Lean 1998).
// ---------------------------------------------------------------------------
const Nodes E0_nodes = {
    {350, 1090}, {360, 1070}, {370, 1200}, {380, 1120}, {390, 1100}, {400, 1480}, {410, 1700},
    {420, 1750}, {430, 1640}, {440, 1810}, {450, 2020}, {460, 2050}, {470, 2030}, {480, 2060},
    {490, 1950}, {500, 1940}, {510, 1910}, {520, 1830}, {530, 1880}, {540, 1860}, {550, 1870},
    {560, 1800}, {570, 1820}, {580, 1800}, {590, 1750}, {600, 1760}, {620, 1690}, {640, 1630},
    {660, 1540}, {680, 1500}, {700, 1420}, {720, 1360}, {750, 1280}, {800, 1140}, {850, 1000},
    {900, 900},  {950, 830},  {1000, 740}};

double fraunhofer_transmission(double w) {
    struct Line {
        double centre, sigma, depth;
    };
    static const Line lines[] = {{393.37, 1.0, 0.45}, {396.85, 1.0, 0.40}, {410.17, 0.6, 0.20},
                                 {430.79, 0.8, 0.15}, {434.05, 0.6, 0.20}, {486.13, 0.6, 0.25},
                                 {517.27, 0.6, 0.12}, {518.36, 0.6, 0.12}, {588.99, 0.5, 0.12},
                                 {589.59, 0.5, 0.12}, {656.28, 0.6, 0.25}, {849.80, 0.6, 0.15},
                                 {854.21, 0.6, 0.20}, {866.21, 0.6, 0.18}};
    double t = 1;
    for (const Line& l : lines) t *= 1 - band(w, l.centre, l.sigma, l.depth);
    return t;
}

// 5778 K blackbody at 1 AU, mW m^-2 nm^-1 (Planck's law diluted by (R_sun/AU)^2).
double blackbody_E0(double w_nm) {
    constexpr double h = 6.62607015e-34, c = 299792458.0, k = 1.380649e-23;
    constexpr double T = 5778, R_sun = 6.957e8, AU = 1.495978707e11;
    const double lambda = w_nm * 1e-9;
    const double radiance =
        2 * h * c * c / std::pow(lambda, 5) / std::expm1(h * c / (lambda * k * T));
    const double dilution = (R_sun / AU) * (R_sun / AU);
    return std::numbers::pi * radiance * dilution * 1e-9 * 1e3;
}

double E0_scale = 1;  // set in main so that the whole spectrum gives 1366 W m^-2

double E0_raw(double w) {
    return interpolate(E0_nodes, w) * fraunhofer_transmission(w);
}
double E0(double w) {
    return E0_scale * E0_raw(w);
}

void calibrate_E0() {
    constexpr double sigma_sb = 5.670374419e-8, T = 5778, R_sun = 6.957e8, AU = 1.495978707e11;
    const double bb_total = sigma_sb * std::pow(T, 4) * (R_sun / AU) * (R_sun / AU);  // W m^-2
    double bb_inside = 0;  // W m^-2, trapezoid at 0.01 nm
    constexpr double step = 0.01;
    for (double w = first_nm; w < last_nm - step / 2; w += step)
        bb_inside += 0.5 * (blackbody_E0(w) + blackbody_E0(w + step)) * step / 1000;
    double file_inside = 0;  // W m^-2, trapezoid over the 1 nm rows
    for (int w = first_nm; w < last_nm; ++w)
        file_inside += 0.5 * (E0_raw(w) + E0_raw(w + 1)) / 1000;
    const double outside = bb_total - bb_inside;
    E0_scale = (1366 - outside) / file_inside;
    std::printf(
        "E0: blackbody total %.1f W/m2, outside 350-1000 nm %.1f W/m2, file %.1f W/m2 "
        "before scaling, scale %.4f\n",
        bb_total, outside, file_inside, E0_scale);
}

// ---------------------------------------------------------------------------
// Gas absorption in the units of the clear-sky model of Gregg and Carder
// (1990): oxygen and water vapour 1/cm in their band-model transmittances,
// ozone 1/(atm cm).
// ---------------------------------------------------------------------------
// Oxygen: A band (R and P branches near 760 and 764 nm), B band near 688 nm,
// gamma band near 628 nm; positions from the HITRAN band centres, heights
// chosen so that the band model gives about 50 % transmittance at 1 nm in the
// A band for one air mass.
double a_O2(double w) {
    return band(w, 760.5, 1.2, 8.0) + band(w, 763.8, 1.8, 5.0) + band(w, 767.0, 2.0, 1.5) +
           band(w, 687.2, 1.2, 0.6) + band(w, 690.2, 1.5, 0.3) + band(w, 628.0, 1.5, 0.03);
}

// Ozone: Chappuis band with its maximum of 5.2e-21 cm^2 at 602 nm (Burrows et
// al. 1999), times the Loschmidt number 2.687e19 cm^-3; tail of the Huggins
// bands below 360 nm.
const Nodes O3_nodes = {{350, 0.0007}, {360, 0.0002}, {380, 0.00002}, {410, 0.0001}, {440, 0.003},
                        {460, 0.008},  {480, 0.016},  {500, 0.031},   {520, 0.047},  {540, 0.075},
                        {560, 0.095},  {575, 0.118},  {590, 0.125},   {602, 0.140},  {610, 0.130},
                        {625, 0.115},  {640, 0.085},  {660, 0.057},   {680, 0.042},  {700, 0.030},
                        {720, 0.022},  {750, 0.013},  {800, 0.006},   {850, 0.004},  {900, 0.002},
                        {1000, 0.0005}};
double a_O3(double w) {
    return interpolate(O3_nodes, w);
}

// Water vapour: the bands near 593, 651, 694, 720-730, 815-825, 906 and
// 935-945 nm (band centres as in Gregg and Carder 1990, after Leckner 1978),
// heights chosen for transmittances of about 0.8 (720 nm), 0.75 (820 nm) and
// 0.3 (940 nm) with 2.5 cm of precipitable water.
double a_wv(double w) {
    return band(w, 593, 5, 0.08) + band(w, 651, 5, 0.3) + band(w, 694, 4, 0.6) +
           band(w, 719, 6, 3.0) + band(w, 730, 5, 2.5) + band(w, 815, 6, 2.0) +
           band(w, 825, 6, 1.8) + band(w, 906, 8, 10) + band(w, 935, 10, 30) + band(w, 945, 8, 25) +
           band(w, 970, 8, 3);
}

// ---------------------------------------------------------------------------
// Pure water.
// ---------------------------------------------------------------------------
// Absorption (1/m): Pope and Fry (1997) from 380 to 720 nm, Kou et al. (1993)
// and Hale and Querry (1973) above; node values rounded, interpolated in the
// logarithm; below 380 nm held near the 380 nm value.
const Nodes aW_nodes = {
    {350, 0.0110}, {360, 0.0110}, {370, 0.0112}, {380, 0.0114}, {390, 0.0085}, {400, 0.0066},
    {410, 0.0047}, {420, 0.0045}, {430, 0.0050}, {440, 0.0064}, {450, 0.0092}, {460, 0.0098},
    {470, 0.0106}, {480, 0.0127}, {490, 0.0150}, {500, 0.0204}, {510, 0.0325}, {520, 0.0409},
    {530, 0.0434}, {540, 0.0474}, {550, 0.0565}, {560, 0.0619}, {570, 0.0695}, {580, 0.0896},
    {590, 0.1351}, {600, 0.2224}, {610, 0.2644}, {620, 0.2755}, {630, 0.2916}, {640, 0.3108},
    {650, 0.340},  {660, 0.410},  {670, 0.439},  {680, 0.465},  {690, 0.516},  {700, 0.624},
    {710, 0.827},  {720, 1.231},  {730, 1.80},   {740, 2.47},   {750, 2.61},   {760, 2.55},
    {770, 2.51},   {780, 2.36},   {790, 2.16},   {800, 2.02},   {810, 2.20},   {820, 2.60},
    {830, 2.90},   {840, 3.30},   {850, 4.30},   {860, 4.60},   {870, 5.10},   {880, 5.50},
    {890, 6.00},   {900, 6.80},   {910, 8.50},   {920, 11.5},   {930, 17.0},   {940, 27.0},
    {950, 39.0},   {960, 44.0},   {970, 45.0},   {980, 48.0},   {990, 43.0},   {1000, 36.0}};
double aW(double w) {
    return interpolate_log(aW_nodes, w);
}

// Temperature gradient of the absorption (1/(m K)): the maximum of about
// 0.0106 near 741 nm and the smaller ones near 604 and 660 nm (Pegau et al.
// 1997), the bands near 835 and 970 nm (Langford et al. 2001), as Gaussians.
double daW_dT(double w) {
    return band(w, 741, 9, 0.0106) + band(w, 604, 12, 0.0015) + band(w, 660, 10, 0.0006) +
           band(w, 712, 8, -0.0010) + band(w, 835, 12, 0.0030) + band(w, 970, 12, 0.015);
}

// ---------------------------------------------------------------------------
// Phytoplankton: specific absorption (m^2 per mg chlorophyll a) as sums of
// Gaussian pigment bands, centres and widths after Hoepffner and
// Sathyendranath (1991), heights giving a*(440) of 0.03-0.05 m^2/mg as in
// Bricaud et al. (1995).
// ---------------------------------------------------------------------------
double chl_a(double w, double soret) {
    return band(w, 384, 14, 0.25 * soret) + band(w, 413, 12, 0.40 * soret) +
           band(w, 435, 12, soret) + band(w, 623, 10, 0.12 * soret) +
           band(w, 676, 9.5, 0.55 * soret);
}
double chl_b(double w, double peak) {
    return band(w, 462, 11, peak) + band(w, 650, 9, 0.5 * peak);
}
double chl_c(double w, double peak) {
    return band(w, 460, 11, peak) + band(w, 587, 9, 0.2 * peak) + band(w, 635, 9, 0.3 * peak);
}

struct PhytoplanktonClass {
    const char* name;
    Spectrum a;
};

const PhytoplanktonClass phytoplankton[6] = {
    {"diatoms (chlorophyll a and c, fucoxanthin)",
     [](double w) {
         return chl_a(w, 0.030) + chl_c(w, 0.010) + band(w, 490, 15, 0.007) +
                band(w, 530, 20, 0.008);
     }},
    {"dinoflagellates (chlorophyll a and c, peridinin)",
     [](double w) {
         return chl_a(w, 0.030) + chl_c(w, 0.008) + band(w, 490, 18, 0.012) +
                band(w, 530, 15, 0.006);
     }},
    {"green algae (chlorophyll a and b, lutein)",
     [](double w) { return chl_a(w, 0.030) + chl_b(w, 0.014) + band(w, 490, 15, 0.006); }},
    {"cyanobacteria (chlorophyll a, zeaxanthin, phycocyanin)",
     [](double w) { return chl_a(w, 0.025) + band(w, 490, 15, 0.012) + band(w, 620, 13, 0.010); }},
    {"cryptophytes (chlorophyll a and c, alloxanthin, phycoerythrin)",
     [](double w) {
         return chl_a(w, 0.030) + chl_c(w, 0.006) + band(w, 490, 15, 0.006) +
                band(w, 545, 12, 0.010) + band(w, 565, 12, 0.007);
     }},
    {"prochlorophytes (divinyl chlorophyll a and b, zeaxanthin)",
     [](double w) {
         return chl_a(w, 0.012) + band(w, 443, 12, 0.035) + band(w, 470, 11, 0.018) +
                band(w, 650, 9, 0.006) + band(w, 490, 15, 0.008);
     }},
};

// ---------------------------------------------------------------------------
// Bottom albedos (irradiance reflectance, 0..1). Bare sediments: smooth rising
// curves of the kind measured over carbonate sand and silt (Maritorena et al.
// 1994); vegetated bottoms: a visible part darkened by the pigment absorption
// of the plant, exp(-k a), and the red-edge rise near 700-720 nm of living
// plant tissue.
// ---------------------------------------------------------------------------
double plant(double w, double visible, double k, double near_infrared, const Spectrum& pigments) {
    return visible * std::exp(-k * pigments(w)) + near_infrared * logistic(w, 712, 14);
}

struct Bottom {
    const char* name;
    Spectrum albedo;
};

const Bottom bottoms[6] = {
    {"sand", [](double w) { return 0.42 - 0.30 * std::exp(-(w - 350) / 220); }},
    {"silt", [](double w) { return 0.03 + 0.12 * (1 - std::exp(-(w - 350) / 300)); }},
    {"seagrass",
     [](double w) {
         return plant(w, 0.10, 60, 0.22, [](double x) { return chl_a(x, 0.03) + chl_b(x, 0.012); });
     }},
    {"green macroalgae",
     [](double w) {
         return plant(w, 0.16, 50, 0.30, [](double x) { return chl_a(x, 0.03) + chl_b(x, 0.015); });
     }},
    {"brown macroalgae",
     [](double w) {
         return plant(w, 0.09, 60, 0.28, [](double x) {
             return chl_a(x, 0.03) + chl_c(x, 0.01) + band(x, 530, 25, 0.02);
         });
     }},
    {"red macroalgae",
     [](double w) {
         return plant(w, 0.10, 55, 0.26, [](double x) {
             return chl_a(x, 0.03) + band(x, 495, 12, 0.010) + band(x, 540, 12, 0.018) +
                    band(x, 565, 12, 0.016) + band(x, 620, 13, 0.005);
         });
     }},
};

// Reflectance of the non-water part of a pixel: green land vegetation, dark in
// the visible with a green maximum and a strong red edge (the generic leaf
// spectrum of Jacquemoud and Baret 1990 in shape).
double R_nw(double w) {
    return plant(w, 0.12, 40, 0.42, [](double x) { return chl_a(x, 0.03) + chl_b(x, 0.015); });
}

// ---------------------------------------------------------------------------
// A consistent demonstration scene for the measured-spectrum slots: sun at 30
// degrees, clear maritime atmosphere, optically deep water with 2 mg/m^3 of
// phytoplankton class 0, Gelbstoff 0.3 1/m at 440 nm and 2 g/m^3 of
// particles type I.
// ---------------------------------------------------------------------------
constexpr double sun_deg = 30;
constexpr double C_phy = 2, C_Y = 0.3, C_X = 2;
constexpr double H_oz = 0.3, WV = 2.5;

double aY(double w) {
    return std::exp(-0.014 * (w - 440));
}  // Bricaud et al. (1981)
double aD(double w) {
    return std::exp(-0.011 * (w - 440));
}  // Roesler et al. (1989)
double bX(double w) {
    return 550 / w;
}  // b ~ 1/lambda, Morel (1973)

struct Irradiance {
    double Ed, Eds;
};

// Clear-sky irradiance after Gregg and Carder (1990): Rayleigh optical
// thickness of Hansen and Travis (1974), aerosol of turbidity 0.1 at 550 nm
// with Angstrom exponent 1.2, single-scattering albedo 0.95, forward
// scattering 0.85, and the gas transmittances of the spectra above.
Irradiance irradiance(double w) {
    const double theta = sun_deg * std::numbers::pi / 180;
    const double mu = std::cos(theta);
    const double M = 1 / mu;
    const double um = w / 1000;
    const double tau_r =
        0.008569 * std::pow(um, -4) * (1 + 0.0113 * std::pow(um, -2) + 0.00013 * std::pow(um, -4));
    const double tau_a = 0.1 * std::pow(w / 550, -1.2);
    const double omega_a = 0.95, F_a = 0.85;
    const double T_r = std::exp(-tau_r * M);
    const double T_as = std::exp(-omega_a * tau_a * M);
    const double T_aa = std::exp(-(1 - omega_a) * tau_a * M);
    const double x_O2 = a_O2(w) * M;
    const double T_O2 = std::exp(-1.41 * x_O2 / std::pow(1 + 118.3 * x_O2, 0.45));
    const double T_O3 = std::exp(-a_O3(w) * H_oz * M);
    const double x_wv = a_wv(w) * WV * M;
    const double T_wv = std::exp(-0.2385 * x_wv / std::pow(1 + 20.07 * x_wv, 0.45));
    const double gases = T_O2 * T_O3 * T_wv;
    const double top = E0(w) * mu * gases;
    const double Edd = top * T_r * T_as * T_aa;
    const double Edsr = 0.5 * top * T_aa * (1 - std::pow(T_r, 0.95));
    const double Edsa = top * T_aa * std::pow(T_r, 1.5) * (1 - T_as) * F_a;
    return {Edd + Edsr + Edsa, Edsr + Edsa};
}

double absorption(double w, double c_phy = C_phy) {
    return aW(w) + c_phy * phytoplankton[0].a(w) + C_Y * aY(w);
}
double backscattering(double w, double c_x = C_X) {
    return 0.00111 * std::pow(w / 500, -4.32) +
           c_x * 0.0086 * bX(w);  // Morel (1974); bbX 0.0086 m^2/g
}
double u_ratio(double w, double c_phy = C_phy, double c_x = C_X) {
    const double bb = backscattering(w, c_x);
    return bb / (absorption(w, c_phy) + bb);
}

// The input spectra of the shipped settings file, and the measured spectra
// Ed, Ls, Kd and R of the demonstration scene, into the data directory dir.
// The colour table of the one-band preview: 256 red, then 256 green, then
// 256 blue bytes, a rainbow whose hue runs from 240 degrees (blue) at entry 0
// to 0 degrees (red) at entry 255 at full saturation and brightness.
void write_colour_table(const std::filesystem::path& file) {
    std::string bytes(768, '\0');
    for (int i = 0; i < 256; ++i) {
        const double hue = 4.0 * (1.0 - i / 255.0);  // in sixths of the circle, 4 = blue
        const int sector = std::min(static_cast<int>(hue), 3);
        const double f = hue - sector;
        double r = 0, g = 0, b = 0;
        switch (sector) {
            case 0: r = 1; g = f; break;      // red to yellow
            case 1: r = 1 - f; g = 1; break;  // yellow to green
            case 2: g = 1; b = f; break;      // green to cyan
            default: g = 1 - f; b = 1; break; // cyan to blue
        }
        const auto byte = [](double v) { return static_cast<char>(static_cast<uint8_t>(std::nearbyint(v * 255))); };
        bytes[static_cast<std::size_t>(i)] = byte(r);
        bytes[static_cast<std::size_t>(256 + i)] = byte(g);
        bytes[static_cast<std::size_t>(512 + i)] = byte(b);
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("Cannot write " + file.string());
}

void write_input_spectra(const std::filesystem::path& dir) {
    calibrate_E0();

    write_spectrum(dir / "lambda.txt", "Wavelength (nm) and band width FWHM (nm) of the demo grid",
                   [](double) { return 1.0; });
    write_spectrum(dir / "offset.txt", "Offset of simulated spectra (demo: 0)",
                   [](double) { return 0.0; });
    write_spectrum(dir / "scale.txt", "Scale factor of simulated spectra (demo: 1)",
                   [](double) { return 1.0; });
    write_spectrum(dir / "noise.txt", "Noise of simulated spectra (demo: 0.0001)",
                   [](double) { return 0.0001; });
    write_spectrum(dir / "weight.txt", "Weights of the fit residual (demo: 1)",
                   [](double) { return 1.0; });
    write_spectrum(dir / "E0.txt", "Extraterrestrial solar irradiance (mW m^-2 nm^-1), demo", E0);
    write_spectrum(dir / "a_O2.txt", "Oxygen absorption (1/cm), demo", a_O2);
    write_spectrum(dir / "a_O3.txt", "Ozone absorption (1/(atm cm)), demo", a_O3);
    write_spectrum(dir / "a_wv.txt", "Water vapour absorption (1/cm), demo", a_wv);
    write_spectrum(dir / "aW.txt", "Absorption of pure water (1/m), demo", aW);
    write_spectrum(dir / "daW_dT.txt", "Temperature gradient of water absorption (1/(m K)), demo",
                   daW_dT);
    for (int i = 0; i < 6; ++i)
        write_spectrum(
            dir / ("aP" + std::to_string(i) + ".txt"),
            std::string("Specific absorption (m^2/mg) of ") + phytoplankton[i].name + ", demo",
            phytoplankton[i].a);
    write_spectrum(dir / "aD.txt", "Detritus absorption normalised at 440 nm, demo", aD);
    write_spectrum(dir / "aY.txt", "Gelbstoff absorption normalised at 440 nm, demo", aY);
    write_spectrum(dir / "bX.txt", "Scattering of particles type I normalised at 550 nm, demo", bX);
    for (int i = 0; i < 6; ++i)
        write_spectrum(dir / ("albedo" + std::to_string(i) + ".txt"),
                       std::string("Albedo of ") + bottoms[i].name + ", demo", bottoms[i].albedo);
    write_spectrum(dir / "R_nw.txt", "Reflectance of the non-water area: green vegetation, demo",
                   R_nw);

    // The demonstration scene.
    write_spectrum(dir / "Ed.txt", "Downwelling irradiance (mW m^-2 nm^-1), demo scene, sun 30 deg",
                   [](double w) { return irradiance(w).Ed; });
    write_spectrum(dir / "Ls.txt", "Sky radiance (mW m^-2 nm^-1 sr^-1), demo scene",
                   [](double w) { return irradiance(w).Eds / std::numbers::pi; });
    // Kd = (a + bb) / mu_d with the mean cosine 0.9 of downwelling light for a
    // sun at 30 degrees (Kirk 1984).
    write_spectrum(dir / "Kd.txt", "Diffuse attenuation Kd (1/m), demo scene",
                   [](double w) { return (absorption(w) + backscattering(w)) / 0.9; });
    // R = 0.33 bb/(a+bb) just below the surface (Gordon et al. 1975).
    write_spectrum(dir / "R.txt", "Irradiance reflectance R, demo scene",
                   [](double w) { return 0.33 * u_ratio(w); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make_demo_data PROGRAM_DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path program_dir = argv[1];
    try {
        write_input_spectra(program_dir / "data");
        write_colour_table(program_dir / "data" / "lut" / "Rainbow.lut");
        // The measurement and the image, from the spectra written above.
        demo::write_simulated_data(program_dir);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::printf("Demonstration data written to %s\n", (program_dir / "data").string().c_str());
    return 0;
}
