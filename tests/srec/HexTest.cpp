#include "srec/Hex.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using srec::CHex;
using srec::CHexd;

TEST(CHexd, MapsDigitsByTheTableAndEveryOtherCodeToZero)
{
    struct Case {
        std::int16_t code;
        std::int16_t value;
    };
    // clang-format off
    const Case cases[] = {
        {48, 0},  {57, 9},   {65, 10}, {70, 15}, {97, 10}, {102, 15},
        // neighbours of every digit range, and codes no byte has
        {47, 0},  {58, 0},   {64, 0},  {71, 0},  {96, 0},  {103, 0},
        {32, 0},  {0, 0},    {-1, 0},  {233, 0}, {48 + 256, 0}, {32767, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(CHexd(c.code), c.value) << "code " << c.code;
}

TEST(CHex, ReadsEveryCharacterAsOneDigitAndNonDigitsAsZero)
{
    constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::string text;
        std::int32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"", 0},
        {"FF", 255},
        {"ff", 255},
        {"8000", 32768},
        {"12G4", 0x1204},
        {" 12", 0x12},
        {"12 ", 0x120},
        {"1 2", 0x102},
        {"G", 0},
        {"\xE9" "1", 1}, // a Latin-1 letter counts as 0
        {"FFFFFFF", 0x0FFFFFFF},
        {"7FFFFFFF", Largest},
        {"000000007FFFFFFF", Largest}, // leading zeros keep the value in range
    };
    // clang-format on
    for (const Case& c : cases) {
        // The ASSERT must come before the dereference: it leaves the test when the optional is
        // empty, which also skips the cases after it.
        const auto value = CHex(c.text);
        ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(*value, c.value) << '"' << c.text << '"';
    }
}

TEST(CHex, ReportsAValuePastTheLargest32BitNumberAsOverflow)
{
    // 80000000 is 2^31, one more than fits, and FFFFFFFF must not come back as -1. The blanks in
    // the last text count as zeros, so it overflows with only two real digits.
    for (const char* text : {"80000000", "FFFFFFFF", "7FFFFFFF0", "123456789", "1       0"})
        EXPECT_FALSE(CHex(text).has_value()) << '"' << text << '"';
}

TEST(Hex, ShowsUpperCaseWithoutLeadingZeros)
{
    // The value is 64 bits wide so that 0xFFFFFFFF stays positive. A negative number is shown as a
    // sign and its magnitude, -255 as -FF, not in two's complement.
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, "0"}, {5, "5"}, {255, "FF"}, {0x8000, "8000"}, {0xFFDC, "FFDC"},
        {0xFFFFFFFFLL, "FFFFFFFF"}, {-255, "-FF"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(srec::hex(c.value), QString::fromLatin1(c.text)) << c.value;
}

}  // namespace
