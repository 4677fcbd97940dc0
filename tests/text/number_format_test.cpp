/*
 * Pins down the texts FormatGeneral and FormatHz produce for doubles. A table gives exact results
 * for chosen values, digit counts and separators, and a random run then compares FormatGeneral
 * with printf's %G, after PrintfGeneral has respelled the exponent. FormatHz is checked separately
 * for rounding, ties, signs and values too large or not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "text/number_format.h"

namespace {

struct GeneralCase {
    double value;
    int digits;
    char separator;
    std::string text;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing parameter; without it the message would show the struct's raw bytes.
void PrintTo(const GeneralCase& c, std::ostream* os)
{
    *os << c.value << " @" << c.digits << " '" << c.separator << "'";
}

class General : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(General, Formats)
{
    const GeneralCase& c = GetParam();
    EXPECT_EQ(FormatGeneral(c.value, c.digits, c.separator), c.text);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, General,
    ::testing::Values(
        GeneralCase{23456.0, 4, '.', "2.346E4"}, GeneralCase{0.00005, 4, '.', "5E-5"}, GeneralCase{0.0, 4, '.', "0"},
        GeneralCase{-0.0, 4, '.', "0"}, GeneralCase{0.5, 4, '.', "0.5"}, GeneralCase{1.5, 4, '.', "1.5"},
        GeneralCase{-0.01, 4, '.', "-0.01"}, GeneralCase{44.1, 15, '.', "44.1"}, GeneralCase{44.1, 15, ',', "44,1"},
        GeneralCase{9999.5, 4, '.', "1E4"}, GeneralCase{9999.0, 4, '.', "9999"}, GeneralCase{0.0001, 4, '.', "0.0001"},
        GeneralCase{0.00009999, 4, '.', "9.999E-5"}, GeneralCase{0.000099996, 4, '.', "0.0001"},
        GeneralCase{1000.0, 4, '.', "1000"}, GeneralCase{10000.0, 4, '.', "1E4"}, GeneralCase{-23456.0, 4, ',', "-2,346E4"},
        GeneralCase{1.25, 4, ',', "1,25"}, GeneralCase{0.30000000000000004, 4, '.', "0.3"},
        GeneralCase{0.1 + 0.2, 15, '.', "0.3"}, GeneralCase{123.456, 4, '.', "123.5"}, GeneralCase{12.0, 4, '.', "12"},
        GeneralCase{1.0 / 3.0, 4, '.', "0.3333"}, GeneralCase{-1e-300, 4, '.', "-1E-300"},
        GeneralCase{1.7976931348623157e308, 4, '.', "1.798E308"}, GeneralCase{123456789012345.0, 15, '.', "123456789012345"},
        GeneralCase{1234567890123456.0, 15, '.', "1.23456789012346E15"}, GeneralCase{2.5, 1, '.', "2"},
        GeneralCase{0.25, 0, '.', "0.2"}, GeneralCase{0.125, 99, '.', "0.125"},
        GeneralCase{std::numeric_limits<double>::quiet_NaN(), 4, '.', "NAN"}, GeneralCase{kInf, 4, '.', "INF"},
        GeneralCase{-kInf, 4, '.', "-INF"}));

// printf's %G follows the same positional/exponent rule; only its exponent is
// spelled differently (E+04, E-05).
std::string PrintfGeneral(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    std::string out(text);
    const std::size_t e = out.find('E');
    if (e == std::string::npos) {
        return out;
    }
    // %G puts a sign after the E and pads the exponent to two digits. The number is therefore read
    // from e + 2, and stoi drops the zeros: "2.346E+04" becomes "2.346E4".
    const bool negative = out[e + 1] == '-';
    const int power = std::stoi(out.substr(e + 2));
    return out.substr(0, e + 1) + (negative ? "-" : "") + std::to_string(power);
}

TEST(General, AgreesWithPrintfOverManyMagnitudes)
{
    // The fixed seed makes a failure repeatable with the same build.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 20);
    for (int n = 0; n < 20000; ++n) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        for (int digits : {1, 4, 15}) {
            ASSERT_EQ(FormatGeneral(value, digits, '.'), PrintfGeneral(value, digits)) << value << " @" << digits;
        }
    }
}

TEST(FormatHz, WholeHertzRoundedLikePrintf)
{
    EXPECT_EQ(FormatHz(9954.4), "9954 Hz");
    EXPECT_EQ(FormatHz(9954.5), "9954 Hz");  // ties to even
    EXPECT_EQ(FormatHz(20.5001), "21 Hz");
    EXPECT_EQ(FormatHz(1.5), "2 Hz");
    EXPECT_EQ(FormatHz(20000.0), "20000 Hz");
    EXPECT_EQ(FormatHz(0.0), "0 Hz");
    EXPECT_EQ(FormatHz(-12.7), "-13 Hz");
}

TEST(FormatHz, HugeAndNonFiniteValuesAreWrittenWhole)
{
    const std::string huge = FormatHz(1e300);
    // 1e300 has 301 digits before the point, and " Hz" adds three characters.
    EXPECT_EQ(huge.size(), 301u + 3u);
    EXPECT_EQ(huge.substr(0, 2), "10");
    EXPECT_EQ(huge.substr(huge.size() - 3), " Hz");
    // The spelling of NaN is left open; the check relies on it taking three characters.
    EXPECT_EQ(FormatHz(std::numeric_limits<double>::quiet_NaN()).substr(3), " Hz");
    EXPECT_EQ(FormatHz(kInf), "inf Hz");
}

}  // namespace
