#include "core/number_format.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo {
namespace {

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest_subnormal = std::numeric_limits<double>::denorm_min();

struct SignificantCase {
    double x;
    int digits;
    const char* expected;
};

void expect_significant(const std::vector<SignificantCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(format_significant(c.x, static_cast<uint8_t>(c.digits)), c.expected)
            << "x = " << c.x << ", digits = " << c.digits;
    }
}

// ---------------------------------------------------------------------------------------------
// order_of_magnitude

TEST(OrderOfMagnitude, TruncatedQuotientOfNaturalLogarithms) {
    struct Case {
        double x;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {0.0, 0},
        {-0.0, 0},
        {1.0, 0},
        {9.99, 0},
        {3.1415926, 0},
        {10.0, 1},
        {99.9, 1},
        {100.0, 2},
        {999.6, 2},
        // ln(1000)/ln(10) is 2.9999999999999996 in double precision: no correction at powers of
        // ten.
        {1000.0, 2},
        {1001.0, 3},
        {10000.0, 4},
        {100000.0, 5},
        {1e6, 5},
        {1e7, 7},
        {1e9, 8},
        {1234567.0, 6},
        {-1234567.0, 6},
        {-100.0, 2},
        {6.02e23, 23},
        {largest, 308},
        // Below one: the floor of log10, except where the quotient is an exact negative integer.
        {0.999, -1},
        {0.5, -1},
        {0.1, -1},  // quotient -0.9999999999999998
        {0.05, -2},
        {-0.037, -2},
        {0.01, -2},  // quotient -1.9999999999999996
        {0.0086, -3},
        {0.0012345, -3},
        {0.001, -3},
        {0.0001, -4},
        {1e-5, -6},  // quotient exactly -5
        {0.00009, -5},
        {1.5e-7, -7},
        {1e-7, -8},  // quotient exactly -7
        {smallest_subnormal, -324},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order_of_magnitude(c.x), c.expected) << "x = " << c.x;
    }
}

// Away from powers of ten the order is the decimal exponent of x, over the whole double range.
TEST(OrderOfMagnitude, MatchesDecimalExponentAwayFromPowersOfTen) {
    for (int k = -300; k <= 300; ++k) {
        for (const double mantissa : {1.5, 2.0, 3.7, 9.9}) {
            const double x = mantissa * std::pow(10.0, k);
            EXPECT_EQ(order_of_magnitude(x), k) << "x = " << x;
            EXPECT_EQ(order_of_magnitude(-x), k) << "x = " << -x;
        }
    }
}

