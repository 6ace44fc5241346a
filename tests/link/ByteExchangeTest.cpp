#include "ExchangeFixture.h"
#include "SimPrinters.h"
#include "sim/InProcessTarget.h"

#include <functional>

using serial::Level;
using testing_support::ScriptedPort;

namespace {

using Arrivals = std::vector<ScriptedPort::Arrival>;

TEST_F(ExchangeTest, HealthyByteLogsBothEchoesOnlyWithAll)
{
    struct Case {
        Level level;
        QStringList expected;
    };
    // clang-format off
    const Case cases[] = {
        {Level::All, {"HW Echo -4A", "Mon Echo -4A"}},
        {Level::Normal, {}},
        {Level::None, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        log.setLevel(c.level);
        const int before = int(log.lines().size());
        EXPECT_TRUE(x.Sendit(0x4A));
        EXPECT_GT(x.TimeOutCount(), 0);
        EXPECT_EQ(messages().mid(before), c.expected);
    }
}

TEST_F(ExchangeTest, NothingConnectedIsNoEchoAfterTheBudget)
{
    port.answer = ScriptedPort::silent;
    EXPECT_FALSE(x.Sendit(0xFF));
    EXPECT_EQ(x.TimeOutCount(), 0);
    EXPECT_EQ(messages(), QStringList{"No Echo from Monitor sending FF"});
    // 4 seconds on the virtual clock, and the one last poll of the monitor echo.
    EXPECT_EQ(clock.now(), budgetEnd + sim::CyclesPerTick);
}

TEST_F(ExchangeTest, WrongByteOnTheLastPollIsBadEcho)
{
    port.answer = [this](int b) {
        // Line echo only; then a stray byte exactly when the budget runs out.
        return Arrivals{{sim::CyclesPerByte, b}, {budgetEnd - clock.now(), 0x55}};
    };
    EXPECT_FALSE(x.Sendit(0x4A));
    EXPECT_EQ(messages(), QStringList{"Bad Echo from Monitor sending 4A Got 55"});
}

TEST_F(ExchangeTest, WrongByteFollowedBySilenceIsNoEcho)
{
    port.answer = [](int b) { return Arrivals{{sim::CyclesPerByte, b}, {2 * sim::CyclesPerByte, 0x55}}; };
    EXPECT_FALSE(x.Sendit(0x4A));
    EXPECT_EQ(messages(), QStringList{"No Echo from Monitor sending 4A"});
}

TEST_F(ExchangeTest, EchoOnThePollWhereTheCounterReachesZeroStillFails)
{
    port.answer = [this](int b) { return Arrivals{{sim::CyclesPerByte, b}, {budgetEnd - clock.now(), b}}; };
    EXPECT_FALSE(x.Sendit(0x4A));
    EXPECT_EQ(messages(), QStringList{"Bad Echo from Monitor sending 4A Got 4A"});
}

TEST_F(ExchangeTest, StrayBytesBeforeAndBetweenTheEchoesAreSkipped)
{
    log.setLevel(Level::All);
    port.preload(0x11);
    port.answer = [](int b) {
        return Arrivals{{sim::CyclesPerByte, b}, {2 * sim::CyclesPerByte, 0x22}, {3 * sim::CyclesPerByte, b}};
    };
    EXPECT_TRUE(x.Sendit(0x4A));
    EXPECT_EQ(messages(), (QStringList{"HW Echo -11", "HW Echo -4A", "Mon Echo -22", "Mon Echo -4A"}));
}

// A failure after another byte came in place of an echo is counted apart:
// the line damaged the echo, the target did not fall silent.
TEST_F(ExchangeTest, OnlyAFailureAfterAnotherByteCountsAsAWrongEcho)
{
    struct Case {
        const char* name;
        std::function<Arrivals(int)> answer;
        bool sent;
        long wrong;
    };
    // clang-format off
    const Case cases[] = {
        {"silent", ScriptedPort::silent, false, 0},
        {"the line echo alone", [](int b) { return Arrivals{{sim::CyclesPerByte, b}}; }, false, 0},
        {"a wrong echo, then silence",
         [](int b) { return Arrivals{{sim::CyclesPerByte, b}, {2 * sim::CyclesPerByte, b ^ 0xFF}}; }, false, 1},
        {"a wrong line echo", [](int b) { return Arrivals{{sim::CyclesPerByte, b ^ 0x01}}; }, false, 1},
        {"a stray byte, then both echoes",
         [](int b) {
             return Arrivals{{sim::CyclesPerByte, b}, {2 * sim::CyclesPerByte, 0x22}, {3 * sim::CyclesPerByte, b}};
         },
         true, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = x.wrongEchoes();
        port.answer = c.answer;
        EXPECT_EQ(x.Sendit(0x4A), c.sent);
        EXPECT_EQ(x.wrongEchoes() - before, c.wrong);
    }
}

TEST_F(ExchangeTest, WaitingByteEqualToTheSentByteIsTakenAsItsLineEcho)
{
    port.preload(0x4A);
    port.answer = [](int b) { return Arrivals{{sim::CyclesPerByte, b}}; };
    EXPECT_TRUE(x.Sendit(0x4A));
}

TEST_F(ExchangeTest, FailedWriteIsCommErrorAndLeavesTheCounter)
{
    struct Case {
        bool open;
        int dat;
        QString expected;
    };
    // clang-format off
    const Case cases[] = {
        {false, 0x4A, "Comm Error from Monitor sending 4A - 8002-Port is not open"},
        {true, 0x100, "Comm Error from Monitor sending 100 - 380-Invalid property value"},
    };
    // clang-format on
    for (const Case& c : cases) {
        log.setLevel(Level::Normal);
        if (c.open)
            port.open(QStringLiteral("x"));
        else
            port.close();
        const int before = int(log.lines().size());
        EXPECT_FALSE(x.Sendit(c.dat));
        EXPECT_EQ(x.TimeOutCount(), serial::ByteExchange::Budget);
        EXPECT_EQ(messages().mid(before), QStringList{c.expected});
        // With None the line is dropped; the outcome stays.
        log.setLevel(Level::None);
        EXPECT_FALSE(x.Sendit(c.dat));
        EXPECT_EQ(int(log.lines().size()), before + 1);
    }
}

TEST_F(ExchangeTest, PortErrorOnAReadIsRetriedOnce)
{
    port.readErrors = {{8010, "Read failed"}};
    EXPECT_TRUE(x.Sendit(0x4A));
    EXPECT_EQ(messages(), QStringList{"Comm Error from Monitor sending 4A - 8010-Read failed"});
}

TEST_F(ExchangeTest, RepeatedPortErrorEndsTheExchange)
{
    port.readErrors = {{8012, "Gone"}, {8012, "Gone"}, {8012, "Gone"}, {8012, "Gone"}};
    EXPECT_FALSE(x.Sendit(0x4A));
    EXPECT_EQ(x.TimeOutCount(), 0);
    const QString first = "Comm Error from Monitor sending 4A - 8012-Gone";
    const QString retry = "Comm Error from Monitor sending (RETRY)4A - 8012-Gone";
    // The monitor-echo loop polls once more and meets the same failure.
    EXPECT_EQ(messages(), (QStringList{first, retry, first, retry, "No Echo from Monitor sending 4A"}));
}

TEST_F(ExchangeTest, ReadFailureNumberedUpTo8000CountsAsNothingArrived)
{
    port.readErrors = {{8000, "Not a port error"}};
    EXPECT_TRUE(x.Sendit(0x4A));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ExchangeTest, GetitReturnsTheByteAndLogsItInDecimalWithAll)
{
    log.setLevel(Level::All);
    ASSERT_TRUE(x.Sendit(0x4A));
    port.deliverAt(clock.now() + sim::CyclesPerByte, 0xFF);
    EXPECT_EQ(x.Getit(), 255);
    EXPECT_EQ(messages().last(), "Dat in->255");
}

TEST_F(ExchangeTest, GetitTimeoutGivesABlankAndOnlyTheCounterTellsItFromASpace)
{
    ASSERT_TRUE(x.Sendit(0x4A));
    port.deliverAt(clock.now() + sim::CyclesPerByte, 0x20);
    EXPECT_EQ(x.Getit(), 0x20);
    EXPECT_GT(x.TimeOutCount(), 0);

    EXPECT_EQ(x.Getit(), serial::ByteExchange::TimeoutByte);
    EXPECT_EQ(x.TimeOutCount(), 0);
    EXPECT_EQ(messages(), QStringList{"Timeout waiting for data return, reset and retry operation"});
}

TEST_F(ExchangeTest, GetitWithTheCounterAtZeroPollsOnceAndDropsAWaitingByte)
{
    port.preload(0x33);
    EXPECT_EQ(x.Getit(), 0x20);
    EXPECT_EQ(port.reads(), 1);
    EXPECT_FALSE(port.hasByte());
    EXPECT_EQ(messages(), QStringList{"Timeout waiting for data return, reset and retry operation"});
}

TEST_F(ExchangeTest, TheWaitBlocksOnlyWhenNothingIsWaiting)
{
    port.preload(0x4A);
    port.answer = [](int b) { return Arrivals{{sim::CyclesPerByte, b}}; };
    ASSERT_TRUE(x.Sendit(0x4A));
    // First poll found the waiting byte without blocking; the second waited.
    EXPECT_EQ(clock.yields(), 2);
    EXPECT_EQ(clock.blockingYields(), 1);
}

}  // namespace

namespace {

// The monitor's one bit time after each of its bytes, on the in-process
// target: the host's start bit lands exactly on it, and only bytes to the
// monitor wait for it.
TEST(MonitorGap, AByteToTheMonitorStartsExactlyOneBitAfterTheMonitorsLastByte)
{
    sim::InProcessTarget t;
    serial::StatusLog log;
    serial::ByteExchange x{t.port(), t.clock(), log};
    ASSERT_FALSE(t.port().open(QStringLiteral("vtarget")));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(x.sendToMonitor(0xFF));
    ASSERT_EQ(x.waitByte(5), 0x00);  // the break
    ASSERT_TRUE(x.sendAllToMonitor({0x4A, 0x00, 0x40}));
    ASSERT_EQ(x.Getit(), 0x40);
    ASSERT_TRUE(x.sendToMonitor(0x0C));  // READSP after READ's data
    EXPECT_TRUE(t.violations().empty()) << t.violations().front().text;

    // Each host byte after the first: one bit after the end of the byte the
    // target sent last before it.
    sim::Cycles lastTargetEnd = -1;
    int hostBytes = 0;
    for (const sim::WireRecord& r : t.trace()) {
        if (r.from == sim::WireRecord::From::Target) {
            lastTargetEnd = r.start + r.length;
            continue;
        }
        if (hostBytes++ > 0) {
            SCOPED_TRACE(hostBytes);
            EXPECT_EQ(r.start, lastTargetEnd + sim::CyclesPerBit);
        }
    }
    EXPECT_EQ(hostBytes, 12);
}

TEST(MonitorGap, OtherBytesGoOutOnTheEchoAtOnce)
{
    sim::InProcessTarget t;
    serial::StatusLog log;
    serial::ByteExchange x{t.port(), t.clock(), log};
    ASSERT_FALSE(t.port().open(QStringLiteral("vtarget")));
    ASSERT_TRUE(x.Sendit(0xFF));
    const sim::Cycles echoed = t.clock().now();
    ASSERT_TRUE(x.Sendit(0xFF));
    EXPECT_EQ(t.trace().back().from, sim::WireRecord::From::Target);
    EXPECT_EQ(t.trace()[2].start, echoed);  // the host's second byte
}

// A frame's line echoes that come in one piece (an adapter's USB packet, a
// UART's FIFO) are taken in one wake-up, not one pass of the event loop a
// byte; each is still checked.
TEST_F(ExchangeTest, AFramesEchoesThatComeTogetherAreTakenInOneWakeUp)
{
    const sim::Cycles packet = 2 * sim::CyclesPerTick;
    port.answer = [packet](int byte) { return Arrivals{{packet, byte}}; };
    std::vector<std::uint8_t> frame(70);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i * 37);
    const long before = clock.yields();
    EXPECT_TRUE(x.sendStreamed(frame));
    EXPECT_LE(clock.yields() - before, 4);  // the waits for the packet only
    EXPECT_LT(clock.now(), 2 * packet);

    // A wrong echo within the batch is still found.
    port.answer = [packet](int byte) { return Arrivals{{packet, byte == 0x25 ? 0x26 : byte}}; };
    EXPECT_FALSE(x.sendStreamed(frame));
    EXPECT_EQ(messages().last(), "Bad Echo from Monitor sending 25 Got 26");
}

}  // namespace

namespace {

// The monitor's one-bit wait is one bit at the monitor's rate of the
// target's clock: 104 us at 9600 baud, 256 us at 3906.25 (2 MHz / 512),
// 64 us at 15625 (8 MHz / 512).
TEST_F(ExchangeTest, TheMonitorsGapIsOneBitAtTheMonitorsRate)
{
    struct Case {
        double baud;
        sim::Cycles cycles;  // on the virtual clock, rounded up
    };
    const Case cases[] = {{9600, 256}, {3906.25, 630}, {15625, 158}, {14400, 171}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        x.setMonitorBaud(c.baud);
        port.preload(0x00);
        ASSERT_EQ(x.waitByte(1), 0x00);  // the monitor's last byte, taken now
        const sim::Cycles takenAt = clock.now();
        x.monitorGap();
        EXPECT_EQ(clock.now() - takenAt, c.cycles);
    }
}

// A port that has gone: the streamed writes and the waits of a fast
// loader stop at once, and the log says so once until a byte comes again.
TEST(FailedPort, StreamedWritesAndWaitsStopAtOnceAndAreLoggedOnce)
{
    sim::InProcessTarget t;
    serial::StatusLog log;
    serial::ByteExchange x{t.port(), t.clock(), log};
    ASSERT_FALSE(t.port().open(QStringLiteral("vtarget")));
    t.port().setFailAfter(0);
    const sim::Cycles from = t.clock().now();
    const std::uint8_t bytes[] = {0x12, 0x34};
    EXPECT_FALSE(x.sendStreamed(bytes));
    EXPECT_FALSE(x.waitByte(100));
    EXPECT_FALSE(x.sendStreamed(bytes));
    EXPECT_EQ(x.portErrors(), 3);
    EXPECT_EQ(testing_support::messages(log),
              QStringList{"Comm Error from Monitor sending 12 - 8012-The device was removed"});
    EXPECT_LE(t.clock().now() - from, sim::CyclesPerTick);  // one poll, not the wait of 100 ticks

    // Opened again, a new failure is logged again.
    t.port().reconnect();
    ASSERT_FALSE(t.port().open(QStringLiteral("vtarget")));
    x.portOpened();
    t.port().setFailAfter(t.wire().hostBytes());
    EXPECT_FALSE(x.waitByte(100));
    EXPECT_EQ(testing_support::messages(log).size(), 2);
    EXPECT_EQ(testing_support::messages(log).last(), "Comm Error from Monitor reading - 8012-The device was removed");
}

}  // namespace
