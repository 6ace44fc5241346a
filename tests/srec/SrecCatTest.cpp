// Our image of a file against srec_cat's binary of the same file, filled with $FF over
// $8000-$FFFF. srec_cat refuses a lone CR as a line end, so it reads an LF-ended copy
// of such a file while our reader reads the file itself.
#include "srec/Hex.h"
#include "srec/ImageLoad.h"

#include "SrecCat.h"
#include "SrecGenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr std::uint32_t DefaultSeed = 20240611;
constexpr int Files = 150;

std::uint32_t firstSeed()
{
    const char* text = std::getenv("SREC_DIFF_SEED");
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : DefaultSeed;
}

QByteArray ourImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    srec::LineReader reader(file);
    srec::FlashImage image;
    const srec::ImageLoad load = srec::loadImage(reader, image);
    EXPECT_EQ(load.outcome, srec::ImageLoad::Ok) << path.toStdString();
    return QByteArray(reinterpret_cast<const char*>(image.bytes().data()), part::Gp32.imageWindow.size());
}

TEST(SrecCat, ImageOfRandomFilesEqualsSrecCatBinary)
{
    if (!srecCatInstalled())
        GTEST_SKIP() << "srec_cat not installed";

    // SREC_KEEP_DIR keeps every file pair, e.g. to look at a failing seed.
    const char* keep = std::getenv("SREC_KEEP_DIR");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir dir(keep != nullptr ? QString::fromLocal8Bit(keep) : scratch.path());

    const std::uint32_t first = firstSeed();
    std::cout << "first seed " << first << " (SREC_DIFF_SEED repeats a run)\n";
    for (std::uint32_t seed = first; seed < first + Files; ++seed) {
        const GeneratedFile file = generateSrecFile(seed);
        const QString name = QStringLiteral("seed-%1").arg(seed);
        const QString ours = dir.filePath(name + ".s19");
        const QString theirs = file.hasLoneCr ? dir.filePath(name + "-lf.s19") : ours;
        writeFile(ours, QByteArray::fromStdString(file.text));
        if (file.hasLoneCr)
            writeFile(theirs, QByteArray::fromStdString(file.lfText));

        const QByteArray expected = srecCatImage(theirs, {}, dir.filePath(name + ".bin"));
        const QByteArray actual = ourImage(ours);
        ASSERT_EQ(actual.size(), part::Gp32.imageWindow.size()) << "seed " << seed;
        ASSERT_TRUE(actual == expected) << "seed " << seed << ": " << firstDifference(actual, expected);
    }
}

// srec_cat's records of every length the format allows (-obs 1 to 252 for S1;
// S2 and S3 carry one and two address bytes more) give its own image: no line
// is cut, no byte lost. The data is random over the user flash, with FLBPR and
// the vectors.
TEST(SrecCat, RecordsOfEveryLengthGiveSrecCatsImage)
{
    if (!srecCatInstalled())
        GTEST_SKIP() << "srec_cat not installed";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir dir(scratch.path());
    QByteArray flash(part::Gp32.imageWindow.size(), char(0xFF));
    std::uint32_t seed = 7;
    for (int i = 0; i < 0xFE00 - 0x8000; ++i)
        flash[i] = char((seed = seed * 1103515245u + 12345u) >> 16);
    flash[0xFF7E - 0x8000] = char(0xFE);
    for (int i = 0xFFDC - 0x8000; i < part::Gp32.imageWindow.size(); ++i)
        flash[i] = char(i);
    const QString source = dir.filePath("flash.bin");
    writeFile(source, flash);

    struct Kind {
        const char* type;
        int addressLength;
        int longest;
    };
    for (const Kind& kind : {Kind{"S1", 2, 252}, Kind{"S2", 3, 251}, Kind{"S3", 4, 250}}) {
        for (int length = 1; length <= kind.longest; ++length) {
            if (kind.addressLength > 2 && length % 25 != 0 && length != 1 && length != kind.longest)
                continue;  // S2 and S3 at a sample of the lengths
            const QString file = dir.filePath(QStringLiteral("%1-%2.s19").arg(kind.type).arg(length));
            ASSERT_TRUE(srecCatConvert(
                source, file,
                {"-address-length=" + QString::number(kind.addressLength), "-obs", QString::number(length)},
                {"-binary", "-offset", "0x8000"}));
            const QByteArray expected = srecCatImage(file, {}, dir.filePath("expected.bin"));
            ASSERT_TRUE(expected == flash) << kind.type << " " << length;
            const QByteArray actual = ourImage(file);
            ASSERT_TRUE(actual == expected) << kind.type << " " << length << ": " << firstDifference(actual, expected);
        }
    }
}

// The reference files were made by the generator above and srec_cat; they also let
// other tools compare their images without srec_cat.
TEST(SrecCat, ImageOfReferenceFilesEqualsTheirStoredBinary)
{
    const QDir data(QStringLiteral(SREC_TEST_DATA_DIR));
    const QStringList sources = data.entryList({"ref*.s19"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(sources.isEmpty());
    for (const QString& source : sources) {
        const QString binary = QFileInfo(source).completeBaseName() + ".bin";
        const QByteArray expected = readFile(data.filePath(binary));
        const QByteArray actual = ourImage(data.filePath(source));
        EXPECT_TRUE(actual == expected) << source.toStdString() << ": " << firstDifference(actual, expected);
    }
}

}  // namespace
