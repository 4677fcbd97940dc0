// A peak level typed by a user: which texts are numbers, and the range.
#include <gtest/gtest.h>

#include <optional>

#include "text/level_text.h"

namespace {

// Blanks may surround the number but not split it, so " -3 " passes and "- 3" does not; exponents
// and decimal commas are refused too. An empty optional means refused. "-0" compares equal to 0.0,
// so the sign of a zero is not checked.
TEST(PeakLevelText, DecimalNumbersWithinZeroToMinusSixty)
{
    struct Case {
        const char* text;
        std::optional<double> level;
    };
    const Case cases[] = {
        {"0", 0.0},        {"-0", 0.0},      {"-1", -1.0},         {"-60", -60.0},  {"-12.5", -12.5},
        {" -3 ", -3.0},    {"\t-3", -3.0},   {"-.5", -0.5},        {"-3.", -3.0},   {"+0", 0.0},
        {"-60.5", {}},     {"0.1", {}},      {"1", {}},            {"-1e1", {}},    {"0x0", {}},
        {"-1,5", {}},      {"", {}},         {" ", {}},            {"-", {}},       {".", {}},
        {"-1.2.3", {}},    {"- 3", {}},      {"nan", {}},          {"-inf", {}},    {"-3dB", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(ParsePeakLevel(k.text), k.level) << "'" << k.text << "'";
}

}  // namespace
