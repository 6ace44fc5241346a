// The committed flash loader as a file: what the host downloads of it and
// where it lands in the target's RAM.
#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <set>

using namespace firmware_test;

namespace {

std::vector<Record> records(const QByteArray& file)
{
    std::vector<Record> out;
    for (const QByteArray& line : file.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const auto r = parseS1(line);
        EXPECT_TRUE(r) << "not an S1 record: " << line.toStdString();
        if (r)
            out.push_back(*r);
    }
    return out;
}

TEST(LoaderFile, HoldsOnlyS1RecordsWithGoodChecksums)
{
    const QByteArray file = readAll(committedLoader());
    ASSERT_FALSE(file.isEmpty());
    for (const Record& r : records(file)) {
        EXPECT_TRUE(r.checksumOk) << std::hex << r.address;
        EXPECT_FALSE(r.data.empty()) << std::hex << r.address;
    }
}

TEST(LoaderFile, LandsInRamClearOfTheMonitorsStackWithItsEntryAt00A8)
{
    std::set<int> loaded;
    for (const Record& r : records(readAll(committedLoader()))) {
        for (std::size_t i = 0; i < r.data.size(); ++i) {
            const int a = r.address + int(i);
            EXPECT_TRUE(a >= 0x0040 && a <= 0x023F) << std::hex << a << " is not RAM";
            EXPECT_FALSE(a >= 0x00F0 && a <= 0x00FF) << std::hex << a << " is the monitor's stack";
            EXPECT_TRUE(loaded.insert(a).second) << std::hex << a << " is loaded twice";
        }
    }
    EXPECT_TRUE(loaded.count(0x00A8));
}

TEST(LoaderFile, TheBuildPutsTheCommittedFileBesideThePrograms)
{
    const QByteArray committed = readAll(committedLoader());
    ASSERT_FALSE(committed.isEmpty());
    EXPECT_EQ(readAll(loaderBesidePrograms()), committed);
}

// The file with both RAM images: the classic loader's lines first, as
// they are; then each record of the checked loader as an S2 record at
// $01xxxx with a good checksum; an S9 record at the end.
TEST(TwoImagesFile, HoldsTheClassicLinesThenTheCheckedImageAsS2RecordsAt01xxxx)
{
    if (QStringLiteral(HC08_TWO_IMAGES_SX).isEmpty())
        GTEST_SKIP() << "sdas6808/sdld6808 were not found at configure time";
    const QList<QByteArray> lines = readAll(QStringLiteral(HC08_TWO_IMAGES_SX)).trimmed().split('\n');
    const QList<QByteArray> classic = readAll(committedLoader()).trimmed().split('\n');
    std::vector<QByteArray> checked;
    for (const QByteArray& line : readAll(QStringLiteral(HC08_CHECKED_ROWS_S19)).split('\n'))
        if (line.startsWith("S1"))
            checked.push_back(line.trimmed());
    ASSERT_EQ(lines.size(), classic.size() + qsizetype(checked.size()) + 1);
    for (qsizetype i = 0; i < classic.size(); ++i)
        EXPECT_EQ(lines[i], classic[i]) << i;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const QByteArray s2 = lines[classic.size() + qsizetype(i)];
        ASSERT_TRUE(s2.startsWith("S2")) << s2.toStdString();
        // As an S1 record, less the $01 in front of the address, it is the
        // checked loader's record.
        const auto asS1 = parseS1(
            "S1" + QByteArray::number(s2.mid(2, 2).toInt(nullptr, 16) - 1, 16).rightJustified(2, '0').toUpper()
            + s2.mid(6, s2.size() - 8) + "00");
        const auto original = parseS1(checked[i]);
        ASSERT_TRUE(asS1 && original) << s2.toStdString();
        EXPECT_EQ(s2.mid(4, 2), "01") << s2.toStdString();
        EXPECT_EQ(asS1->address, original->address);
        EXPECT_EQ(asS1->data, original->data);
        int sum = 0;
        for (int j = 2; j + 2 < s2.size(); j += 2)
            sum += s2.mid(j, 2).toInt(nullptr, 16);
        EXPECT_EQ((~sum & 0xFF), s2.right(2).toInt(nullptr, 16)) << s2.toStdString();
    }
    EXPECT_EQ(lines.back(), "S9030000FC");
}

}  // namespace
