// Our image of a file against srec_cat's binary of the same file, filled with $FF over
// $8000-$FFFF. srec_cat refuses a lone CR as a line end, so it reads an LF-ended copy
// of such a file while our reader reads the file itself.
#include "srec/Hex.h"
#include "srec/ImageLoad.h"

#include "SrecGenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

void writeFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// srec_cat's binary of `in`: 32768 bytes for $8000-$FFFF, empty on failure.
QByteArray srecCatImage(const QString& in, const QString& out)
{
    QProcess process;
    process.start(QStringLiteral(SREC_CAT_PATH),
                  {"-contradictory-bytes=ignore", "-redundant-bytes=ignore",
                   "-disable-sequence-warnings", in, "-fill", "0xFF", "0x8000", "0x10000",
                   "-offset", "-0x8000", "-o", out, "-binary"});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << "srec_cat failed on " << in.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return readFile(out);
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

std::string firstDifference(const QByteArray& ours, const QByteArray& theirs)
{
    if (ours.size() != theirs.size())
        return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i])
            return "first difference at $" + srec::hex(0x8000 + i).toStdString();
    }
    return "none";
}

TEST(SrecCat, ImageOfRandomFilesEqualsSrecCatBinary)
{
    if (!QFileInfo::exists(QStringLiteral(SREC_CAT_PATH)))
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
        writeFile(ours, file.text);
        if (file.hasLoneCr)
            writeFile(theirs, file.lfText);

        const QByteArray expected = srecCatImage(theirs, dir.filePath(name + ".bin"));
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
        EXPECT_TRUE(actual == expected) << source.toStdString() << ": "
                                        << firstDifference(actual, expected);
    }
}

} // namespace
