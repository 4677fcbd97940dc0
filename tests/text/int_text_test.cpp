/*
 * Feeds each text to ReadInt32() and compares the result with the expected number, where nullopt
 * means that the text is refused as a whole.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "text/int_text.h"

namespace {

struct Case {
    std::string text;
    std::optional<std::int32_t> value;
};

// GoogleTest finds this by its name and the argument's type, and prints the text when it shows a
// case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class IntText : public ::testing::TestWithParam<Case> {};

TEST_P(IntText, Reads)
{
    EXPECT_EQ(ReadInt32(GetParam().text), GetParam().value);
}

// Blanks may lead but not trail, and a sign goes before the hex prefix. The range applies to the
// signed value: $80000000 is 2147483648, one too many, while -$80000000 just fits. The length of 3
// keeps the NUL in the string, which would otherwise be a plain "20".
INSTANTIATE_TEST_SUITE_P(
    Texts, IntText,
    ::testing::Values(
        Case{"440", 440}, Case{" 440", 440}, Case{"\t 440", 440}, Case{"440 ", std::nullopt},
        Case{"440 Hz", std::nullopt}, Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"abc", std::nullopt},
        Case{"$1F4", 500}, Case{"0x1f4", 500}, Case{"0X1F4", 500}, Case{"-$10", -16}, Case{"+0x10", 16},
        Case{"-20", -20}, Case{"+7", 7}, Case{"007", 7}, Case{"-0", 0}, Case{"2147483647", 2147483647},
        Case{"2147483648", std::nullopt}, Case{"-2147483648", INT32_MIN}, Case{"-2147483649", std::nullopt},
        Case{"99999999999", std::nullopt}, Case{"000000000000002147483647", 2147483647},
        Case{"$7FFFFFFF", 2147483647}, Case{"$80000000", std::nullopt}, Case{"-$80000000", INT32_MIN},
        Case{"$FFFFFFFF", std::nullopt}, Case{"0x", std::nullopt}, Case{"$", std::nullopt}, Case{"-", std::nullopt},
        Case{"- 5", std::nullopt}, Case{"--5", std::nullopt}, Case{"+-5", std::nullopt}, Case{"$-5", std::nullopt},
        Case{"0x$5", std::nullopt}, Case{"$G", std::nullopt}, Case{"1e3", std::nullopt}, Case{"12.5", std::nullopt},
        Case{"1,000", std::nullopt}, Case{"20\n", std::nullopt}, Case{std::string("20\0", 3), std::nullopt},
        Case{"\xEF\xBC\x95", std::nullopt}));

}  // namespace
