/*
 * Checks how single S-record lines are decoded: which give a record, which count as blank and
 * which give a fault with a set message. Each test sends a table or a loop of lines through
 * decodeSRecord, ParseS1Line or HeldLine and compares the result. The table lines carry literal
 * checksums, while the length test builds its lines with the local record function, which works
 * out count and checksum without help from the decoder.
 */
#include "srec/S1Record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using srec::DecodedLine;
using Bytes = std::vector<std::uint8_t>;

// A record line of `type` with its count and checksum.
std::string record(char type, const std::string& addressAndData)
{
    // The count covers address, data and checksum, hence the 1 added to the digit pairs. For type
    // '1' and "8000" it is 2 + 1 = 3, the sum is $03 + $80 = $83, and its complement $7C closes
    // the line: S10380007C.
    const std::size_t bytes = addressAndData.size() / 2 + 1;
    unsigned sum = unsigned(bytes);
    for (std::size_t i = 0; i < addressAndData.size(); i += 2)
        sum += unsigned(std::stoul(addressAndData.substr(i, 2), nullptr, 16));
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X", unsigned(bytes));
    std::string out = std::string("S") + type + tail + addressAndData;
    std::snprintf(tail, sizeof tail, "%02X", ~sum & 0xFF);
    return out + tail;
}

// The same data however it is written: blanks at both ends, a lower-case mark
// and lower-case digits.
TEST(DecodeSRecord, TakesEveryRecordTypeAndTheSpellingsOfTheSameData)
{
    // The type sets how many address bytes follow the count: three for S2 and S8, four for S3 and
    // S7, two for the others here. In S20700800001020372 the count 07 is 3 address bytes, 3 data
    // bytes and the checksum. For S5 the number it carries is expected in the address field.
    struct Case {
        std::string line;
        char type;
        std::int64_t address;
        Bytes data;
    };
    // clang-format off
    const Case cases[] = {
        {"S1070080A655B74086", '1', 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"   S1070080A655B74086", '1', 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"S1070080A655B74086   ", '1', 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"\tS1070080a655b74086 \t", '1', 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"s1070080A655B74086", '1', 0x0080, {0xA6, 0x55, 0xB7, 0x40}},
        {"S1030000FC", '1', 0x0000, {}},
        {"S00600004844521B", '0', 0x0000, {'H', 'D', 'R'}},
        {"S20700800001020372", '2', 0x008000, {0x01, 0x02, 0x03}},
        {"S30800008000AABBCC46", '3', 0x00008000, {0xAA, 0xBB, 0xCC}},
        {"S5030001FB", '5', 0x0001, {}},
        {"S705000080007A", '7', 0x00008000, {}},
        {"S8040080007B", '8', 0x008000, {}},
        {"S9030000FC", '9', 0x0000, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + c.line + '"');
        const DecodedLine d = srec::decodeSRecord(c.line);
        ASSERT_EQ(d.kind, DecodedLine::Record) << d.fault;
        EXPECT_EQ(d.record.type, c.type);
        EXPECT_EQ(d.record.address, c.address);
        EXPECT_EQ(d.record.data, c.data);
    }
    // A line of nothing but blanks is a kind of its own, neither a record nor a fault.
    for (const char* blank : {"", "   ", " \t "})
        EXPECT_EQ(srec::decodeSRecord(blank).kind, DecodedLine::Blank) << '"' << blank << '"';
}

// Each count from 3 (no data) to $FF (252 bytes, the longest line) is read
// whole, every byte where it belongs.
TEST(DecodeSRecord, ReadsEveryLengthTheCountAllowsWhole)
{
    for (int n = 0; n <= 252; ++n) {
        std::string digits = "8000";
        Bytes data;
        for (int k = 0; k < n; ++k) {
            char pair[3];
            // 37 is odd, so the values differ for all k below 256 and no byte repeats within a
            // record. A byte lost, doubled or moved therefore shows up in the comparison. The
            // first two are $0B and $30.
            std::snprintf(pair, sizeof pair, "%02X", (k * 37 + 11) & 0xFF);
            digits += pair;
            data.push_back(std::uint8_t((k * 37 + 11) & 0xFF));
        }
        const std::string line = record('1', digits);
        const DecodedLine d = srec::decodeSRecord(line);
        ASSERT_EQ(d.kind, DecodedLine::Record) << n << ": " << d.fault;
        EXPECT_EQ(d.record.data, data) << n;
    }
    // Mark and type, count, address, 252 data bytes and checksum make 2 + 2 + 4 + 504 + 2 = 514
    // characters.
    EXPECT_EQ(record('1', "8000" + std::string(504, 'E')).size(), srec::LongestRecord);
}

