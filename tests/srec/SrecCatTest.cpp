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
    return QByteArray(reinterpret_cast<const char*>(image.bytes().data()), srec::FlashImage::Size);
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
        ASSERT_EQ(actual.size(), srec::FlashImage::Size) << "seed " << seed;
        ASSERT_TRUE(actual == expected) << "seed " << seed << ": " << firstDifference(actual, expected);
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
