#include "core/typed_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace tavo {
namespace {

struct TypedCase {
    std::string text;
    int32_t error;
    float value;  // the number, or the numeric beginning when error != 0
};

TEST(TypedNumber, SyntaxTable) {
    const TypedCase cases[] = {
        {"0.1", 0, 0.1f},
        {"  2.5", 0, 2.5f},
        {"+3", 0, 3.0f},
        {"-3.25", 0, -3.25f},
        {".5", 0, 0.5f},
        {"5.", 0, 5.0f},
        {"1e3", 0, 1000.0f},
        {"1.5E-2", 0, 0.015f},
        {"-2e+2", 0, -200.0f},
        {"1e-50", 1, 0.0f},          // below the smallest single: it would be held as 0
        {"1e-320", 1, 0.0f},
        {"1e-40", 1, 0.0f},          // a subnormal single keeps fewer digits than typed
        {"-0", 1, 0.0f},             // a negative zero is no value to show or save
        {"-0.000", 1, 0.0f},
        {"0", 0, 0.0f},
        {"0.000e7", 0, 0.0f},
        {"1.17549435e-38", 0, std::numeric_limits<float>::min()},  // the smallest normal single
        {"", 1, 0.0f},               // empty is not a number
        {"   ", 4, 0.0f},
        {"abc", 1, 0.0f},
        {".", 1, 0.0f},
        {"-", 1, 0.0f},
        {"1.5 ", 4, 1.5f},           // nothing may follow, not even a blank
        {"1,5", 2, 1.0f},            // the decimal separator is "."
        {"12abc", 3, 12.0f},
        {"1e", 2, 1.0f},             // an exponent needs digits
        {"1e+", 2, 1.0f},
        {"2e5x", 4, 200000.0f},
        {" -0.25kg", 7, -0.25f},
        {"1e39", 1, 0.0f},           // above the largest single
        {"--1", 1, 0.0f},
        {"0x10", 2, 0.0f},
    };
    for (const TypedCase& c : cases) {
        const TypedNumber n = parse_typed_number(c.text);
        EXPECT_EQ(n.error, c.error) << '"' << c.text << '"';
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(n.parsed(), c.error == 0) << '"' << c.text << '"';
    }
}

TEST(TypedNumber, RoundedOnceToSinglePrecision) {
    // 0.1 is stored as the single nearest to it, not as the double 0.1.
    EXPECT_EQ(static_cast<double>(parse_typed_number("0.1").value), static_cast<double>(0.1f));
    EXPECT_NE(static_cast<double>(parse_typed_number("0.1").value), 0.1);
    // A decimal text halfway between two singles after a first rounding to
    // double would round twice; 1 + 2^-24 + 2^-60 lies just above the half.
    EXPECT_EQ(parse_typed_number("1.0000000596046447753906250000000000001").value,
              std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(parse_typed_number("3.4e38").error, 0);
}

TEST(TypedNumber, WholeNumbersRoundHalvesToEvenWithinTheirRange) {
    EXPECT_EQ(typed_whole_number(10.5, 0, 100), 10);
    EXPECT_EQ(typed_whole_number(11.5, 0, 100), 12);
    EXPECT_EQ(typed_whole_number(-2.5, -10, 10), -2);
    EXPECT_EQ(typed_whole_number(65535.4f, 0, 65535), 65535);
    EXPECT_EQ(typed_whole_number(65535.6f, 0, 65535), std::nullopt);
    EXPECT_EQ(typed_whole_number(-0.6f, 0, 65535), std::nullopt);
    EXPECT_EQ(typed_whole_number(3e9f, INT32_MIN, INT32_MAX), std::nullopt);
    EXPECT_EQ(typed_whole_number(std::numeric_limits<float>::quiet_NaN(), 0, 1), std::nullopt);
}

TEST(TypedNumber, WholeNumbersAreReadExactly) {
    // A count of nine or ten digits keeps every digit (a single holds 24 bits).
    EXPECT_EQ(parse_typed_whole("987654321", 0, INT32_MAX), 987654321);
    EXPECT_EQ(parse_typed_whole("2147483647", 0, INT32_MAX), 2147483647);
    EXPECT_EQ(parse_typed_whole("2147483648", 0, INT32_MAX), std::nullopt);
    EXPECT_EQ(parse_typed_whole("7.5e3", 0, 65535), 7500);
    EXPECT_EQ(parse_typed_whole("2.5", 0, 10), 2);
    EXPECT_EQ(parse_typed_whole("1e-320", 0, 10), std::nullopt);
    EXPECT_EQ(parse_typed_whole("-0", 0, 10), std::nullopt);
    EXPECT_EQ(parse_typed_whole("1,5", 0, 10), std::nullopt);
}

TEST(TypedNumber, DoublePrecisionTakesTheSameSyntax) {
    EXPECT_EQ(parse_typed_double("0.265"), 0.265);
    EXPECT_EQ(parse_typed_double(" -1.5e2"), -150.0);
    EXPECT_EQ(parse_typed_double("+.5"), 0.5);
    EXPECT_EQ(parse_typed_double("5."), 5.0);
    // What a double cannot hold as typed is no number: an underflow to 0 or
    // to a subnormal, and a negative zero.
    EXPECT_EQ(parse_typed_double("1e-400"), std::nullopt);
    EXPECT_EQ(parse_typed_double("1e-320"), std::nullopt);
    EXPECT_EQ(parse_typed_double("-0"), std::nullopt);
    EXPECT_EQ(parse_typed_double("2.2250738585072014e-308"), std::numeric_limits<double>::min());
    EXPECT_EQ(parse_typed_double("0"), 0.0);
    EXPECT_EQ(parse_typed_double("1e400"), std::nullopt);
    EXPECT_EQ(parse_typed_double("1,5"), std::nullopt);
    EXPECT_EQ(parse_typed_double(""), std::nullopt);
    EXPECT_EQ(parse_typed_double("1e"), std::nullopt);
}

TEST(TypedNumber, IntegersAreDigitsOnlyWithinThirtyTwoBits) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+0", 0},
        {"-0", std::nullopt},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12.5", std::nullopt},
        {"12.", std::nullopt},
        {"1e3", std::nullopt},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"x1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_typed_integer(text), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace tavo
