// Number formats shown in the window. Pure; any thread.
#pragma once

#include <string>

// printf's "%.0f Hz": whole hertz, a blank, "Hz" (e.g. "9954 Hz").
std::string FormatHz(double frequency);

// The general number format with `digits` significant digits: trailing zeros and
// a bare separator dropped, `decimalSeparator` between the whole and the
// fraction, positional for magnitudes from 0.0001 below 10^digits, otherwise
// d.dddE<exp> with no plus sign and no leading zeros (2.346E4, 5E-5); 0 gives "0".
std::string FormatGeneral(double value, int digits, char decimalSeparator);
