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

}  // namespace
