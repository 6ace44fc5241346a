// The flash written out: srec_cat and our own readers read every written file back as
// the flash of the image, with and without blank rows, and the text is laid out as
// promised.
#include "srec/ImageWrite.h"
#include "srec/ImageFiles.h"

#include "SrecCat.h"
#include "SrecPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

using srec::FlashImage;
using srec::OutputFormat;

void put(FlashImage& image, int address, std::vector<std::uint8_t> data)
{
    srec::S1Record rec;
    rec.Address = address;
    rec.ByteCount = int(data.size()) + srec::FramingBytes;
    rec.Data = std::move(data);
    ASSERT_EQ(image.store(rec), FlashImage::Store::Ok) << address;
}

// Random bytes over the user flash with every fifth 32-byte piece left blank, FLBPR, the
// vectors, and a byte at $FFD0, which no file can put there and no output holds.
FlashImage sampleImage()
{
    FlashImage image;
    image.fill();
    std::mt19937 random(15);
    for (int address = 0x8000; address < 0xFE00; address += 32) {
        if ((address / 32) % 5 == 0)
            continue;
        std::vector<std::uint8_t> data(32);
        for (auto& b : data)
            b = std::uint8_t(random());
        put(image, address, data);
    }
    put(image, 0xFF7E, {0x12});
    image.set(0xFFD0 - part::Gp32.imageWindow.first, 0x55);
    std::vector<std::uint8_t> vectors(36);
    for (auto& b : vectors)
        b = std::uint8_t(random());
    put(image, 0xFFDC, vectors);
    return image;
}

// The image as the written flash should read: $FF outside $8000-$FDFF, FLBPR and the vectors.
QByteArray flashOf(const FlashImage& image)
{
    QByteArray out(reinterpret_cast<const char*>(image.bytes().data()), part::Gp32.imageWindow.size());
    for (int address = 0xFE00; address < 0xFFDC; ++address)
        if (address != 0xFF7E)
            out[address - 0x8000] = char(0xFF);
    return out;
}

struct Written {
    OutputFormat format;
    const char* name;
    QStringList srecCatFormat;
};

// clang-format off
const Written WrittenFormats[] = {
    {OutputFormat::SRecord, "out.s19", {}},
    {OutputFormat::IntelHex, "out.hex", {"-intel"}},
    {OutputFormat::Binary, "out.bin", {"-binary", "-offset", "0x8000"}},
};
// clang-format on

TEST(ImageWrite, WrittenFilesReadBySrecCatAndByOurReadersHoldTheFlash)
{
    const FlashImage image = sampleImage();
    const QByteArray expected = flashOf(image);
    ASSERT_EQ(expected[0xFFD0 - 0x8000], char(0xFF));
    QTemporaryDir dir;
    for (const Written& w : WrittenFormats) {
        for (const bool skipBlank : {false, true}) {
            const std::string name = std::string(w.name) + (skipBlank ? " skipping blank rows" : "");
            const QString path = dir.filePath(QString::fromLatin1(w.name));
            writeFile(path, srec::writeImage(image, w.format, skipBlank));

            FlashImage ours;
            const srec::ImageLoad load = srec::loadAnyImage(path, 0x8000, ours);
            EXPECT_EQ(load.outcome, srec::ImageLoad::Ok) << name << ": " << load.detail;
            const QByteArray oursBytes(reinterpret_cast<const char*>(ours.bytes().data()),
                                       part::Gp32.imageWindow.size());
            EXPECT_TRUE(oursBytes == expected) << name << ": " << firstDifference(oursBytes, expected);

            if (!srecCatInstalled())
                continue;
            const QByteArray theirs = srecCatImage(path, w.srecCatFormat, dir.filePath("check.bin"));
            EXPECT_TRUE(theirs == expected) << name << ": " << firstDifference(theirs, expected);
        }
    }
}

TEST(ImageWrite, SRecordsAreAHeaderS1RecordsOf32BytesAndAnEnd)
{
    const QList<QByteArray> lines = srec::writeImage(sampleImage(), OutputFormat::SRecord).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.front().startsWith("S0"));
    EXPECT_EQ(lines[lines.size() - 2], "S9030000FC");
    EXPECT_EQ(lines.back(), "");  // the last line ends with LF
    QList<QByteArray> shorter;
    int full = 0;
    for (const QByteArray& line : lines.mid(1, lines.size() - 3)) {
        ASSERT_TRUE(line.startsWith("S1")) << line.toStdString();
        ASSERT_FALSE(line.contains('\r'));
        if (line.startsWith("S123"))
            ++full;
        else
            shorter.push_back(line.left(8));
    }
    EXPECT_EQ(full, (0xFE00 - 0x8000) / 32 + 1);  // the user flash and the first 32 vector bytes
    EXPECT_EQ(shorter, (QList<QByteArray>{"S104FF7E", "S107FFFC"}));
}

// A blank image but for one byte in the user flash and the reset vector.
FlashImage nearlyBlank()
{
    FlashImage image;
    image.fill();
    put(image, 0x8041, {0xA6});
    put(image, 0xFFFE, {0x80, 0x00});
    return image;
}

TEST(ImageWrite, SkippingBlankRowsLeavesOnlyTheRowsWithData)
{
    const FlashImage image = nearlyBlank();
    EXPECT_EQ(srec::writeImage(image, OutputFormat::Listing, true),
              "8040: FF A6 FF FF FF FF FF FF FF FF FF FF FF FF FF FF\n"
              "FFFC: FF FF 80 00\n");
    EXPECT_EQ(srec::writeImage(image, OutputFormat::IntelHex, true),
              ":2080400" "0FFA6" + QByteArray("FF").repeated(30) + "99\n"
              ":04FFFC00FFFF8000" "83\n"
              ":00000001FF\n");
    const QByteArray s19 = srec::writeImage(image, OutputFormat::SRecord, true);
    EXPECT_EQ(s19.count("\nS1"), 2);
    EXPECT_TRUE(s19.contains("\nS107FFFCFFFF80007F\n"));
    // Without skipping: every line of the flash, and the binary always whole.
    EXPECT_EQ(srec::writeImage(image, OutputFormat::Listing, false).count('\n'), (0xFE00 - 0x8000) / 16 + 1 + 3);
    EXPECT_EQ(srec::writeImage(image, OutputFormat::Binary, true).size(), part::Gp32.imageWindow.size());
}

TEST(ImageWrite, HexListingPutsSixteenBytesOnALine)
{
    const std::vector<std::uint8_t> bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xAB, 0xCD};
    EXPECT_EQ(srec::hexListing(0xF0, bytes),
              "00F0: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
              "0100: AB CD\n");
    EXPECT_EQ(srec::hexListing(0x8000, {}), "");
}

TEST(ImageWrite, TheOutputNameChoosesTheFormat)
{
    const struct {
        const char* name;
        std::optional<OutputFormat> format;
    } cases[] = {
        {"a.s19", OutputFormat::SRecord},
        {"a.SREC", OutputFormat::SRecord},
        {"a.mot", OutputFormat::SRecord},
        {"a.hex", OutputFormat::IntelHex},
        {"a.ihx", OutputFormat::IntelHex},
        {"a.bin", OutputFormat::Binary},
        {"-", OutputFormat::Listing},
        {"a.txt", std::nullopt},
        {"s19", std::nullopt},
        {"./-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(srec::outputFormatOf(QString::fromLatin1(c.name)), c.format) << c.name;
}

}  // namespace
