/*
 * Pins mmErrorText() over all 65536 codes: 37 have a text of their own and the rest give one
 * default text. The first test compares each known text, the second looks at texts that two codes
 * share and at a code cut to 16 bits, and the third sweeps the whole range for the gaps. The known
 * codes are listed twice, in the first and the third test, so a new code has to go into both lists
 * and both counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/mmErrMsg.h"

namespace {

const std::wstring kDefault = L"invalid parameter passed to error translation routine!";

struct Known {
    std::uint16_t code;
    const wchar_t* text;
};

TEST(ErrorText, EveryKnownCode)
{
    const Known table[] = {
        {0, L"no error"},
        {1, L"unspecified error"},
        {2, L"device ID out of range"},
        {3, L"driver failed enable"},
        {4, L"device already allocated"},
        {5, L"device handle is invalid"},
        {6, L"no device driver present"},
        {7, L" memory allocation error"},
        {8, L"function isn't supported"},
        {9, L"error value out of range"},
        {10, L"invalid flag passed"},
        {11, L"invalid parameter passed"},
        {32, L"unsupported wave format"},
        {33, L"still something playing"},
        {34, L"header not prepared"},
        {35, L"device is synchronous"},
        {64, L"header not prepared"},
        {65, L"still something playing"},
        {66, L"no current map"},
        {67, L"hardware is still busy"},
        {68, L"port no longer connected"},
        {69, L"invalid setup"},
        {97, L"request not completed"},
        {129, L"time struct size"},
        {165, L"bad parameters"},
        {166, L"request not completed"},
        {167, L"joystick is unplugged"},
        {257, L"file not found"},
        {258, L"out of memory"},
        {259, L"cannot open"},
        {260, L"cannot close"},
        {261, L"cannot read"},
        {262, L"cannot write"},
        {263, L"cannot seek"},
        {264, L"cannot expand file"},
        {265, L"chunk not found"},
        {266, L"file is unbuffered"},
    };
    static_assert(std::size(table) == 37);
    for (const Known& k : table) {
        EXPECT_EQ(std::wstring(mmErrorText(k.code)), k.text) << k.code;
    }
}

TEST(ErrorText, SharedTextsAndTheLowSixteenBits)
{
    EXPECT_EQ(std::wstring(mmErrorText(33)), mmErrorText(65));
    EXPECT_EQ(std::wstring(mmErrorText(34)), mmErrorText(64));
    EXPECT_EQ(std::wstring(mmErrorText(97)), mmErrorText(166));
    // The leading space belongs to the text and must not be trimmed.
    EXPECT_EQ(mmErrorText(7)[0], L' ');
    // 65538 is 0x10002, so its low sixteen bits are 2, the code for a device ID out of range.
    const std::uint32_t wide = 65538;
    EXPECT_EQ(std::wstring(mmErrorText(static_cast<std::uint16_t>(wide & 0xFFFF))), L"device ID out of range");
}

TEST(ErrorText, EveryGapGivesTheDefault)
{
    const std::uint16_t known[] = {0,  1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  32,  33,  34,  35,  64,  65, 66,
                                   67, 68, 69, 97, 129, 165, 166, 167, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266};
    int defaults = 0;
    // The counter is wider than the code: a 16-bit one would wrap from 65535 to 0 and the loop
    // would never end.
    for (std::uint32_t code = 0; code <= 65535; ++code) {
        const bool isKnown = std::find(std::begin(known), std::end(known), code) != std::end(known);
        const bool isDefault = mmErrorText(static_cast<std::uint16_t>(code)) == kDefault;
        // Exactly one of the two must hold, so this catches a known code that gives the default as
        // well as a gap that gives something else. It stops at the first such code.
        ASSERT_NE(isKnown, isDefault) << code;
        defaults += isDefault ? 1 : 0;
    }
    EXPECT_EQ(defaults, 65536 - 37);
    // The first and last code of each gap, such as 12 and 31 between the known 11 and 32.
    for (std::uint16_t code : {12, 31, 36, 63, 70, 96, 98, 128, 130, 164, 168, 256, 267, 65535}) {
        EXPECT_EQ(mmErrorText(code), kDefault) << code;
    }
}

}  // namespace
