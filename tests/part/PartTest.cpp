// What the code built on the part description takes for granted of every
// row of the table: a new row that breaks one of these would mislead the
// flash image, the loaders or the virtual target without a word.
#include "part/Part.h"
#include "PartPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EveryPart : public testing::TestWithParam<part::Part> { };

INSTANTIATE_TEST_SUITE_P(Table, EveryPart, testing::ValuesIn(part::Parts),
                         [](const auto& test) { return std::string(test.param.name); });

// The image is whole rows; the vectors end it, in one row of their own
// after the part that no programming writes, which starts on a row.
TEST_P(EveryPart, TheImageIsWholeRowsEndedByTheVectorsInOneRow)
{
    const part::Part& p = GetParam();
    EXPECT_EQ(p.imageWindow.size() % p.rowSize, 0);
    EXPECT_EQ(p.pageSize % p.rowSize, 0);
    EXPECT_EQ(p.imageWindow.first, p.userFlash.first);
    EXPECT_EQ(p.vectors.last, p.imageWindow.last);
    EXPECT_EQ(p.unprogrammed.last + 1, p.vectors.first);
    EXPECT_EQ((p.unprogrammed.first - p.imageWindow.first) % p.rowSize, 0);
    EXPECT_EQ((p.vectors.first - p.imageWindow.first) / p.rowSize, (p.vectors.last - p.imageWindow.first) / p.rowSize);
}

// Registers, ROM and FLBPR sit between the user flash and the unprogrammed
// part, in that order; the security bytes are vectors.
TEST_P(EveryPart, TheWindowsAboveTheUserFlashAreInOrderAndTheSecurityBytesAreVectors)
{
    const part::Part& p = GetParam();
    EXPECT_EQ(p.userFlash.last + 1, p.registers.first);
    EXPECT_LT(p.registers.last, p.rom.first);
    EXPECT_LT(p.rom.last, p.flbpr);
    EXPECT_LT(p.flbpr, p.unprogrammed.first);
    EXPECT_TRUE(p.registers.holds(p.flcr));
    EXPECT_EQ(p.security.size(), 8);
    EXPECT_TRUE(p.vectors.holds(p.security.first) && p.vectors.holds(p.security.last));
}

// The RAM follows the I/O registers, the monitor's stack lies in it and
// its stack pointer in that, its security status below the stack; the loaders' registers are I/O registers.
TEST_P(EveryPart, TheMonitorsStackIsInTheRamAboveTheIoRegisters)
{
    const part::Part& p = GetParam();
    EXPECT_EQ(p.io.last + 1, p.ram.first);
    EXPECT_TRUE(p.ram.holds(p.monitorStack.first) && p.ram.holds(p.monitorStack.last));
    EXPECT_TRUE(p.monitorStack.holds(p.resetStackPointer));
    EXPECT_TRUE(p.ram.holds(p.securityStatus) && !p.monitorStack.holds(p.securityStatus));
    for (const std::uint16_t r : {p.pta, p.ddra, p.config1})
        EXPECT_TRUE(p.io.holds(r)) << r;
}

// The virtual clock counts whole bus cycles a bit and a 10 ms tick; the
// flash windows are windows.
TEST_P(EveryPart, TheLineAndTheFlashTimesFitTheBus)
{
    const part::Part& p = GetParam();
    EXPECT_EQ(p.busHz % p.monitorBaud, 0);
    EXPECT_EQ(p.busHz % 100, 0);
    EXPECT_LE(p.flash.tPROG, p.flash.tPROGMax);
    EXPECT_LE(p.flash.tPROGMax, p.flash.tHVMax);
    EXPECT_LE(p.flash.tERASE, p.flash.tMERASE);
}

}  // namespace

namespace {

// Each part is found by its names as users write them; nothing else is.
TEST_P(EveryPart, IsFoundByItsFullAndShortNamesInAnyCase)
{
    const part::Part& p = GetParam();
    const std::string full(p.name);
    std::string lower = full;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string bare = full.substr(full.find("68"));  // 68HC908GP32
    const std::string shortLower = lower.substr(lower.size() - p.shortName.size());
    for (const std::string& name : {full, lower, bare, bare.substr(2), std::string(p.shortName), shortLower}) {
        const part::Part* found = part::findPart(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->name, p.name) << name;  // the table's row: GetParam() is a copy
    }
}

TEST(PartNames, OtherNamesFindNoPart)
{
    for (const char* name : {"", "GP", "GP3", "GP320", "MC68HC908", "XMC68HC908GP32", "MC68HC908GP32 ", "C68HC908GP32"})
        EXPECT_EQ(part::findPart(name), nullptr) << name;
    EXPECT_EQ(&part::DefaultPart, part::findPart("MC68HC908GP32"));
}

}  // namespace