TEST(DecodeSRecord, NamesWhatIsWrongWithALine)
{
    // Some lines have more than one thing wrong, and the table fixes which is named. Excess length
    // comes before a missing mark or a wrong count, and the first bad character wins over later
    // ones. Character positions count from 1, so the first digit of the count is character 3.
    struct Case {
        std::string line;
        const char* fault;
    };
    // clang-format off
    const Case cases[] = {
        {"S1070080A655B74000", "the checksum is 00, the record's bytes give 86"},
        {"S1070080A655B74086EEEE", "the count 07 says 14 digits follow it, the line has 18"},
        {"S10700C0AB", "the count 07 says 14 digits follow it, the line has 6"},
        {"S10600C0ABC", "the count 06 says 12 digits follow it, the line has 7"},
        {"S10200FD", "the count 02 is too small for an S1 record"},
        {"S2030000FC", "the count 03 is too small for an S2 record"},
        {"S1", "the count is missing"},
        {"S1zz8000AB", "'z' at character 3 is no hexadecimal digit"},
        {"S1 58G00\tA", "the character of code 20 at character 3 is no hexadecimal digit"},
        {"S107008 A655B74086", "the character of code 20 at character 8 is no hexadecimal digit"},
        {"S4030000FC", "S4 is no S-record type"},
        {"SX030000FC", "SX is no S-record type"},
        {"S", "the line is no S-record"},
        {"1S070080", "the line is no S-record"},
        {":0480000001020304F2", "the line is no S-record"},
        {"hello", "the line is no S-record"},
        {std::string(600, 'F'), "the line is longer than any S-record (514 characters)"},
        {"S1FF8000" + std::string(600, '1'), "the line is longer than any S-record (514 characters)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const DecodedLine d = srec::decodeSRecord(c.line);
        EXPECT_EQ(d.kind, DecodedLine::Fault) << '"' << c.line << '"';
        EXPECT_EQ(d.fault, c.fault) << '"' << c.line << '"';
    }
    // The text alone is a sound record; the flag that part of the line was dropped is enough to
    // make it a fault.
    const DecodedLine cut = srec::decodeSRecord("S1030000FC", /*overlong=*/true);
    EXPECT_EQ(cut.kind, DecodedLine::Fault);
}

TEST(ParseS1Line, GivesTheS1RecordOfASoundS1LineOnly)
{
    const std::optional<srec::S1Record> rec = srec::ParseS1Line("S1070080A655B74086");
    // Stops the test here, since the checks below dereference the optional.
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->ByteCount, 7);
    EXPECT_EQ(rec->Address, 0x0080);
    EXPECT_EQ(rec->Data, (Bytes{0xA6, 0x55, 0xB7, 0x40}));
    for (const char* line : {"", "S9030000FC", "S20700800001020372", "S1070080A655B74000", "hello"})
        EXPECT_FALSE(srec::ParseS1Line(line).has_value()) << '"' << line << '"';
}

TEST(HeldLine, RemovesBlanksAtBothEndsAndKeepsAtMostTheLongestRecord)
{
    // Blanks inside the line stay, as in "a  b"; only those at the ends go.
    struct Case {
        std::string line;
        std::string held;
    };
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {"     ", ""},
        {"  S1030000FC  ", "S1030000FC"},
        {"\tS1 \t", "S1"},
        {"a  b", "a  b"},
        {std::string(600, 'x'), std::string(514, 'x')},
        {std::string(250, ' ') + "S1030000FC", "S1030000FC"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(srec::HeldLine(c.line), c.held) << '"' << c.line << '"';
}

}  // namespace
