/*
 * Takes a 32 KB image through handshake, erase, programming and verify on the in-process target,
 * then compares the flash with the image byte by byte. The second test makes the target
 * acknowledge rows without storing them, so that verify has to find the difference by reading the
 * flash.
 */
#include "LoaderFixture.h"

#include <random>

using session::Text;
using testing_support::s19;
using Bytes = std::vector<std::uint8_t>;

namespace {

class FullRun : public testing_support::LoaderTest {
protected:
    // A 32 KB image of seeded random bytes, a few rows left blank and
    // nothing where the GP32 has no flash.
    Bytes image() const
    {
        std::mt19937 random(2024);
        Bytes bytes(0x8000);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        // $9000 to $90FF, four rows of 64 bytes, so the run meets blank rows in the middle of
        // data.
        std::fill(bytes.begin() + 0x1000, bytes.begin() + 0x1100, 0xFF);
        testing_support::blankWhereNoFlash(bytes);
        return bytes;
    }
};

TEST_F(FullRun, ProgramsAndVerifiesA32KImage)
{
    const Bytes bytes = image();
    startLoader();
    click(ops::btnHand_Click);
    ASSERT_EQ(text(Text::lblHandOK), "OK");
    click(ops::btnErase_Click);
    program(s19(0x8000, bytes));
    ASSERT_TRUE(programmed()) << logged().join('\n').toStdString();
    click(ops::btnVerify_Click);
    EXPECT_EQ(text(Text::lblVfy), "OK");
    EXPECT_EQ(logged().last(), "Verify OK");

    for (int a = 0x8000; a <= 0xFFFF; ++a) {
        // image() already holds $FF here; the range is named because neither the 64-byte rows nor
        // the vector block write it.
        const bool neverProgrammed = a >= 0xFFC0 && a <= 0xFFDB;
        ASSERT_EQ(t.flash(std::uint16_t(a)), neverProgrammed ? 0xFF : bytes[std::size_t(a - 0x8000)]) << std::hex << a;
    }
    EXPECT_TRUE(t.violations().empty());
}

TEST_F(FullRun, VerifyFindsRowsThatWereAcknowledgedButNotProgrammed)
{
    ASSERT_TRUE(t.setFaults("no-program"));
    startLoader();
    click(ops::btnErase_Click);
    program(s19(0x8000, image()));
    ASSERT_TRUE(programmed());
    mark();
    click(ops::btnVerify_Click);
    // mark() came after the programming, so these are verify's own two lines.
    ASSERT_EQ(logged().size(), 2);
    EXPECT_TRUE(logged().last().startsWith("Value miscompare at - 8000 value is FF Should be "));
    EXPECT_EQ(text(Text::lblVfy), "");
}

}  // namespace
