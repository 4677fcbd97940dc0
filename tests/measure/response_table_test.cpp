// The response's table of text: its header, its number formats and the
// empty field of a harmonic outside the band.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "measure/response_table.h"

namespace {

using measure::ResponseRow;

TEST(ResponseTable, EachRowIsOneLineOfFixedFormats) {
    struct Case {
        ResponseRow row;
        std::string line;
    };
    const double nan = std::nan("");
    // Rounding is tried on both sides of zero: -0.0006 becomes -0.001 and 179.996 becomes 180.00.
    // A NaN harmonic leaves its field empty but keeps its comma, so the columns stay aligned.
    const Case cases[] = {
        {{1000.0, -0.0006, 179.996, {-80.0, -90.1234, -100.0, -110.5}}, "1000.00,-0.001,180.00,-80.000,-90.123,-100.000,-110.500"},
        {{20.1234, 3.14159, -45.0, {-60.0, nan, nan, nan}}, "20.12,3.142,-45.00,-60.000,,,"},
        {{15000.0, -12.5, 0.0, {nan, nan, nan, nan}}, "15000.00,-12.500,0.00,,,,"},
    };
    // A single line carries no newline; the table adds it.
    for (const Case& c : cases) EXPECT_EQ(measure::responseTableLine(c.row), c.line);
}

TEST(ResponseTable, TheHeaderNamesEveryColumnWithItsUnitAndEveryLineEnds) {
    // Seven different values, so two columns in the wrong order would change the text.
    const std::string table = measure::responseTable({ResponseRow{100.0, 1.0, 2.0, {3.0, 4.0, 5.0, 6.0}}});
    EXPECT_EQ(table,
              "frequency [Hz],magnitude [dB],phase [degrees],H2 [dB],H3 [dB],H4 [dB],H5 [dB]\n"
              "100.00,1.000,2.00,3.000,4.000,5.000,6.000\n");
}

}  // namespace
