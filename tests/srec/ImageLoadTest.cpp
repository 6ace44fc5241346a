#include "srec/ImageLoad.h"

#include "ChunkedDevice.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using srec::FlashImage;
using srec::ImageLoad;

struct Loaded {
    ImageLoad result;
    FlashImage image;
    std::vector<std::int32_t> loadAddresses;  // one per perLine call
};

Loaded load(const std::string& text, bool failAtEnd = false)
{
    Loaded out;
    ChunkedDevice device(QByteArray(text.data(), static_cast<qsizetype>(text.size())), failAtEnd);
    srec::LineReader reader(device);
    out.result
        = srec::loadImage(reader, out.image, [&](std::int32_t address) { out.loadAddresses.push_back(address); });
    return out;
}

TEST(LoadImage, FillsWith255AndStoresRecordsInFileOrder)
{
    const Loaded l = load(
        "S00600004844521B\r\n"
        "S1058000AA11BF\r\n"
        "S1058001BB229C\r\n"
        "S1048000CCAF\r\n"
        "S9030000FC\r\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok);
    EXPECT_EQ(l.result.lineNumber, 5);
    EXPECT_EQ(l.image.at(0), 0xCC);
    EXPECT_EQ(l.image.at(1), 0xBB);
    EXPECT_EQ(l.image.at(2), 0x22);
    EXPECT_EQ(l.image.at(3), 0xFF);
    EXPECT_TRUE(
        std::all_of(l.image.bytes().begin() + 3, l.image.bytes().end(), [](std::uint8_t b) { return b == 255; }));
}

TEST(LoadImage, FileWithoutS1RecordsLeavesEveryRowBlank)
{
    const Loaded l = load("S00600004844521B\n\nhello\nS9030000FC");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok);
    EXPECT_EQ(l.result.lineNumber, 4);
    for (int i = 0; i < FlashImage::Size; i += FlashImage::RowSize)
        ASSERT_TRUE(l.image.rowBlank(i)) << i;
}

TEST(LoadImage, LoadAddressFollowsTheS1RecordsAfterEveryLine)
{
    const Loaded l = load(
        "S00600004844521B\n"
        "S1078000A655B74086\n"
        "\n"
        "S1039000FC\n"
        "S1079100\n"  // the count claims 4 data bytes the line lacks
        "S9030000FC\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::Ok);
    EXPECT_EQ(l.loadAddresses, (std::vector<std::int32_t>{0, 0x8004, 0x8004, 0x9000, 0x9104, 0x9104}));
}

TEST(LoadImage, RecordBelow8000StopsTheLoadAndReportsItsLine)
{
    const Loaded l = load(
        "S1058000AA11BF\r\n"
        "\r\n"
        "   S1057000AABB00   \r\n"
        "S1058002CCDD00\r\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::InvalidAddress);
    EXPECT_EQ(l.result.address, 28672);
    EXPECT_EQ(l.result.lineNumber, 3);
    EXPECT_EQ(l.result.line, "S1057000AABB00");
    EXPECT_EQ(l.loadAddresses.size(), 2u);  // not called for the stopping line
    EXPECT_EQ(l.image.at(0), 0xAA);         // stored before the stop
    EXPECT_EQ(l.image.at(2), 0xFF);         // the line after is never read
}

TEST(LoadImage, RecordBelow8000WithoutDataStopsTheLoadToo)
{
    const Loaded l = load("S1037FFFFC");
    EXPECT_EQ(l.result.outcome, ImageLoad::InvalidAddress);
    EXPECT_EQ(l.result.address, 0x7FFF);
    EXPECT_EQ(l.result.lineNumber, 1);
}

TEST(LoadImage, RecordRunningPastFFFFStopsTheLoadAndStoresNoneOfItsBytes)
{
    const Loaded l = load("S1058000AA11BF\nS107FFFE01020304F4\nS1058002CCDD00\n");
    EXPECT_EQ(l.result.outcome, ImageLoad::PastEnd);
    EXPECT_EQ(l.result.address, 0xFFFE);
    EXPECT_EQ(l.result.lineNumber, 2);
    EXPECT_EQ(l.result.line, "S107FFFE01020304F4");
    EXPECT_EQ(l.image.at(32766), 0xFF);
    EXPECT_EQ(l.image.at(32767), 0xFF);
    EXPECT_EQ(l.image.at(2), 0xFF);
}

TEST(LoadImage, ReadErrorEndsTheLoadWithTheLinesReadSoFar)
{
    const Loaded l = load("S1058000AA11BF\nS1058002CC", /*failAtEnd=*/true);
    EXPECT_EQ(l.result.outcome, ImageLoad::ReadError);
    EXPECT_EQ(l.result.lineNumber, 1);
    EXPECT_EQ(l.image.at(0), 0xAA);
    EXPECT_EQ(l.image.at(2), 0xFF);
}

}  // namespace
