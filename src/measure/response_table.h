// The response as a table of text: one header line, then one line per row
// of responseRows(), comma-separated, in the C locale's numbers. The file a
// measurement saves, whichever view saves it. Pure; no Qt; any thread.
#pragma once

#include <string>
#include <vector>

#include "measure/analysis.h"

namespace measure {

// "frequency [Hz],magnitude [dB],phase [degrees],H2 [dB],H3 [dB],H4 [dB],H5 [dB]"
std::string responseTableHeader();
// One row: frequency to 0.01 Hz, magnitude and the harmonics to 0.001 dB,
// phase to 0.01 degree; a harmonic outside the band is an empty field.
std::string responseTableLine(const ResponseRow& row);
// The header and every row, each line ended by '\n'.
std::string responseTable(const std::vector<ResponseRow>& rows);

}  // namespace measure
