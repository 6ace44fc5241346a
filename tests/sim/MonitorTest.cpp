// The ROM monitor of the virtual target, byte by byte on the wire.

#include "TinyHost.h"

#include "sim/model/MonitorModel.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

using sim::CyclesPerBit;
using sim::CyclesPerByte;

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.open()); }

    sim::InProcessTarget t;
    TinyHost host{t};
};

TEST_F(MonitorTest, SecurityBytesAreEchoedTwiceAndFollowedByABreak)
{
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
}

TEST_F(MonitorTest, MatchingSecuritySetsBit6OfRam40AndUnlocksFlash)
{
    t.setFlash(0x8000, Bytes{0x12});
    host.unlock();
    EXPECT_EQ(host.read(0x0040), Bytes{0x40});
    EXPECT_EQ(host.read(0x8000), Bytes{0x12});
}

TEST_F(MonitorTest, WrongSecurityBytesLeaveFlashUnreadableButRamWorks)
{
    t.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8});
    t.setFlash(0x8000, Bytes{0x12});
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});  // a break all the same
    EXPECT_EQ(host.read(0x0040), Bytes{0x00});
    EXPECT_EQ(host.read(0x8000), Bytes{sim::LockedFlashRead});
    host.write(0x0080, 0x5A);
    EXPECT_EQ(host.read(0x0080), Bytes{0x5A});
}

TEST_F(MonitorTest, TheDeviceSecurityBytesUnlockIt)
{
    t.setSecurityBytes({1, 2, 3, 4, 5, 6, 7, 8});
    t.setFlash(0x8000, Bytes{0x12});
    host.exchange({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(host.read(0x0040), Bytes{0x40});
    EXPECT_EQ(host.read(0x8000), Bytes{0x12});
}

TEST_F(MonitorTest, ReadEchoesEachByteTwiceThenSendsTheData)
{
    host.unlock();
    EXPECT_EQ(host.exchange({0x4A, 0x00, 0x40}), twice({0x4A, 0x00, 0x40}) + Bytes{0x40});
    // $1234 is neither RAM nor flash: the model reads it as 0.
    EXPECT_EQ(host.exchange({0x4A, 0x12, 0x34}), twice({0x4A, 0x12, 0x34}) + Bytes{0x00});
}

// Line echo at the end of the host's stop bit, the monitor's echo two bit
// times later, the data two bit times after that echo.
TEST_F(MonitorTest, EchoesAndDataFollowTheMonitorTiming)
{
    host.unlock();
    host.exchange({0x4A, 0x00});
    const Cycles start = host.now();
    auto got = host.exchangeTimed({0x40});
    const Cycles lineEcho = start + CyclesPerByte;
    const Cycles monitorEcho = lineEcho + 2 * CyclesPerBit + CyclesPerByte;
    const Cycles data = monitorEcho + 2 * CyclesPerBit + CyclesPerByte;
    EXPECT_EQ(got, (std::vector<Got>{{lineEcho, 0x40}, {monitorEcho, 0x40}, {data, 0x40}}));
}

TEST_F(MonitorTest, WriteAndIndexedWritesFillConsecutiveAddresses)
{
    host.unlock();
    EXPECT_EQ(host.exchange({0x49, 0x00, 0xA8, 0x11}), twice({0x49, 0x00, 0xA8, 0x11}));
    EXPECT_EQ(host.exchange({0x19, 0x22}), twice({0x19, 0x22}));
    host.exchange({0x19, 0x33});
    EXPECT_EQ(t.peek(0x00A8), 0x11);
    EXPECT_EQ(t.peek(0x00A9), 0x22);
    EXPECT_EQ(t.peek(0x00AA), 0x33);
}

TEST_F(MonitorTest, WriteCannotChangeFlash)
{
    host.unlock();
    host.write(0x8000, 0x00);
    EXPECT_EQ(t.flash(0x8000), 0xFF);
}

TEST_F(MonitorTest, IndexedReadGivesTheNextTwoBytesAndMovesOn)
{
    t.setFlash(0x9000, Bytes{0x10, 0x11, 0x12, 0x13, 0x14});
    host.unlock();
    host.read(0x9000);
    EXPECT_EQ(host.exchange({0x1A}), twice({0x1A}) + Bytes({0x11, 0x12}));
    EXPECT_EQ(host.exchange({0x1A}), twice({0x1A}) + Bytes({0x13, 0x14}));
}

TEST_F(MonitorTest, ReadSpAnswersTheFrameOfReset)
{
    host.unlock();
    EXPECT_EQ(host.exchange({0x0C}), twice({0x0C}) + Bytes({0x00, 0xFA}));
    const auto& f = sim::MonitorModel::ResetFrame;
    const Bytes frame{f.h, f.ccr, f.a, f.x, std::uint8_t(f.pc >> 8), std::uint8_t(f.pc)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(host.read(std::uint16_t(0x00FA + i)), Bytes{frame[i]}) << "offset " << i;
}

TEST_F(MonitorTest, AMovedStackMovesTheFrame)
{
    t.target().setStackPointer(0x0104);
    t.port().close();
    ASSERT_TRUE(host.open());
    host.unlock();
    EXPECT_EQ(host.exchange({0x0C}), twice({0x0C}) + Bytes({0x01, 0x05}));
}

TEST_F(MonitorTest, AfterRunElsewhereOnlyTheLineEchoAnswers)
{
    host.unlock();
    host.runAt(0x0100);
    EXPECT_EQ(host.exchange({0x4A, 0x00, 0x40}), Bytes({0x4A, 0x00, 0x40}));
}

TEST_F(MonitorTest, RunAtTheLoaderEntryHandsTheLineToTheLoader)
{
    host.unlock();
    host.write(0x00FE, 0x00);
    host.write(0x00FF, 0xA8);
    EXPECT_EQ(host.exchange({0x28}), twice({0x28}));
    EXPECT_TRUE(t.target().programRunning());
    EXPECT_EQ(host.exchange({0x04, 0x80, 0x00, 0x00}).size(), 8u + 64u);
}

TEST_F(MonitorTest, AnUnknownCommandIsEchoedAndIgnored)
{
    host.unlock();
    EXPECT_EQ(host.exchange({0x77}), twice({0x77}));
    EXPECT_EQ(host.read(0x0040), Bytes{0x40});
}

TEST_F(MonitorTest, ReopeningThePortPowersTheTargetOnAgain)
{
    host.unlock();
    host.write(0x0080, 0x5A);
    t.port().close();
    ASSERT_TRUE(host.open());
    // The first bytes are security bytes again, and RAM was lost.
    EXPECT_EQ(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
    EXPECT_EQ(host.read(0x0080), Bytes{0x00});
}

}  // namespace
}  // namespace simtest
