#include "srec/FlashImage.h"
#include "SrecPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using srec::FlashImage;
using Store = FlashImage::Store;

srec::S1Record record(std::int32_t address, int dataBytes, std::uint8_t first = 0x10)
{
    srec::S1Record rec;
    rec.Address = address;
    rec.ByteCount = dataBytes + 3;
    for (int k = 0; k < dataBytes; ++k)
        rec.Data.push_back(static_cast<std::uint8_t>(first + k));
    return rec;
}

// A record of $FF bytes only: erased flash, nothing to hold.
srec::S1Record padding(std::int32_t address, int dataBytes)
{
    srec::S1Record rec = record(address, dataBytes);
    std::fill(rec.Data.begin(), rec.Data.end(), 0xFF);
    return rec;
}

// Indices of the entries that are not 255.
std::vector<int> written(const FlashImage& image)
{
    std::vector<int> out;
    for (int i = 0; i < part::Gp32.imageWindow.size(); ++i)
        if (image.at(i) != 255)
            out.push_back(i);
    return out;
}

std::vector<int> range(int first, int count)
{
    std::vector<int> out(static_cast<std::size_t>(count));
    std::iota(out.begin(), out.end(), first);
    return out;
}

TEST(FlashImage, NewImageHoldsZerosSoNoRowIsBlank)
{
    const FlashImage image;
    EXPECT_TRUE(std::all_of(image.bytes().begin(), image.bytes().end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_FALSE(image.rowBlank(0));
    EXPECT_FALSE(image.rowBlank(part::Gp32.imageWindow.size() - part::Gp32.rowSize));
}

TEST(FlashImage, StoresDataFromTheEntryOfItsAddressOrRejectsTheWholeRecord)
{
    struct Case {
        const char* what;
        srec::S1Record rec;
        Store result;
        std::vector<int> entries;
    };
    // clang-format off
    const Case cases[] = {
        {"below $8000 though reaching past it", record(0x7FF0, 32), Store::BelowBase, {}},
        {"below $8000 without data", record(0x7FFF, 0), Store::BelowBase, {}},
        {"$8000 with a count of 3", record(0x8000, 0), Store::Ok, {}},
        {"across rows $80C0 and $8100", record(0x80F0, 32), Store::Ok, range(240, 32)},
        {"last byte at $FFFF", record(0xFFFF, 1), Store::Ok, {32767}},
        {"whole last row", record(0xFFC0, 64), Store::NoFlash, {}},
        {"last row, $FF where no programming writes", [] {
             srec::S1Record rec = record(0xFFC0, 64);
             std::fill_n(rec.Data.begin(), 28, 0xFF);
             return rec;
         }(), Store::Ok, range(32732, 36)},
        {"one byte past $FFFF", record(0xFFFF, 2), Store::PastEnd, {}},
        {"row running past $FFFF", record(0xFFC1, 64), Store::PastEnd, {}},
        {"address no S1 field can hold", record(0x7FFFFFFF, 1), Store::PastEnd, {}},
        // The GP32 has registers, its monitor ROM and nothing in $FE00-$FFBF but FLBPR.
        {"last user flash byte $FDFF", record(0xFDFF, 1), Store::Ok, {0x7DFF}},
        {"running from $FDFF into the registers", record(0xFDFF, 2), Store::NoFlash, {}},
        {"monitor ROM at $FE80", record(0xFE80, 1), Store::NoFlash, {}},
        {"just below FLBPR", record(0xFF7D, 1), Store::NoFlash, {}},
        {"FLBPR at $FF7E", record(0xFF7E, 1), Store::Ok, {0x7F7E}},
        {"just above FLBPR", record(0xFF7F, 1), Store::NoFlash, {}},
        {"$FFBF", record(0xFFBF, 1), Store::NoFlash, {}},
        {"$FFC0, which no programming writes", record(0xFFC0, 1), Store::NoFlash, {}},
        {"$FFDB", record(0xFFDB, 1), Store::NoFlash, {}},
        {"the vectors from $FFDC", record(0xFFDC, 1), Store::Ok, {0x7FDC}},
        {"$FF padding over the registers", padding(0xFDF0, 0x200), Store::Ok, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        FlashImage image;
        image.fill();
        EXPECT_EQ(image.store(c.rec), c.result) << c.what;
        EXPECT_EQ(written(image), c.entries) << c.what;
    }
}

TEST(FlashImage, LaterRecordOverwritesEarlierOneAndByteOrderIsAddressOrder)
{
    FlashImage image;
    image.fill();
    image.store(record(0x8000, 64, 0x00));
    image.store(record(0x8010, 4, 0xA0));
    const auto row = image.row(0);
    EXPECT_EQ(row[0x0F], 0x0F);
    EXPECT_EQ(row[0x10], 0xA0);
    EXPECT_EQ(row[0x13], 0xA3);
    EXPECT_EQ(row[0x14], 0x14);
    EXPECT_EQ(row[0x3F], 0x3F);
}

TEST(FlashImage, DataOnlyInTheUnprogrammedPartMakeTheLastRowNonBlankButNotTheVectors)
{
    FlashImage image;
    image.fill();
    // No file puts data there; the verify's rules still hold for an image that has some.
    for (int a = 0xFFC0; a < 0xFFDC; ++a)
        image.set(a - part::Gp32.imageWindow.first, 0x11);
    EXPECT_FALSE(image.rowBlank(32704));
    EXPECT_TRUE(image.rowBlank(32640));
    const auto vectors = image.vectors();
    EXPECT_TRUE(std::all_of(vectors.begin(), vectors.end(), [](std::uint8_t b) { return b == 255; }));

    // Not compared: never programmed, or no flash (registers, ROM, unused).
    for (const int address : {0xFFC0, 0xFFD0, 0xFFDB, 0xFE00, 0xFE08, 0xFF40, 0xFF7D, 0xFF7F, 0xFFBF})
        EXPECT_FALSE(image.comparedInVerify(address)) << std::hex << address;
    for (const int address : {0x8000, 0xFDFF, 0xFF7E, 0xFFDC, 0xFFFF})
        EXPECT_TRUE(image.comparedInVerify(address)) << std::hex << address;
}

TEST(FlashImage, VectorBlockIsTheLast36EntriesInAddressOrder)
{
    FlashImage image;
    image.fill();
    srec::S1Record rec = record(0xFFDB, 37, 0x40);
    rec.Data[0] = 0xFF;
    ASSERT_EQ(image.store(rec), Store::Ok);
    const auto vectors = image.vectors();
    EXPECT_EQ(vectors.front(), 0x41);      // $FFDC
    EXPECT_EQ(vectors.back(), 0x40 + 36);  // $FFFF
    EXPECT_EQ(image.at(image.vectorIndex() - 1), 0xFF);
}

}  // namespace
