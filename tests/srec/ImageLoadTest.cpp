#include "srec/ImageLoad.h"

#include "ChunkedDevice.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using srec::FlashImage;
using srec::ImageLoad;
using Bytes = std::vector<std::uint8_t>;

// Holds its parts by value, so a test can inspect them after the device and the reader are gone.
struct Loaded {
    ImageLoad result;
    FlashImage image;
    std::vector<std::int32_t> loadAddresses;  // one per perLine call
};

Loaded load(const std::string& text, bool failAtEnd = false)
{
    Loaded out;
    // The size is passed along so that a NUL in the text would not cut it short.
    ChunkedDevice device(QByteArray(text.data(), static_cast<qsizetype>(text.size())), failAtEnd);
    srec::LineReader reader(device);
    out.result
        = srec::loadImage(reader, out.image, [&](std::int32_t address) { out.loadAddresses.push_back(address); });
    return out;
}

// A record of `type` ('1' to '3') at `address` with its count and checksum.
std::string rec(std::uint32_t address, const Bytes& data, char type = '1')
{
    // The type digit sets the address width: '1' gives 2 bytes, '2' gives 3 and '3' gives 4.
    const int addressBytes = type - '0' + 1;
    // The count covers the address, the data and the checksum byte. It is a single byte, so an S1
    // record takes at most 252 data bytes before it wraps.
    Bytes body{std::uint8_t(data.size() + std::size_t(addressBytes) + 1)};
    for (int k = addressBytes - 1; k >= 0; --k)
        body.push_back(std::uint8_t(address >> (8 * k)));
    body.insert(body.end(), data.begin(), data.end());
    // The checksum is the complement of the low byte of the sum over count, address and data. For
    // $CC at $8000, 04+80+00+CC is 150 in hex, 50 is kept and AF is written: S1048000CCAF.
    unsigned sum = 0;
    for (const std::uint8_t b : body)
        sum += b;
    body.push_back(std::uint8_t(~sum));
    std::string out{'S', type};
    for (const std::uint8_t b : body) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        out += pair;
    }
    return out;
}

// Takes an image index, not an address, and looks from there to the end of the flash.
bool blankFrom(const FlashImage& image, int index)
{
    return std::all_of(image.bytes().begin() + index, image.bytes().end(), [](std::uint8_t b) { return b == 255; });
}

TEST(LoadImage, FillsWith255AndStoresRecordsInFileOrder)
{
    // The addresses go back and forth, and $8001 is written twice with the same value, which is
    // allowed. The S0 and S9 lines count as lines but not as records, hence 5 and 3.
    const Loaded l = load("S00600004844521B\r\n" + rec(0x8001, {0xBB, 0x22}) + "\r\n" + rec(0x8000, {0xCC}) + "\r\n"
                          + rec(0x8001, {0xBB}) + "\r\nS9030000FC\r\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok) << l.result.detail;
    EXPECT_EQ(l.result.lineNumber, 5);
    EXPECT_EQ(l.result.records, 3);
    EXPECT_EQ(l.image.at(0), 0xCC);
    EXPECT_EQ(l.image.at(1), 0xBB);
    EXPECT_EQ(l.image.at(2), 0x22);
    EXPECT_TRUE(blankFrom(l.image, 3));
}

// S2 and S3 records are data by the same rules as S1; a missing S0, a mix of
// line ends, blank lines, blanks at the ends and lower-case digits are the same data.
TEST(LoadImage, TakesS2AndS3RecordsAndTheLenientSpellings)
{
    std::string s2 = rec(0x8010, {0x1A, 0x2B}, '2');
    for (char& c : s2)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The lines end in LF, a lone CR, CRLF and, for the last, nothing at all. The S5 line is
    // accepted without adding to the record count.
    const Loaded l = load(rec(0x8000, {0x01}) + "\n\n" + "  " + s2 + " \t\r" + rec(0xFFFE, {0x80, 0x00}, '3') + "\r\n"
                          + "S5030003F9");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok) << l.result.detail;
    EXPECT_EQ(l.result.records, 3);
    EXPECT_EQ(l.image.at(0), 0x01);
    EXPECT_EQ(l.image.at(0x10), 0x1A);
    EXPECT_EQ(l.image.at(0x11), 0x2B);
    EXPECT_EQ(l.image.at(0x7FFE), 0x80);
    EXPECT_EQ(l.image.at(0x7FFF), 0x00);
}

