#include "srec/S1Record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using srec::ParseS1Line;
using srec::S1Record;
using Bytes = std::vector<std::uint8_t>;

void expectRecord(const std::string& line, int count, std::int32_t address, const Bytes& data)
{
    SCOPED_TRACE('"' + line + '"');
    const std::optional<S1Record> rec = ParseS1Line(line);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->ByteCount, count);
    EXPECT_EQ(rec->Address, address);
    EXPECT_EQ(rec->Data, data);
}

TEST(ParseS1Line, ReadsFieldsByPositionWithoutCheckingChecksumOrLength)
{
    struct Case {
        std::string line;
        int count;
        std::int32_t address;
        Bytes data;
    };
    // clang-format off
    const Case cases[] = {
        {"S1070080A655B74086", 7, 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"S1070080A655B74000", 7, 0x0080, {0xA6, 0x55, 0xB7, 0x40}}, // wrong checksum
        {"   S1070080A655B74086", 7, 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"S1070080A655B74086   ", 7, 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"S1070080A655B74086EEEE", 7, 0x0080, {0xA6, 0x55, 0xB7, 0x40}}, // extra text
        {"S1030000FC", 3, 0x0000, {}},
        {"S10200", 2, 0x0000, {}},
        {"S1", 0, 0x0000, {}},
        // count claims more than the line holds: the filler reads as 0
        {"S10700C0AB", 7, 0x00C0, {0xAB, 0x00, 0x00, 0x00}},
        {"S10600C0ABC", 6, 0x00C0, {0xAB, 0xC0, 0x00}},
        {"S104FFFF", 4, 0xFFFF, {0x00}},
        // non-digits, a tab inside the line included, read as the digit 0
        {"S1zz8000AB", 0, 0x8000, {}},
        {"S1 58G00\tA", 5, 0x8000, {0x0A, 0x00}},
    };
    // clang-format on
    for (const Case& c : cases)
        expectRecord(c.line, c.count, c.address, c.data);
}

TEST(ParseS1Line, GivesNothingForLinesThatAreNoS1Record)
{
    for (const char* line : {"", "   ", "S", "S0030000FC", "S9030000FC", "S2080080000102036F", "S5030001FB",
                             "s1070080A655B74086", "\tS1070080A655B74086", "1S070080", " S 1070080"})
        EXPECT_FALSE(ParseS1Line(line).has_value()) << '"' << line << '"';
}

TEST(ParseS1Line, CountOfFFReadsAllOfItsDataFromTheFilledBuffer)
{
    const std::optional<S1Record> rec = ParseS1Line("S1FF8000");
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->ByteCount, 255);
    EXPECT_EQ(rec->Data, Bytes(252, 0x00));
}

// Characters 1-8 hold "S1FF8000"; data pairs start at 9, 11, ... 253, then the pair at
// 255 holds one character and every later pair lies beyond the buffer.
TEST(ParseS1Line, ReadsOnlyTheFirst255CharactersOfALongLine)
{
    const std::string line = "S1FF8000" + std::string(246, '1') + "C" + std::string(45, 'F');
    ASSERT_EQ(line.size(), 300u);

    Bytes expected(252, 0x00);
    std::fill_n(expected.begin(), 123, 0x11);
    expected[123] = 0x0C;  // the field at character 255: one digit, its own value
    expectRecord(line, 255, 0x8000, expected);
}

TEST(ParseS1Line, CutsTheLineBeforeRemovingLeadingSpaces)
{
    // 10 spaces come off after the cut, so the text ends at character 245.
    const std::string line = std::string(10, ' ') + "S1FF8000" + std::string(300, 'A');

    Bytes expected(252, 0x00);
    std::fill_n(expected.begin(), 118, 0xAA);
    expected[118] = 0xA0;  // "A" followed by the filler
    expectRecord(line, 255, 0x8000, expected);

    // A record mark that starts at character 255 is cut to "S".
    EXPECT_FALSE(ParseS1Line(std::string(254, ' ') + "S1070080A655B74086").has_value());
    expectRecord(std::string(253, ' ') + "S1070080A655B74086", 0, 0x0000, {});
}

TEST(HeldLine, CutsTo255CharactersAndRemovesOnlySpacesAtBothEnds)
{
    struct Case {
        std::string line;
        std::string held;
    };
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {"     ", ""},
        {"  S1030000FC  ", "S1030000FC"},
        {"\tS1 \t", "\tS1 \t"},
        {"a  b", "a  b"},
        {std::string(300, 'x'), std::string(255, 'x')},
        {std::string(250, ' ') + "S1030000FC", "S1030"},
        {"S1" + std::string(253, ' ') + "tail", "S1"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(srec::HeldLine(c.line), c.held) << '"' << c.line << '"';
}

}  // namespace
