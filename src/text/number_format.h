// Number formats shown in the window. Pure; any thread.
#pragma once

#include <string>

// printf's "%.0f Hz": whole hertz, ties to even, a blank, "Hz" (e.g. "9954 Hz").
// printf's own spellings stay: "-0 Hz" for -0.4, "nan Hz", "inf Hz".
std::string FormatHz(double frequency);

// The general number format with `digits` significant digits (held to 1..17):
// trailing zeros and a bare separator dropped, `decimalSeparator` between the
// whole and the fraction, a leading minus for negative values; positional when
// the magnitude, rounded to `digits` digits, lies from 0.0001 up to but not
// including 10^digits, otherwise d.dddE<exp> with no plus sign and no leading
// zeros (2.346E4, 5E-5). Rounding is to nearest on the exact binary value, ties
// to even. 0 and -0 give "0"; NaN gives "NAN", infinities "INF" and "-INF".
// Independent of the process locale.
std::string FormatGeneral(double value, int digits, char decimalSeparator);
