// The warning about an adapter that holds received bytes, and the notes of
// what an opening did for low latency, on the scripted port.
#include "ExchangeFixture.h"

#include <cmath>

using serial::Level;
using testing_support::ScriptedPort;

namespace {

using Arrivals = std::vector<ScriptedPort::Arrival>;

constexpr sim::Cycles ms(double m) { return sim::Cycles(m * double(sim::CyclesPerSecond) / 1000.0 + 0.5); }

const QString Late16 = "the adapter delivers bytes late (16 ms): set its latency timer to 1 ms";

class EchoLatency : public ExchangeTest {
protected:
    // Both echoes come back `lineEcho` after each byte.
    void echoAfter(sim::Cycles lineEcho)
    {
        port.answer = [lineEcho](int b) { return Arrivals{{lineEcho, b}, {lineEcho + sim::CyclesPerByte, b}}; };
    }
    void sendFF(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(x.Sendit(0xFF));
    }
    QStringList warnings() const { return messages().filter("the adapter delivers bytes late"); }
};

TEST_F(EchoLatency, SlowFirstEchoesWarnOnceWithTheLatencyInWholeMilliseconds)
{
    struct Case {
        double echoMs;
        QStringList expected;
    };
    // clang-format off
    const Case cases[] = {
        {16.0, {Late16}},
        {15.6, {Late16}},
        {6.4, {"the adapter delivers bytes late (6 ms): set its latency timer to 1 ms"}},
        {4.9, {}},                                     // below the limit
        {1000.0 * double(sim::CyclesPerByte) / double(sim::CyclesPerSecond), {}},  // a plain cable
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.echoMs);
        const int before = int(log.lines().size());
        echoAfter(ms(c.echoMs));
        port.open("x");
        x.portOpened();
        sendFF(3 * serial::EchoLatencyWatch::Samples);
        EXPECT_EQ(messages().mid(before), c.expected);
    }
}

TEST_F(EchoLatency, WarningComesAfterTheFirstFewBytesAndAgainOnlyAfterANewOpening)
{
    echoAfter(ms(16));
    x.portOpened();
    sendFF(serial::EchoLatencyWatch::Samples - 1);
    EXPECT_TRUE(warnings().isEmpty());
    sendFF(1);
    EXPECT_EQ(warnings(), QStringList{Late16});
    sendFF(20);
    EXPECT_EQ(warnings().size(), 1);

    port.close();
    port.open("x");
    x.portOpened();
    sendFF(serial::EchoLatencyWatch::Samples);
    EXPECT_EQ(warnings().size(), 2);
}

TEST_F(EchoLatency, OneLateEchoAmongFastOnesIsNoWarningNorIsOneFastAmongLate)
{
    struct Case {
        sim::Cycles odd, usual;
        bool warns;
    };
    const Case cases[] = {{ms(16), ms(1), false}, {ms(1), ms(16), true}};
    for (const Case& c : cases) {
        const int before = int(warnings().size());
        port.answer = [&, n = 0](int b) mutable {
            const sim::Cycles d = n++ == 0 ? c.odd : c.usual;
            return Arrivals{{d, b}, {d + sim::CyclesPerByte, b}};
        };
        x.portOpened();
        sendFF(serial::EchoLatencyWatch::Samples);
        EXPECT_EQ(int(warnings().size()) - before, c.warns ? 1 : 0);
    }
}

TEST_F(EchoLatency, NoWarningWhenTheLatencyTimerIsAt1MsOrNoOpeningWasReported)
{
    echoAfter(ms(16));
    sendFF(serial::EchoLatencyWatch::Samples);  // portOpened() not called
    port.tuningAfterOpen.latencyTimerSet = true;
    x.portOpened();
    sendFF(serial::EchoLatencyWatch::Samples);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(EchoLatency, TimedOutEchoIsNoSample)
{
    port.answer = ScriptedPort::silent;
    x.portOpened();
    for (int i = 0; i < serial::EchoLatencyWatch::Samples; ++i)
        EXPECT_FALSE(x.Sendit(0xFF));
    echoAfter(ms(16));
    sendFF(serial::EchoLatencyWatch::Samples);
    EXPECT_EQ(warnings(), QStringList{Late16});
}

// Once the first echoes found the adapter holding bytes, a wait for a byte
// lasts that long more: a byte due 50 ms into a 5-tick wait reaches the
// port 64 ms later and is still taken; the 6 ms of a plain cable's echoes
// below the warning's limit, or a new opening, leave the wait as it is.
TEST_F(EchoLatency, AWaitForAByteLastsTheAdaptersHoldLonger)
{
    struct Case {
        double echoMs;
        bool taken;
    };
    for (const Case c : {Case{4.9, false}, Case{64, true}}) {
        SCOPED_TRACE(c.echoMs);
        echoAfter(ms(c.echoMs));
        port.open("x");
        x.portOpened();
        sendFF(serial::EchoLatencyWatch::Samples);
        port.deliverAt(clock.now() + ms(50 + 64), 0x5A);
        EXPECT_EQ(x.waitByte(5), c.taken ? std::optional<int>(0x5A) : std::nullopt);
        x.waitForSilence(50);
    }
    x.portOpened();
    port.deliverAt(clock.now() + ms(50 + 64), 0x5A);
    EXPECT_EQ(x.waitByte(5), std::nullopt) << "a new opening measures again";
    x.waitForSilence(50);
    sendFF(serial::EchoLatencyWatch::Samples);  // late again
    port.tuningAfterOpen.latencyTimerSet = true;
    x.portOpened();
    port.deliverAt(clock.now() + ms(50 + 64), 0x5A);
    EXPECT_EQ(x.waitByte(5), std::nullopt) << "an opening that set the timer to 1 ms measures nothing";
}

TEST_F(EchoLatency, OpeningNotesGoToTheLogAtTheLevelAllOnly)
{
    port.tuningAfterOpen.notes = {"Low latency mode not available - Inappropriate ioctl for device",
                                  "Latency timer of ttyUSB0 set to 1 ms (was 16 ms)"};
    log.setLevel(Level::Normal);
    x.portOpened();
    EXPECT_TRUE(messages().isEmpty());
    log.setLevel(Level::All);
    x.portOpened();
    EXPECT_EQ(messages(), port.tuningAfterOpen.notes);
}

}  // namespace
