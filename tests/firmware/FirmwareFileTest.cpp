// The committed flash loader as a file: its two RAM images, what the host
// downloads of each and where it lands in the target's RAM.
#include "FirmwareFiles.h"
#include "link/Crc16.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace firmware_test;

namespace {

QList<QByteArray> linesOf(const QString& path) { return readAll(path).trimmed().split('\n'); }

// RAM address -> byte of the records of `type` ('1', or '2' at $01xxxx).
std::map<int, std::uint8_t> image(const QList<QByteArray>& lines, char type)
{
    std::map<int, std::uint8_t> ram;
    for (const QByteArray& line : lines) {
        const auto r = parseRecord(line, type);
        if (!r)
            continue;
        EXPECT_TRUE(r->checksumOk) << line.toStdString();
        for (std::size_t i = 0; i < r->data.size(); ++i) {
            const int a = r->address + int(i) - (type == '2' ? 0x010000 : 0);
            EXPECT_TRUE(ram.emplace(a, r->data[i]).second) << std::hex << a << " is loaded twice";
        }
    }
    return ram;
}

// The classic loader's S1 lines, then the checked loader's S2 lines, then S9.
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

// Each image lands in RAM clear of the monitor's stack, with its entry at
// $00A8; only the checked one carries the signature at $0238.
TEST(LoaderFile, BothImagesLandInRamClearOfTheMonitorsStackWithTheirEntryAt00A8)
{
    const auto lines = linesOf(committedLoader());
    for (const char type : {'1', '2'}) {
        const auto ram = image(lines, type);
        ASSERT_FALSE(ram.empty()) << type;
        for (const auto& [a, value] : ram) {
            EXPECT_TRUE(a >= 0x0040 && a <= 0x023F) << std::hex << a << " is not RAM";
            EXPECT_FALSE(a >= 0x00F0 && a <= 0x00FF) << std::hex << a << " is the monitor's stack";
        }
        EXPECT_TRUE(ram.count(0x00A8)) << type;
    }
    const auto checked = image(lines, '2');
    std::vector<std::uint8_t> signature;
    for (int a = 0x0238; a < 0x0240; ++a)
        signature.push_back(checked.count(a) ? checked.at(a) : 0);
    EXPECT_EQ(std::string(signature.begin(), signature.begin() + 4), "SLDR");
    EXPECT_EQ(signature[4], 0x01);
    EXPECT_EQ(signature[5], 0x07);
    EXPECT_EQ(signature[6] << 8 | signature[7], serial::crc16(std::span(signature).first(6)));
    EXPECT_NE(image(lines, '1').count(0x0238) ? image(lines, '1').at(0x0238) : 0, 'S');
}

TEST(LoaderFile, TheBuildPutsTheCommittedFileBesideThePrograms)
{
    const QByteArray committed = readAll(committedLoader());
    ASSERT_FALSE(committed.isEmpty());
    EXPECT_EQ(readAll(loaderBesidePrograms()), committed);
}

// The assembled file is the classic loader's lines as they are, then each
// record of the checked loader as an S2 record at $01xxxx.
TEST(LoaderFile, TheAssembledFileJoinsBothLoadersRecordForRecord)
{
    if (QStringLiteral(HC08_CLASSIC_SX).isEmpty())
        GTEST_SKIP() << "sdas6808/sdld6808 were not found at configure time";
    const auto lines = linesOf(QStringLiteral(HC08_FIRMWARE_BUILT_SX));
    const auto classic = linesOf(QStringLiteral(HC08_CLASSIC_SX));
    std::vector<QByteArray> checked;
    for (const QByteArray& line : linesOf(QStringLiteral(HC08_CHECKED_S19)))
        if (line.startsWith("S1"))
            checked.push_back(line.trimmed());
    ASSERT_EQ(lines.size(), classic.size() + qsizetype(checked.size()) + 1);
    for (qsizetype i = 0; i < classic.size(); ++i)
        EXPECT_EQ(lines[i], classic[i]) << i;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const auto s2 = parseRecord(lines[classic.size() + qsizetype(i)], '2');
        const auto original = parseS1(checked[i]);
        ASSERT_TRUE(s2 && original) << i;
        EXPECT_TRUE(s2->checksumOk) << i;
        EXPECT_EQ(s2->address, 0x010000 + original->address);
        EXPECT_EQ(s2->data, original->data);
    }
}

}  // namespace