TEST(OrderOfMagnitude, NonFiniteValuesDoNotOverflowTheTruncation) {
    EXPECT_EQ(order_of_magnitude(quiet_nan), 0);
    EXPECT_EQ(order_of_magnitude(infinity), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(order_of_magnitude(-infinity), std::numeric_limits<int32_t>::max());
}

// ---------------------------------------------------------------------------------------------
// format_fixed

TEST(FormatFixed, RoundsTheExactBinaryValueHalvesAwayFromZero) {
    struct Case {
        double x;
        int32_t width;
        int32_t decimals;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // Exact halves go away from zero (ties-to-even would give 2, 0.12, 0.62, -2).
        {2.5, 0, 0, "3"},
        {3.5, 0, 0, "4"},
        {0.125, 0, 2, "0.13"},
        {0.625, 0, 2, "0.63"},
        {-2.5, 0, 0, "-3"},
        {-0.5, 0, 0, "-1"},
        // Decimal literals that are not halves in binary: 2.675 is 2.67499999..., 1.005 is
        // 1.00499999..., the next double above 1.005 is 1.00500000000000011...
        {2.675, 0, 2, "2.67"},
        {1.005, 0, 2, "1.00"},
        {1.0050000000000001, 0, 2, "1.01"},
        {0.005, 0, 2, "0.01"},  // 0.005000000000000000104...
        {0.0049999, 0, 2, "0.00"},
        // Rounding that reaches a new leading digit, or a value below the last place.
        {9.96, 0, 1, "10.0"},
        {0.996, 6, 2, "  1.00"},
        {0.006, 0, 2, "0.01"},
        {0.0004, 0, 2, "0.00"},
        {999.6, 2, 0, "1000"},
        // At least one digit before the point; no point without decimals; padding never cuts.
        {0.25, 0, 3, "0.250"},
        {0.0, 3, 0, "  0"},
        {-0.0, 0, 1, "0.0"},
        {12345.0, 2, 0, "12345"},
        {395.0, 6, 0, "   395"},
        {-395.0, 6, 0, "  -395"},
        {7.0, 0, -3, "7"},
        {-0.001, 0, 2, "-0.00"},
        // Exact expansions far beyond the 17 digits that identify a double.
        {1e23, 0, 0, "99999999999999991611392"},
        {1e22, 0, 0, "10000000000000000000000"},
        {1.0 / 3.0, 0, 20, "0.33333333333333331483"},
        {3.141592653589793, 0, 29, "3.14159265358979311599796346854"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_fixed(c.x, c.width, c.decimals), c.expected)
            << "x = " << c.x << ", width = " << c.width << ", decimals = " << c.decimals;
    }
}

TEST(FormatFixed, ExtremeMagnitudes) {
    const std::string largest_text = format_fixed(largest, 0, 0);
    EXPECT_EQ(largest_text.size(), 309u);
    EXPECT_EQ(largest_text.substr(0, 17), "17976931348623157");

    const std::string tiny = format_fixed(smallest_subnormal, 0, 1074);
    ASSERT_EQ(tiny.size(), 1076u);
    EXPECT_EQ(tiny.substr(0, 2 + 323 + 4), "0." + std::string(323, '0') + "4940");
    EXPECT_EQ(tiny.back(), '5');  // the exact expansion of 2^-1074 ends in ...625
    EXPECT_EQ(format_fixed(smallest_subnormal, 0, 323), "0." + std::string(323, '0'));
    EXPECT_EQ(format_fixed(smallest_subnormal, 0, 324), "0." + std::string(323, '0') + "5");
}

// ---------------------------------------------------------------------------------------------
// format_exponent

TEST(FormatExponent, MantissaAndFourDigitExponent) {
    struct Case {
        double x;
        int32_t width;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1.0, 10, " 1.0E+0000"},
        {1.0, 5, " 1.0E+0000"},  // a width below 10 is raised to 10
        {-1.0, 0, "-1.0E+0000"},
        {0.0, 10, " 0.0E+0000"},
        {123456.0, 12, " 1.235E+0005"},
        {1.5e-7, 11, " 1.50E-0007"},
        {-1.5e-7, 11, "-1.50E-0007"},
        {9.96, 10, " 1.0E+0001"},  // the carry moves the exponent
        {9.9996e-5, 10, " 1.0E-0004"},
        // Exact halves go away from zero; 2.675 is below its half.
        {0.125, 10, " 1.3E-0001"},
        {125.0, 10, " 1.3E+0002"},
        {-125.0, 10, "-1.3E+0002"},
        {2.675, 11, " 2.67E+0000"},
        {1e23, 25, " 9.9999999999999992E+0022"},
        {largest, 11, " 1.80E+0308"},
        {smallest_subnormal, 10, " 4.9E-0324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_exponent(c.x, c.width), c.expected)
            << "x = " << c.x << ", width = " << c.width;
    }
}

TEST(FormatExponent, HasExactlyTheRequestedWidth) {
    for (int32_t width = 10; width <= 40; ++width) {
        for (const double x : {1.0, -7.25, 6.02e23, -1.5e-300, 0.0}) {
            EXPECT_EQ(format_exponent(x, width).size(), static_cast<std::size_t>(width))
                << "x = " << x << ", width = " << width;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// tidy_exponent

TEST(TidyExponent, DropsLeadingBlankAndExponentZeros) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {" 1.23E+0006", "1.23E+6"},
        {"1.23E+0006", "1.23E+6"},
        {"-1.50E-0007", "-1.50E-7"},
        {" 1.0E+0000", "1.0E+0"},  // an exponent of 0 keeps one zero
        {" 1.0E+0010", "1.0E+10"},
        {" 1.00E+0100", "1.00E+100"},
        {"-4.94E-0324", "-4.94E-324"},
        {" 1.2E+1234", "1.2E+1234"},
        // Longer than 12 characters: nothing is cut, so the exponent keeps all its digits.
        {" 1.2345678E+0023", "1.2345678E+23"},
        {"-1.23457E-0100", "-1.23457E-100"},
        // Not an exponent text: returned as it is.
        {" 123", " 123"},
        {"", ""},
        {"1.0E", "1.0E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tidy_exponent(c.input), c.expected) << "input = \"" << c.input << "\"";
    }
}

// ---------------------------------------------------------------------------------------------
// format_significant

TEST(FormatSignificant, WorkedExamples) {
    expect_significant({
        {0.0, 3, "0"},
        {1.0, 3, "1"},
        {1.0, 2, "1.0"},
        {395.0, 3, "395"},
        {3.1415926, 5, "3.1416"},
        {12.5, 2, "13"},
        {2.5, 1, "3"},
        {123.456, 2, "123"},
        {999.6, 3, "1000"},
        {12345.0, 3, "12345"},
        {100000.0, 3, " 100000"},
        {1234567.0, 3, "1.23E+6"},
        {-1234567.0, 3, "-1.23E+6"},
        {6.02e23, 4, "6.020E+23"},
        {100000.0, 1, "1.0E+5"},
        {-100.0, 1, "-100"},
        {7.0, 0, "7"},
        {100.0, 0, " 100"},
        {255.0, 0, " 255"},
        {0.319, 3, "0.319"},
        {0.25, 3, "0.250"},
        {0.5, 1, "0.5"},
        {0.5, 0, "0.50"},
        {0.05, 1, "0.050"},
        {-0.037, 2, "-0.037"},
        {0.0086, 5, "0.0086000"},
        {0.0012345, 3, "0.00123"},
        {0.00009, 2, "9.0E-5"},
        {1.5e-7, 3, "1.50E-7"},
    });
}

TEST(FormatSignificant, IntegerFormsAndTheLeadingBlank) {
    expect_significant({
        // e = n: no blank; e = n + 1: no blank; e = n + 2: one blank for positive values only.
        {123.0, 2, "123"},
        {1234.0, 2, "1234"},
        {12345.0, 2, " 12345"},
        {-12345.0, 2, "-12345"},
        {-100000.0, 3, "-100000"},
        {123456.0, 3, " 123456"},
        {-255.0, 0, "-255"},
        // Rounding up adds a digit, which fills the width instead of the blank.
        {999999.6, 3, "1000000"},
        {99999.6, 3, "100000"},
        // One past e = n + 2 switches to the exponent form.
        {1234567.0, 3, "1.23E+6"},
        {-123456.0, 0, "-1.2E+5"},
    });
}

TEST(FormatSignificant, PowersOfTenFollowTheQuotientOfLogarithms) {
    expect_significant({
        // 1000 has order 2, so with one digit it gets width 3 (no blank); 2000 has order 3.
        {1000.0, 1, "1000"},
        {2000.0, 1, " 2000"},
        {1000.0, 0, "1000"},
        // 10^6 has order 5: the integer form (its seventh digit fills the blank) rather
        // than 1.00E+6.
        {1e6, 3, "1000000"},
        {-1e6, 3, "-1000000"},
        {1e7, 3, "1.00E+7"},
        // 10^-5 has order -6: exponent form with 5 digits, six digits give 11 decimals.
        {1e-5, 5, "1.0000E-5"},
        {1e-5, 6, "0.00001000000"},
        {0.1, 3, "0.100"},
        {0.001, 0, "0.0010"},
        {0.0001, 0, "1.0E-4"},
    });
}

TEST(FormatSignificant, OneIsShortOnlyFromThreeDigits) {
    expect_significant({
        {1.0, 255, "1"},
        {1.0, 3, "1"},
        {1.0, 2, "1.0"},
        {1.0, 1, "1"},
        {1.0, 0, "1"},
        {-1.0, 3, "-1.00"},
        {1.0000000000000002, 3, "1.00"},
    });
}

TEST(FormatSignificant, SmallMagnitudeForms) {
    expect_significant({
        // e + n = 0 still uses the fixed form with n significant digits.
        {-0.037, 2, "-0.037"},
        {0.5, 1, "0.5"},
        // e + n < 0 and e >= -3: two significant digits in the fixed form.
        {0.0012345, 2, "0.0012"},
        {0.0012345, 1, "0.0012"},
        {0.05, 0, "0.050"},
        {-0.0086, 0, "-0.0086"},
        // e < -3 with too few digits: the exponent form.
        {0.00012345, 2, "1.2E-4"},
        {0.00009, 0, "9.0E-5"},
        {-1.5e-7, 3, "-1.50E-7"},
        {9.9996e-5, 2, "1.0E-4"},
    });
}

TEST(FormatSignificant, RoundingHalvesAwayFromZeroOnTheBinaryValue) {
    expect_significant({
        {2.5, 1, "3"},
        {-2.5, 1, "-3"},
        {0.125, 2, "0.13"},
        {0.625, 2, "0.63"},
        {-0.625, 2, "-0.63"},
        {1.25e10, 2, "1.3E+10"},
        {-1.25e10, 2, "-1.3E+10"},
        {2.675, 3, "2.67"},
        {1.005, 3, "1.00"},
        {1.0050000000000001, 3, "1.01"},
        {999.4, 3, "999"},
        {9.9996e10, 3, "1.00E+11"},
    });
}

TEST(FormatSignificant, ExponentFormsAcrossTheDoubleRange) {
    expect_significant({
        {1e100, 3, "1.00E+100"},
        {1.234e-300, 3, "1.23E-300"},
        {largest, 3, "1.80E+308"},
        {-largest, 2, "-1.8E+308"},
        {smallest_subnormal, 3, "4.94E-324"},
        {1e23, 3, "1.00E+23"},
        // More than 12 characters: the exponent is kept whole.
        {1.2345678e23, 8, "1.2345678E+23"},
        {-1.2345678e-23, 8, "-1.2345678E-23"},
        {-1.234567e-100, 6, "-1.23457E-100"},
    });
}

TEST(FormatSignificant, ManyDigitsShowTheExactBinaryExpansion) {
    expect_significant({
        {1.0 / 3.0, 20, "0.33333333333333331483"},
        {3.141592653589793, 30, "3.14159265358979311599796346854"},
        {1e23, 25, "99999999999999991611392.00"},  // order 22, so two decimals
    });
}

TEST(FormatSignificant, ZeroAndNonFiniteValues) {
    expect_significant({
        {0.0, 0, "0"},
        {-0.0, 5, "0"},
        {quiet_nan, 3, "nan"},
        {-quiet_nan, 3, "nan"},
        {infinity, 3, "inf"},
        {-infinity, 3, "-inf"},
    });
}

// The text reads back to x within half a unit of its last shown digit, never contains a comma,
// and an exponent form has no blank in front and no leading zero in the exponent.
TEST(FormatSignificant, ReadsBackWithinHalfALastPlace) {
    for (int digits = 0; digits <= 9; ++digits) {
        for (int k = -30; k <= 30; ++k) {
            for (const double mantissa : {1.0, 1.234567891, 4.99999, 5.5, 9.87654321, 9.9999999}) {
                for (const double sign : {1.0, -1.0}) {
                    const double x = sign * mantissa * std::pow(10.0, k);
                    const std::string text = format_significant(x, static_cast<uint8_t>(digits));
                    SCOPED_TRACE("x = " + std::to_string(x) + ", digits = " +
                                 std::to_string(digits) + ", text = \"" + text + "\"");
                    ASSERT_FALSE(text.empty());
                    EXPECT_EQ(text.find(','), std::string::npos);

                    const std::size_t e_position = text.find('E');
                    const bool exponent_form = e_position != std::string::npos;
                    if (exponent_form) {
                        EXPECT_NE(text.front(), ' ');
                        ASSERT_GT(text.size(), e_position + 2);
                        EXPECT_NE(text[e_position + 2], '0');
                    }

                    const std::size_t start = text.front() == ' ' ? 1 : 0;
                    double parsed = 0.0;
                    const auto result =
                        std::from_chars(text.data() + start, text.data() + text.size(), parsed);
                    ASSERT_EQ(result.ec, std::errc());
                    EXPECT_EQ(result.ptr, text.data() + text.size());

                    const int shown = exponent_form ? std::max(digits, 2) : digits;
                    const double half_last_place =
                        0.5 * std::pow(10.0, order_of_magnitude(x) + 1 - shown);
                    EXPECT_LE(std::fabs(parsed - x),
                              half_last_place * (1.0 + 1e-9) + std::fabs(x) * 1e-15);
                }
            }
        }
    }
}

// Restores the C and C++ global locales when a test leaves, also on a failed assertion.
class GlobalLocaleGuard {
  public:
    GlobalLocaleGuard() : c_locale_(std::setlocale(LC_ALL, nullptr)) {}
    ~GlobalLocaleGuard() {
        std::locale::global(cpp_locale_);  // also sets the C locale when the C++ locale has a name
        std::setlocale(LC_ALL, c_locale_.c_str());
    }
    GlobalLocaleGuard(const GlobalLocaleGuard&) = delete;
    GlobalLocaleGuard& operator=(const GlobalLocaleGuard&) = delete;

  private:
    std::string c_locale_;
    std::locale cpp_locale_;
};

TEST(FormatSignificant, DecimalPointUnderACommaLocale) {
    const std::vector<SignificantCase> cases = {
        {3.1415926, 5, "3.1416"}, {0.0086, 5, "0.0086000"}, {-1234567.0, 3, "-1.23E+6"},
        {1.5e-7, 3, "1.50E-7"},   {100000.0, 3, " 100000"}, {0.5, 0, "0.50"},
    };
    GlobalLocaleGuard guard;
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    }
    if (found == nullptr) {
        GTEST_SKIP()
            << "locale de_DE.UTF-8 is not installed; the decimal point under a comma locale "
               "cannot be checked on this machine";
    }
    try {
        std::locale::global(std::locale(found));
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "the C++ library cannot construct locale " << found;
    }
    // Make sure the locale really uses a decimal comma, or the test would prove nothing.
    std::array<char, 16> probe{};
    std::snprintf(probe.data(), probe.size(), "%.1f", 0.5);
    ASSERT_STREQ(probe.data(), "0,5") << "locale " << found << " does not use a decimal comma";

    expect_significant(cases);
}

}  // namespace
}  // namespace tavo
