// The in-process port and the wire: opening, errors, line kinds, line time.

#include "QtPrinters.h"
#include "SimPrinters.h"
#include "TinyHost.h"

#include "link/SerialPort.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

namespace PortErrorNo = serial::PortErrorNo;

TEST(InProcessPort, OpensOnlyTheExpectedDeviceWhenOneIsSet)
{
    sim::InProcessTarget t;
    t.setDeviceName(QStringLiteral("/dev/ttyS0"));
    auto e = t.port().open(QStringLiteral("/dev/ttyS1"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, PortErrorNo::OpenFailed);
    EXPECT_EQ(e->description, QStringLiteral("No such device"));
    EXPECT_FALSE(t.port().isOpen());
    EXPECT_FALSE(t.port().open(QStringLiteral("/dev/ttyS0")));
    EXPECT_TRUE(t.port().isOpen());
}

TEST(InProcessPort, AClosedPortRefusesReadsAndWrites)
{
    sim::InProcessTarget t;
    EXPECT_EQ(t.port().write(0x4A)->number, PortErrorNo::NotOpen);
    EXPECT_EQ(t.port().read().error->number, PortErrorNo::NotOpen);
    EXPECT_FALSE(t.port().hasByte());
    EXPECT_TRUE(t.hostBytes().empty());
}

TEST(InProcessPort, AValueThatIsNoByteIsRefusedAsNoPortError)
{
    sim::InProcessTarget t;
    ASSERT_FALSE(t.port().open(QStringLiteral("x")));
    for (int v : {-1, 256}) {
        auto e = t.port().write(v);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->number, PortErrorNo::NotByte);
    }
    EXPECT_TRUE(t.hostBytes().empty());
}

TEST(InProcessPort, BytesBecomeReadableOnlyWhenTheirStopBitHasEnded)
{
    sim::InProcessTarget t;
    ASSERT_FALSE(t.port().open(QStringLiteral("x")));
    t.port().write(0xFF);
    EXPECT_FALSE(t.port().hasByte());
    t.clock().yield(true);
    EXPECT_EQ(t.clock().now(), sim::CyclesPerByte);
    EXPECT_TRUE(t.port().hasByte());
    EXPECT_EQ(t.port().read().byte, std::optional<std::uint8_t>(0xFF));
    EXPECT_FALSE(t.port().hasByte());
}

TEST(InProcessPort, BytesWrittenTogetherGoOutOneAfterAnother)
{
    sim::InProcessTarget t;
    t.setLine(sim::LineKind::EchoOnly);
    TinyHost host(t);
    ASSERT_TRUE(host.open());
    t.port().write(0x01);
    t.port().write(0x02);
    EXPECT_EQ(host.listenFor(10 * Ms), (std::vector<Got>{{sim::CyclesPerByte, 0x01}, {2 * sim::CyclesPerByte, 0x02}}));
}

TEST(InProcessPort, ADeadLineStaysSilentForTheWholeTimeOut)
{
    sim::InProcessTarget t;
    t.setLine(sim::LineKind::Dead);
    TinyHost host(t);
    ASSERT_TRUE(host.open());
    t.port().write(0xFF);
    EXPECT_TRUE(host.listenFor(4 * sim::CyclesPerSecond).empty());
    // A wait on the virtual clock jumps from tick to tick.
    EXPECT_LE(t.clock().yields(), 4 * 100 + 2);
}

// A host that sends each byte on its monitor echo at once takes exactly
// the line time that the model reports.
TEST(LineTime, IsTheWallTimeOfAHostWithoutLatency)
{
    sim::InProcessTarget t;
    TinyHost host(t);
    ASSERT_TRUE(host.open());
    host.listen();  // some idle time before the first byte does not count
    const sim::Cycles begin = host.now();
    ASSERT_TRUE(host.sendBackToBack(Bytes(8, 0xFF)));
    ASSERT_TRUE(host.sendBackToBack({0x4A, 0x00, 0x40}));
    auto data = host.listen();
    // The break came between the echoes of $4A and was passed over.
    ASSERT_EQ(bytesOf(data), Bytes{0x40});
    EXPECT_EQ(t.lineTime(), data.back().at - begin);
    EXPECT_EQ(t.lineStats().hostBytes, 11);
    EXPECT_EQ(t.lineStats().targetBytes, 13);
    EXPECT_EQ(t.lineStats().busy(), 24 * sim::CyclesPerByte);
}

TEST(Trace, RecordsTheBytesOnTheWireInBothDirections)
{
    sim::InProcessTarget t;
    TinyHost host(t);
    ASSERT_TRUE(host.open());
    host.exchange({0xFF, 0xFF});
    EXPECT_EQ(t.hostBytes(), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(t.targetBytes(), (Bytes{0xFF, 0xFF}));
    ASSERT_EQ(t.trace().size(), 4u);
    EXPECT_EQ(t.trace()[1].from, sim::WireRecord::From::Target);
    EXPECT_EQ(t.trace()[1].start, t.trace()[0].start + sim::CyclesPerByte + 2 * sim::CyclesPerBit);
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// A USB serial adapter's latency timer: every byte from the wire reaches the
// host at a tick of its free-running timer, so a host that waits for each
// echo waits a tick a byte.
TEST(AdapterLatency, BytesReachTheHostOnlyAtTheTicksOfTheLatencyTimer)
{
    for (int ms : {1, 16}) {
        SCOPED_TRACE(ms);
        sim::InProcessTarget t;
        const Cycles tick = ms * Ms;
        t.setLatency(tick);
        TinyHost host(t);
        ASSERT_TRUE(host.open());
        const Cycles from = host.now();
        const auto got = host.exchangeTimed(Bytes(8, 0xFF), 40 * Ms);
        ASSERT_EQ(bytesOf(got), twice(Bytes(8, 0xFF)) + Bytes{0x00});
        for (const Got& g : got)
            EXPECT_EQ(g.at % tick, 0) << g.at;
        EXPECT_GE(got.back().at - from, 8 * tick);
    }
}

// An FTDI adapter sends a packet as soon as it holds 62 bytes, and every
// packet starts its timer again: of 70 line echoes written at once (at
// 9600, inside one tick of a 100 ms timer), the first 62 come with the
// 62nd, the other 8 one tick after that packet. With the timer alone
// (--packet 0) all 70 wait for the tick.
TEST(AdapterLatency, AFullPacketGoesAtOnceAndStartsTheTimerAgain)
{
    struct Case {
        int packet;
        std::size_t first;  // bytes in the first packet
    };
    for (const Case c : {Case{sim::Wire::FullPacket, 62}, Case{0, 70}}) {
        SCOPED_TRACE(c.packet);
        sim::InProcessTarget t;
        const Cycles tick = 100 * Ms;
        t.setLatency(tick, c.packet);
        t.setLine(sim::LineKind::EchoOnly);
        TinyHost host(t);
        ASSERT_TRUE(host.open());
        const Cycles from = host.now();
        for (int i = 0; i < 70; ++i)
            t.port().write(0xFF);
        const auto got = host.listenFor(300 * Ms);
        ASSERT_EQ(got.size(), 70u);
        const Cycles full = from + 62 * sim::CyclesPerByte;  // the 62nd echo ends
        const Cycles firstAt = c.packet ? full : (from + 70 * sim::CyclesPerByte + tick - 1) / tick * tick;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].at, i < c.first ? firstAt : full + tick) << i;
    }
}

}  // namespace
}  // namespace simtest
