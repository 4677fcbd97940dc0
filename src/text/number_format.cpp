/*
 * Turns doubles into display text. FormatHz leaves the work to snprintf; FormatGeneral takes
 * correctly rounded digits and an exponent from std::to_chars, then lays them out itself with the
 * caller's separator.
 */
#include "text/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

std::string FormatHz(double frequency)
{
    char small[64];
    const int length = std::snprintf(small, sizeof small, "%.0f Hz", frequency);
    if (length < 0) {
        return {};
    }
    // snprintf returns the length without the terminator, so a result of exactly 64 would already
    // be cut short.
    if (static_cast<std::size_t>(length) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(length));
    }
    // Only magnitudes near the top of the double range need more room.
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(large.data(), large.size(), "%.0f Hz", frequency);
    // Drops the extra place that held the terminator.
    large.resize(static_cast<std::size_t>(length));
    return large;
}

std::string FormatGeneral(double value, int digits, char decimalSeparator)
{
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0.0) {
        return "0";  // negative zero too
    }
    // At 17 digits the longest scientific form, such as one ending in e-308, still fits in sci.
    digits = std::clamp(digits, 1, 17);

    // to_chars rounds the exact binary value correctly and, unlike printf,
    // never takes its decimal point from the process locale. Rounding first
    // decides the exponent: 9999.5 at 4 digits is 1.000e+04.
    char sci[40];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific,
                                         digits - 1);
    if (ec != std::errc{}) {
        return "NAN";
    }
    std::string mantissa;
    const char* p = sci;
    for (; p != end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            mantissa.push_back(*p);
        }
    }
    int exponent = 0;
    if (p != end) {
        ++p;
        // from_chars accepts a minus but not a plus.
        if (*p == '+') {
            ++p;
        }
        std::from_chars(p, end, exponent);
    }
    // 1.000e+04 leaves "1"; one digit always stays for mantissa[0].
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
    }

    std::string out;
    if (value < 0) {
        out.push_back('-');
    }
    // The exponent is the one after rounding: 9999.5 at 4 digits has exponent 4 and becomes "1E4",
    // while 9999 has 3 and stays positional.
    if (exponent < -4 || exponent >= digits) {
        out.push_back(mantissa[0]);
        if (mantissa.size() > 1) {
            out.push_back(decimalSeparator);
            out.append(mantissa, 1);
        }
        out.push_back('E');
        out.append(std::to_string(exponent));
    } else if (exponent < 0) {
        out.push_back('0');
        out.push_back(decimalSeparator);
        // 0.05 has exponent -2, so one zero goes before the "5".
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(mantissa);
    } else {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        // 1200 has mantissa "12" and whole 4, so two zeros are put back; 12.5 has "125" and whole
        // 2, so it splits after "12".
        if (mantissa.size() <= whole) {
            out.append(mantissa);
            out.append(whole - mantissa.size(), '0');
        } else {
            out.append(mantissa, 0, whole);
            out.push_back(decimalSeparator);
            out.append(mantissa, whole);
        }
    }
    return out;
}