TEST(LoadImage, FileWithoutDataRecordsLeavesEveryRowBlank)
{
    const Loaded l = load("S00600004844521B\n\n   \nS9030000FC");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok);
    EXPECT_EQ(l.result.lineNumber, 4);
    EXPECT_EQ(l.result.records, 0);
    for (int i = 0; i < part::Gp32.imageWindow.size(); i += part::Gp32.rowSize)
        ASSERT_TRUE(l.image.rowBlank(i)) << i;
}

TEST(LoadImage, LoadAddressFollowsTheDataRecordsAfterEveryLine)
{
    // The address moves to the end of each data record: $8000 plus 4 bytes gives $8004. A blank
    // line keeps it, a record without data sets it to its own address, and the S9 line does not
    // reset it to 0.
    const Loaded l = load("S00600004844521B\n" + rec(0x8000, {1, 2, 3, 4}) + "\n\n" + rec(0x9000, {}) + "\n"
                          + rec(0x9100, {5, 6, 7, 8}, '2') + "\nS9030000FC\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok) << l.result.detail;
    EXPECT_EQ(l.loadAddresses, (std::vector<std::int32_t>{0, 0x8004, 0x8004, 0x9000, 0x9104, 0x9104}));
}

// Every refusal names its line; what the line alone does not say is in detail.
// The load stops there: what came before stays, nothing after is read.
TEST(LoadImage, StopsAtTheFirstLineThatCannotBeTakenAndSaysWhy)
{
    struct Case {
        const char* what;
        std::string line;
        ImageLoad::Outcome outcome;
        // Where the record starts, not the byte at fault: the one at $FE7F may hold $FF there and
        // is refused for the $12 at $FE80. It stays 0 when the line does not decode to a record.
        // An S3 address such as $FFFF8000 needs more than 32 signed bits.
        std::int64_t address;
        std::string detail;
    };
    // clang-format off
    const Case cases[] = {
        {"record below $8000", "   " + rec(0x7000, {0xAA, 0xBB}) + "   ", ImageLoad::InvalidAddress, 0x7000, ""},
        {"below $8000 without data", rec(0x7FFF, {}), ImageLoad::InvalidAddress, 0x7FFF, ""},
        {"S2 record below $8000", rec(0x007000, {0xAA}, '2'), ImageLoad::InvalidAddress, 0x7000, ""},
        {"running past $FFFF", rec(0xFFFE, {1, 2, 3, 4}), ImageLoad::PastEnd, 0xFFFE, ""},
        {"S2 record beyond $FFFF", rec(0x018000, {1}, '2'), ImageLoad::PastEnd, 0x18000, ""},
        {"S3 record far beyond", rec(0xFFFF8000, {1}, '3'), ImageLoad::PastEnd, 0xFFFF8000, ""},
        {"monitor ROM", rec(0xFE7F, {0xFF, 0x12}), ImageLoad::InvalidAddress, 0xFE7F, "the GP32 has no flash at $FE80"},
        {"$FFC0-$FFDB", rec(0xFFD8, {0xFF, 0x00}), ImageLoad::InvalidAddress, 0xFFD8, "the GP32 has no flash at $FFD9"},
        {"a second value for $8002", rec(0x8001, {0x22, 0x34}), ImageLoad::ReadError, 0x8001,
         "$8002 is given $34 here and $33 on line 1"},
        {"wrong checksum", "S1058002CCDD00", ImageLoad::ReadError, 0, "the checksum is 00, the record's bytes give CF"},
        {"count past the line", "S1079100", ImageLoad::ReadError, 0, "the count 07 says 14 digits follow it, the line has 4"},
        {"non-hex digit", "S1058002CCDX9B", ImageLoad::ReadError, 0, "'X' at character 12 is no hexadecimal digit"},
        {"no S-record", "hello", ImageLoad::ReadError, 0, "the line is no S-record"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = load(rec(0x8000, {0x11, 0x22, 0x33}) + "\r\n\r\n" + c.line + "\r\n" + rec(0x8010, {0x44}));
        EXPECT_EQ(l.result.outcome, c.outcome);
        EXPECT_EQ(l.result.lineNumber, 3);
        EXPECT_EQ(l.result.line, srec::HeldLine(c.line));
        EXPECT_EQ(l.result.address, c.address);
        EXPECT_EQ(l.result.detail, c.detail);
        EXPECT_EQ(l.loadAddresses.size(), 2u);  // not called for the stopping line
        EXPECT_EQ(l.image.at(0), 0x11);         // stored before the stop
        EXPECT_EQ(l.image.at(0x10), 0xFF);      // the line after is never read
    }
}

// A record as long as the format allows is read whole; a line longer than
// any record is refused, never cut.
TEST(LoadImage, ReadsTheLongestRecordWholeAndRefusesALongerLine)
{
    // The largest count, 255, less 2 address bytes and the checksum leaves 252. The text is then 2
    // + 2 + 2 * 255 = 514 characters.
    Bytes data(252);
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = std::uint8_t(k);
    Loaded l = load(rec(0x8000, data) + "\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok) << l.result.detail;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), l.image.bytes().begin()));
    EXPECT_TRUE(blankFrom(l.image, 252));

    // Two more digits make 516 characters. The line is refused before any of it is stored, so the
    // image stays blank.
    l = load(rec(0x8000, data) + "00\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::ReadError);
    EXPECT_EQ(l.result.lineNumber, 1);
    EXPECT_EQ(l.result.detail, "the line is longer than any S-record (514 characters)");
    EXPECT_TRUE(blankFrom(l.image, 0));
}

TEST(LoadImage, ReadErrorEndsTheLoadWithTheLinesReadSoFar)
{
    const Loaded l = load(rec(0x8000, {0xAA, 0x11}) + "\nS1058002CC", /*failAtEnd=*/true);
    EXPECT_EQ(l.result.outcome, ImageLoad::ReadError);
    EXPECT_EQ(l.result.lineNumber, 1);
    EXPECT_EQ(l.image.at(0), 0xAA);
    EXPECT_EQ(l.image.at(2), 0xFF);
}

TEST(ReasonLine, NamesTheLineOrBeginsInCapitals)
{
    ImageLoad load;
    EXPECT_EQ(srec::reasonLine(load), "");
    load.detail = "the file does not exist";
    EXPECT_EQ(srec::reasonLine(load), "The file does not exist");
    load.lineNumber = 3;
    load.detail = "the line is no S-record";
    EXPECT_EQ(srec::reasonLine(load), "Line 3: the line is no S-record");
}

}  // namespace

namespace {

// A part whose flash starts at $C000 (the GP32's row otherwise): the image,
// its rules and its messages follow the part, not the GP32.
constexpr part::Part Flash16K = [] {
    part::Part p = part::Gp32;
    p.name = "MC68HC908XX16";
    p.shortName = "XX16";
    p.imageWindow.first = 0xC000;
    p.userFlash.first = 0xC000;
    return p;
}();

TEST(LoadImage, FollowsThePartsWindowAndNamesThePart)
{
    struct Case {
        std::uint32_t address;
        ImageLoad::Outcome outcome;
        std::string detail;
    };
    for (const Case& c : {Case{0xC000, ImageLoad::Ok, ""}, Case{0xBFFF, ImageLoad::InvalidAddress, ""},
                          Case{0x8000, ImageLoad::InvalidAddress, ""},
                          Case{0xFE00, ImageLoad::InvalidAddress, "the XX16 has no flash at $FE00"}}) {
        SCOPED_TRACE(c.address);
        FlashImage image(Flash16K);
        const std::string text = rec(c.address, {0x12}) + "\nS9030000FC\n";
        ChunkedDevice device(QByteArray(text.data(), qsizetype(text.size())), false);
        srec::LineReader reader(device);
        const ImageLoad load = srec::loadImage(reader, image);
        EXPECT_EQ(load.outcome, c.outcome);
        EXPECT_EQ(load.detail, c.detail);
        EXPECT_EQ(image.size(), 0x4000);
        EXPECT_EQ(image.at(0), c.outcome == ImageLoad::Ok ? 0x12 : 0xFF);
    }
}

}  // namespace
