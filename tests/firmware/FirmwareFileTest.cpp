// The committed flash loader as a file: its two RAM images, what the host
// downloads of each and where it lands in the target's RAM.
#include "FirmwareFiles.h"
#include "link/Crc16.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace firmware_test;

namespace {

QList<QByteArray> linesOf(const QString& path) { return readAll(path).trimmed().split('\n'); }

// The RAM images of the file: 0 its S1 records, 1 and 2 its S2 records at
// $01xxxx (the checked loader) and $02xxxx (its fast download).
enum Image { Classic, Checked, Boot };

// RAM address -> byte of one image.
std::map<int, std::uint8_t> image(const QList<QByteArray>& lines, Image which)
{
    std::map<int, std::uint8_t> ram;
    for (const QByteArray& line : lines) {
        const auto r = parseRecord(line, which == Classic ? '1' : '2');
        if (!r || (which != Classic && r->address >> 16 != which))
            continue;
        EXPECT_TRUE(r->checksumOk) << line.toStdString();
        for (std::size_t i = 0; i < r->data.size(); ++i) {
            const int a = (r->address & 0xFFFF) + int(i);
            EXPECT_TRUE(ram.emplace(a, r->data[i]).second) << std::hex << a << " is loaded twice";
        }
    }
    return ram;
}

// The classic loader's S1 lines, then the S2 lines of the checked loader
// and its fast download, then S9.
TEST(LoaderFile, HoldsTheClassicS1LinesThenTheCheckedS2LinesThenAnS9)
{
    const auto lines = linesOf(committedLoader());
    ASSERT_GT(lines.size(), 2);
    qsizetype i = 0;
    while (i < lines.size() && lines[i].startsWith("S1"))
        ++i;
    const qsizetype s1 = i;
    while (i < lines.size() && lines[i].startsWith("S2"))
        ++i;
    EXPECT_GT(s1, 0);
    EXPECT_GT(i, s1);
    ASSERT_EQ(i, lines.size() - 1);
    EXPECT_EQ(lines.back(), "S9030000FC");
}

// Each image lands in RAM clear of the monitor's stack, the loaders with
// their entry at $00A8; only the checked one carries the signature at $0238.
TEST(LoaderFile, EveryImageLandsInRamClearOfTheMonitorsStackTheLoadersWithTheirEntryAt00A8)
{
    const auto lines = linesOf(committedLoader());
    for (const Image which : {Classic, Checked, Boot}) {
        const auto ram = image(lines, which);
        ASSERT_FALSE(ram.empty()) << which;
        for (const auto& [a, value] : ram) {
            EXPECT_TRUE(a >= 0x0040 && a <= 0x023F) << std::hex << a << " is not RAM";
            EXPECT_FALSE(a >= 0x00F0 && a <= 0x00FF) << std::hex << a << " is the monitor's stack";
        }
        if (which != Boot) {
            EXPECT_TRUE(ram.count(0x00A8)) << which;
        }
    }
    const auto checked = image(lines, Checked);
    std::vector<std::uint8_t> signature;
    for (int a = 0x0238; a < 0x0240; ++a)
        signature.push_back(checked.count(a) ? checked.at(a) : 0);
    EXPECT_EQ(std::string(signature.begin(), signature.begin() + 4), "SLDR");
    EXPECT_EQ(signature[4], 0x02);
    EXPECT_EQ(signature[5], 0x5F);
    EXPECT_EQ(signature[6] << 8 | signature[7], serial::crc16(std::span(signature).first(6)));
    // Its start frame asks the CRC of its 61 bytes from $0047 on, where the
    // host puts the fast rate's parameters (as assembled, 38400's): the
    // block ends at $0084, where the loader's hook tells it from the host's
    // proof frames, whose block ends at $0085.
    std::vector<std::uint8_t> start;
    for (int a = 0x0041; a < 0x004B; ++a)
        start.push_back(checked.count(a) ? checked.at(a) : 0);
    EXPECT_EQ(start, (std::vector<std::uint8_t>{0xA4, 0x00, 0x47, 0x40, 0x01, 0x3D, 7, 16, 50, 13}));
    const auto classic = image(lines, Classic);
    EXPECT_NE(classic.count(0x0238) ? classic.at(0x0238) : 0, 'S');
}

TEST(LoaderFile, TheBuildPutsTheCommittedFileBesideThePrograms)
{
    const QByteArray committed = readAll(committedLoader());
    ASSERT_FALSE(committed.isEmpty());
    EXPECT_EQ(readAll(loaderBesidePrograms()), committed);
}

// The assembled file is the classic loader's lines as they are, then each
// record of the checked loader as an S2 record at $01xxxx and each of its
// fast download at $02xxxx, then the records of each loader's table of
// delay places (from $4000 on, outside the RAM): the classic one's at
// $03xxxx, the checked one's at $04xxxx.
TEST(LoaderFile, TheAssembledFileJoinsBothLoadersRecordForRecord)
{
    if (QStringLiteral(HC08_CLASSIC_SX).isEmpty())
        GTEST_SKIP() << "sdas6808/sdld6808 were not found at configure time";
    const auto lines = linesOf(QStringLiteral(HC08_FIRMWARE_BUILT_SX));
    const auto classic = linesOf(QStringLiteral(HC08_CLASSIC_SX));
    const QString classicS19 = QFileInfo(QStringLiteral(HC08_CLASSIC_SX)).dir().filePath(QStringLiteral("loader.s19"));
    std::vector<std::pair<int, QByteArray>> records;  // prefix, S1 line
    auto take = [&](int prefix, const QString& file, bool places) {
        for (const QByteArray& line : linesOf(file))
            if (const auto r = parseS1(line); r && (r->address >= 0x4000) == places)
                records.emplace_back(prefix, line.trimmed());
    };
    take(1, QStringLiteral(HC08_CHECKED_S19), false);
    take(2, QStringLiteral(HC08_BOOT_S19), false);
    take(3, classicS19, true);
    take(4, QStringLiteral(HC08_CHECKED_S19), true);
    ASSERT_EQ(lines.size(), classic.size() + qsizetype(records.size()) + 1);
    for (qsizetype i = 0; i < classic.size(); ++i) {
        EXPECT_EQ(lines[i], classic[i]) << i;
        EXPECT_LT(parseS1(classic[i])->address, 0x4000) << i;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto s2 = parseRecord(lines[classic.size() + qsizetype(i)], '2');
        const auto original = parseS1(records[i].second);
        ASSERT_TRUE(s2 && original) << i;
        EXPECT_TRUE(s2->checksumOk) << i;
        EXPECT_EQ(s2->address, (records[i].first << 16) + original->address);
        EXPECT_EQ(s2->data, original->data);
    }
}

}  // namespace
