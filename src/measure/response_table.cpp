#include "measure/response_table.h"

#include <cmath>
#include <cstdio>

namespace measure {

namespace {

// snprintf with "%.*f" follows the C locale unless the program changed it,
// and ours never calls setlocale for numbers: a comma as the decimal mark
// would break the columns.
void appendFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) return;
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string responseTableHeader() {
    std::string header = "frequency [Hz],magnitude [dB],phase [degrees]";
    for (int m = 2; m <= kHighestHarmonic; ++m) header += ",H" + std::to_string(m) + " [dB]";
    return header;
}

std::string responseTableLine(const ResponseRow& row) {
    std::string line;
    appendFixed(line, row.frequency, 2);
    line += ',';
    appendFixed(line, row.magnitudeDb, 3);
    line += ',';
    appendFixed(line, row.phaseDeg, 2);
    for (double h : row.harmonicDb) {
        line += ',';
        appendFixed(line, h, 3);
    }
    return line;
}

std::string responseTable(const std::vector<ResponseRow>& rows) {
    std::string table = responseTableHeader() + '\n';
    for (const ResponseRow& row : rows) table += responseTableLine(row) + '\n';
    return table;
}

}  // namespace measure
