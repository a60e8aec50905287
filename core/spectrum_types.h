#pragma once
// The spectrum types the program computes and fits, one row each: what every
// place that decides by the type reads. A new type is a row here (and its
// enumerator); the places that switch over SpectrumType name every
// enumerator without a default, so that the compiler points at each one a
// new type must fill in.

#include <array>
#include <cstdint>

namespace tavo {

// The values of spec_type, as the settings file stores them.
enum class SpectrumType : uint8_t { Ed, Lu, Rrs, R, Rsurf, a, Kd, R_bottom, Ed_old, test };

inline constexpr int spectrum_type_count = 10;
// The last type: the settings writer stores a number beyond it as it.
inline constexpr SpectrumType last_spectrum_type = SpectrumType::test;

// What a forward series of a type sets the bottom's reflectance model to.
enum class BottomBrdfRule : uint8_t {
    keep,  // as the settings give it
    on,    // radiance reflectance (sr^-1): the light leaves the bottom towards the sensor
    off,   // irradiance reflectance (albedo)
};

struct SpectrumTypeRow {
    SpectrumType type;
    const char* name;     // its symbol: "Ed", "Rrs", ...
    const char* y_label;  // the plot's y axis caption
    // The y axis caption while the bottom reflects as albedo (only the
    // bottom reflectance differs); nullptr: y_label.
    const char* y_label_albedo;
    bool fluorescence;     // the phytoplankton's fluorescence adds to the spectrum
    bool lines_on_threads; // an image inversion of it runs its lines on every thread
    bool sensitivity;      // the fit's sensitivity to the concentrations is computed
    bool shallow_sum_test; // a shallow-water fit reports the sum of the bottom fractions
    BottomBrdfRule bottom_brdf;
    // Water's own absorption may be left out (the absorption of the water
    // constituents only).
    bool water_optional;
};

inline constexpr std::array<SpectrumTypeRow, spectrum_type_count> spectrum_types{{
    // type, name, y label, albedo label, fluorescence, threads, sensitivity, sum test, BRDF, water optional
    {SpectrumType::Ed, "Ed", "Downwelling irradiance (mW m^-2 nm^-1)", nullptr, false, false, false, false,
     BottomBrdfRule::keep, false},
    {SpectrumType::Lu, "Lu", "Upwelling radiance (mW m^-2 nm^-1 sr^-1)", nullptr, true, false, false, true,
     BottomBrdfRule::on, false},
    {SpectrumType::Rrs, "Rrs", "Remote sensing reflectance (sr^-1)", nullptr, true, true, true, true,
     BottomBrdfRule::on, false},
    {SpectrumType::R, "R", "Irradiance reflectance", nullptr, true, true, true, true, BottomBrdfRule::off, false},
    {SpectrumType::Rsurf, "Rsurf", "Surface reflectance (sr^-1)", nullptr, false, false, false, false,
     BottomBrdfRule::keep, false},
    {SpectrumType::a, "a", "Absorption (m^-1)", nullptr, false, false, false, false, BottomBrdfRule::keep, true},
    {SpectrumType::Kd, "Kd", "Attenuation of downwelling irradiance (m^-1)", nullptr, false, false, false, false,
     BottomBrdfRule::keep, false},
    {SpectrumType::R_bottom, "R_bottom", "Bottom reflectance (sr^-1)", "Bottom reflectance", false, false, false,
     true, BottomBrdfRule::keep, false},
    {SpectrumType::Ed_old, "Ed_old", "Downwelling irradiance (mW m^-2 nm^-1)", nullptr, false, false, false, false,
     BottomBrdfRule::keep, false},
    {SpectrumType::test, "test", "Remote sensing reflectance (sr^-1)", nullptr, false, false, false, false,
     BottomBrdfRule::keep, false},
}};

// The rows stand in the order of the enumerators, the last one last.
constexpr bool spectrum_types_in_order() {
    for (int i = 0; i < spectrum_type_count; ++i)
        if (static_cast<int>(spectrum_types[static_cast<std::size_t>(i)].type) != i) return false;
    return static_cast<int>(last_spectrum_type) == spectrum_type_count - 1;
}
static_assert(spectrum_types_in_order(), "one row per spectrum type, in the order of SpectrumType");

// A stored type number names a type; a number beyond the last names none,
// and nothing is computed or fitted for it.
constexpr bool known_spectrum_type(uint8_t stored) { return stored < spectrum_type_count; }

// The type of a stored number that names one (known_spectrum_type).
constexpr SpectrumType spectrum_type(uint8_t stored) { return static_cast<SpectrumType>(stored); }

// The row of a stored type number; nullptr for a number that names none.
constexpr const SpectrumTypeRow* spectrum_type_row(uint8_t stored) {
    return known_spectrum_type(stored) ? &spectrum_types[stored] : nullptr;
}

// Whether the stored type has the property (a bool of its row); false for a
// number that names no type.
constexpr bool spectrum_type_is(uint8_t stored, bool SpectrumTypeRow::*property) {
    const SpectrumTypeRow* row = spectrum_type_row(stored);
    return row != nullptr && row->*property;
}

}  // namespace tavo
