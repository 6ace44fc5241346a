/*
 * Checks the operations that read the flash back: the handshake dump, the check after an erase,
 * and verify. A read frame is $04, an address and a zero byte, answered by 64 bytes. Verify
 * compares the flash with s.image(), which programming fills from the file, so the tests cause a
 * mismatch by changing one of the two sides. The ShortReply tests use the scripted port to end a
 * reply early.
 */
#include "LoaderFixture.h"
#include "ScriptedLoader.h"

using session::Button;
using session::Text;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Readback : public testing_support::LoaderTest {
protected:
    void SetUp() override { startLoader(); }
};

TEST_F(Readback, HandshakeDumpsFourLinesAndSaysOk)
{
    click(ops::btnHand_Click);
    EXPECT_EQ(sent(), (Bytes{0x04, 0x80, 0x00, 0x00}));
    QString ff;
    for (int i = 0; i < 16; ++i)
        ff += "FF ";
    // The 64 bytes of one reply make four lines of 16, with a space after each byte.
    EXPECT_EQ(s.dump(), (QStringList{ff, ff, ff, ff}));
    EXPECT_EQ(logged(), QStringList{"Handshake ok"});
    EXPECT_EQ(text(Text::lblHandOK), "OK");
}

TEST_F(Readback, HandshakeAtATypedAddressShowsThatMemory)
{
    const std::uint8_t bytes[] = {0x0A, 0x00, 0x12};
    t.setFlash(0x9000, bytes);
    s.setText(Text::txtHandAdr, QStringLiteral("9000"));
    click(ops::btnHand_Click);
    // Bytes are shown in hex without leading zeros: $0A is "A" and $00 is "0".
    EXPECT_TRUE(s.dump().first().startsWith("A 0 12 FF "));
}

TEST_F(Readback, HandshakeRefusesAnAddressBeyondFFFF)
{
    // Five hex digits, more than 16 bits hold; it is refused before a frame goes out.
    s.setText(Text::txtHandAdr, QStringLiteral("12345"));
    click(ops::btnHand_Click);
    EXPECT_EQ(logged(), QStringList{"Invalid address - 12345"});
    EXPECT_TRUE(sent().empty());
}

TEST_F(Readback, EraseOnAnUnlockedDeviceKeepsThePortOpen)
{
    const std::uint8_t bytes[] = {0x12, 0x34};
    t.setFlash(0x8000, bytes);
    click(ops::btnErase_Click);
    // The erase, then the read of FLBPR's row, which tells that it took.
    EXPECT_EQ(sent(), (Bytes{0x04, 0x80, 0x00, 0x80, 0x04, 0xFF, 0x7E, 0x00}));
    EXPECT_EQ(logged(), QStringList{"Handshake ok"});
    EXPECT_EQ(text(Text::btnComm), "Close Com");
    EXPECT_EQ(t.flash(0x8000), 0xFF);
}

TEST_F(Readback, EraseOnALockedDeviceClosesThePort)
{
    // The operation goes by this label, so setting its text is enough to take the locked path.
    s.setText(Text::lblSecure, QStringLiteral("LOCKED"));
    click(ops::btnErase_Click);
    EXPECT_EQ(logged(), (QStringList{"Handshake ok", "Secured device - power down before continuing"}));
    EXPECT_EQ(text(Text::btnComm), "Open Com");
    EXPECT_FALSE(t.port().isOpen());
    EXPECT_FALSE(s.enabled(Button::btnErase));
    EXPECT_FALSE(s.enabled(Button::btnDownUSer));
    EXPECT_EQ(text(Text::lblHandOK), "");
}

TEST_F(Readback, VerifyBeforeAnyProgrammingComparesWithZeros)
{
    click(ops::btnVerify_Click);
    // The image holds zeros until a file is read. Every erased byte differs from it, but verify
    // stops at the first.
    EXPECT_EQ(logged(), (QStringList{"Start Verify", "Value miscompare at - 8000 value is FF Should be 0"}));
    EXPECT_EQ(text(Text::lblVfy), "");
}

TEST_F(Readback, VerifyNamesTheRowOfAWrongByte)
{
    program(testing_support::s19(0x8000, {1, 2, 3, 4, 5, 0x34}));
    const std::uint8_t wrong[] = {0x12};
    // Changes the flash behind the loader's back, while the image keeps $34.
    t.memory().poke(0x8005, wrong[0]);
    mark();
    click(ops::btnVerify_Click);
    // The address is the start of the 64-byte row, not $8005 where the byte is.
    EXPECT_EQ(logged(), (QStringList{"Start Verify", "Value miscompare at - 8000 value is 12 Should be 34"}));
}

TEST_F(Readback, VerifyLeavesOutFFC0ToFFDB)
{
    // No file gives data there; an image that holds some still verifies.
    program("S9030000FC\r\n");
    for (int a = 0xFFC0; a < 0xFFDC; ++a)
        s.image().set(a - 0x8000, 0x11);
    mark();
    click(ops::btnVerify_Click);  // the flash there is still erased
    EXPECT_EQ(logged(), (QStringList{"Start Verify", "Verify OK"}));
    EXPECT_EQ(text(Text::lblVfy), "OK");
    // The last row starts at $FFC0 and holds both the 28 bytes left out and the 36 vector bytes.
    EXPECT_EQ(text(Text::lblAddr), "FFC0");
    EXPECT_EQ(s.progress(), 100);
}

TEST_F(Readback, VerifyOfAnEmptyFileReadsNothing)
{
    program("S9030000FC\r\n");
    mark();
    click(ops::btnVerify_Click);
    EXPECT_EQ(logged(), (QStringList{"Start Verify", "Verify OK"}));
    // Rows that are blank in the image are not read, so an empty file verifies without a frame.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(s.progress(), 100);
}

using ShortReply = testing_support::ScriptedLoaderTest;

TEST_F(ShortReply, HandshakeThatTimesOutKeepsTheCompleteLines)
{
    s.setText(Text::lblHandOK, QStringLiteral("before"));
    // 39 bytes are two full lines of 16 and 7 bytes that are dropped.
    replyBytes = 39;
    click(ops::btnHand_Click);
    EXPECT_EQ(s.dump().size(), 2);
    EXPECT_EQ(logged(), QStringList{"Timeout waiting for data return, reset and retry operation"});
    EXPECT_EQ(s.text(Text::lblHandOK), "before");
}

TEST_F(ShortReply, VerifyReplyThatStopsIsAMiscompareWithTheBlank)
{
    s.image().fill(0xFF);
    // One byte that is not $FF makes the first row worth reading.
    s.image().store(srec::S1Record{4, 0x8000, {0x00}});
    flash[0x8000] = 0x00;
    replyBytes = 10;
    click(ops::btnVerify_Click);
    // The ten bytes that arrive match. The eleventh is missing and counts as $20, a space, where
    // the image has $FF.
    EXPECT_EQ(logged(), (QStringList{"Start Verify", "Timeout waiting for data return, reset and retry operation",
                                     "Value miscompare at - 8000 value is 20 Should be FF"}));
}

TEST_F(ShortReply, EraseWithoutItsReplyEndsSilentlyAfterTheTimeout)
{
    replyBytes = 0;
    click(ops::btnErase_Click);
    EXPECT_EQ(logged(), QStringList{"Timeout waiting for data return, reset and retry operation"});
    // Without a reply the read of FLBPR is not sent.
    EXPECT_EQ(port.written(), (std::vector<int>{0x04, 0x80, 0x00, 0x80}));
    EXPECT_EQ(s.text(Text::btnComm), "Close Com");
}

}  // namespace
