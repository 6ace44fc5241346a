// The virtual target at other clocks than the standard 4.9152 MHz / 512:
// its cycles are those of its bus, the host's time and rates are converted
// at that bus, and the monitor's line runs at the bus / 256, so only a host
// at that rate gets through.

#include "CpuTarget.h"
#include "PartPrinters.h"
#include "TinyHost.h"
#include "cpu/Programs.h"

#include "sim/vtarget/CpuProgram.h"

#include <gtest/gtest.h>

#include <memory>

namespace simtest {
namespace {

using part::TargetClock;

struct ClockCase {
    TargetClock clock;
    Cycles busHz;
    long portBaud;  // the monitor's rate as a port is set to it
};

void PrintTo(const ClockCase& c, std::ostream* os)
{
    part::PrintTo(c.clock, os);
    *os << ": bus " << c.busHz << " Hz, port " << c.portBaud << " baud";
}

// The clocks the tool serves, each with the divide that suits it.
const ClockCase Clocks[] = {
    {{2'000'000, 512}, 1'000'000, 3906},  {{4'000'000, 512}, 2'000'000, 7813},  {{4'915'200, 512}, 2'457'600, 9600},
    {{7'372'800, 512}, 3'686'400, 14400}, {{8'000'000, 512}, 4'000'000, 15625}, {{16'000'000, 1024}, 4'000'000, 15625},
};

std::string nameOf(const TargetClock& c) { return std::to_string(c.oscHz) + "/" + std::to_string(c.divide); }

TEST(BusClock, ConvertsTheHostsTimeAndRatesAtTheTargetsBus)
{
    for (const ClockCase& c : Clocks) {
        SCOPED_TRACE(nameOf(c.clock));
        const sim::BusClock bus(c.clock);
        EXPECT_EQ(bus.perSecond(), c.busHz);
        EXPECT_EQ(bus.tick(), c.busHz / 100);
        EXPECT_EQ(bus.bitFor(c.portBaud), sim::CyclesPerBit);  // the monitor's bit, at every clock
        EXPECT_EQ(bus.bitFor(9600), c.busHz / 9600 + (c.busHz % 9600 >= 4800 ? 1 : 0));
        EXPECT_EQ(bus.fromMicroseconds(30), (30 * c.busHz + 999'999) / 1'000'000);  // rounded up
        EXPECT_EQ(bus.atMost(40, 1'000'000), 40 * c.busHz / 1'000'000);             // rounded down
        EXPECT_EQ(bus.fromNanoseconds(1), 1);
        EXPECT_EQ(bus.nanoseconds(bus.perSecond()), 1'000'000'000);
        // An hour in nanoseconds, and back, without overflow.
        EXPECT_EQ(bus.fromNanoseconds(3'600'000'000'000), 3600 * c.busHz);
        EXPECT_EQ(bus.microseconds(3600 * c.busHz), 3'600'000'000);
    }
}

TEST(BusClock, TheVirtualClockTicksAndPausesAtTheTargetsBus)
{
    sim::VirtualClock clock(sim::BusClock(TargetClock{8'000'000, 512}));
    int ticks = 0;
    clock.setTickHandler([&] { ++ticks; });
    clock.pause(std::chrono::milliseconds(1));
    EXPECT_EQ(clock.now(), 4000);
    EXPECT_EQ(clock.elapsed(), std::chrono::microseconds(1000));
    clock.runUntil(120'000);  // 30 ms
    EXPECT_EQ(ticks, 3);
}

class MonitorAtClock : public testing::TestWithParam<ClockCase> { };

TEST_P(MonitorAtClock, AHostAtTheMonitorsRateEntersAndReadsMemory)
{
    sim::InProcessTarget t(GetParam().clock);
    TinyHost host(t);
    t.setFlash(0x8000, Bytes{0x12, 0x34});
    ASSERT_TRUE(host.open());
    ASSERT_FALSE(t.port().setBaudRate(int(GetParam().portBaud)));
    const std::vector<Got> entry = host.exchangeTimed(Bytes(8, 0xFF));
    EXPECT_EQ(bytesOf(entry), twice(Bytes(8, 0xFF)) + Bytes{0x00});
    // A byte is 10 bits of 256 cycles: 2560 cycles at every clock.
    ASSERT_GE(entry.size(), 2u);
    EXPECT_EQ(entry[1].at - entry[0].at, 2 * sim::CyclesPerBit + sim::CyclesPerByte);
    EXPECT_EQ(host.read(0x0040), Bytes{0x40});
    EXPECT_EQ(host.read(0x8001), Bytes{0x34});
    EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
}

INSTANTIATE_TEST_SUITE_P(Clocks, MonitorAtClock, testing::ValuesIn(Clocks), [](const auto& test) {
    return std::to_string(test.param.clock.oscHz) + "by" + std::to_string(test.param.clock.divide);
});

// A host that assumes another clock than the target's: its bytes and the
// target's are garbled, the host never sees the monitor's answers, and
// what it goes on to send (the loader's start and a mass erase) erases
// nothing. A host whose bit is over one and a half of the target's fails
// the security entry itself (its start bit is still low where the target
// samples its first data bit); for any other its $FF still reads as $FF,
// as on a real chip, but the break and every command after it come out
// wrong.
TEST(ClockMismatch, AHostAtAnotherRateFailsTheEntryAndErasesNothing)
{
    struct Case {
        TargetClock target;
        int hostBaud;
        bool entryFails;
    };
    for (const Case& c : {Case{{8'000'000, 512}, 9600, true}, Case{{16'000'000, 1024}, 9600, true},
                          Case{{4'915'200, 512}, 7813, false}, Case{{2'000'000, 512}, 9600, false},
                          Case{{4'915'200, 512}, 15625, false}, Case{{4'000'000, 512}, 9600, false}}) {
        SCOPED_TRACE(nameOf(c.target) + " against a host at " + std::to_string(c.hostBaud));
        sim::InProcessTarget t(c.target);
        TinyHost host(t);
        t.setFlash(0x8000, Bytes{0x12, 0x34});
        ASSERT_TRUE(host.open());
        ASSERT_FALSE(t.port().setBaudRate(c.hostBaud));
        EXPECT_NE(host.unlock(), twice(Bytes(8, 0xFF)) + Bytes{0x00});
        if (c.entryFails) {
            EXPECT_EQ(t.peek(0x0040) & 0x40, 0) << "the security entry failed";
        }
        EXPECT_NE(host.exchange({0x4A, 0x80, 0x00}), twice({0x4A, 0x80, 0x00}) + Bytes{0x12});
        host.runAt(sim::LoaderModel::Entry);
        host.exchange({0x04, 0x80, 0x00, 0x80}, 100 * Ms);  // the classic loader's erase and read
        EXPECT_EQ(t.flash(0x8000, 2), (Bytes{0x12, 0x34}));
    }
}

// The behavioural loader at a 1 MHz bus keeps its flash times in
// microseconds: a row's high voltage stays under tHV as at the standard clock.
TEST(LoaderAtClock, TheBehaviouralLoaderProgramsARowAtA1MHzBus)
{
    for (const TargetClock& clock : {TargetClock{2'000'000, 512}, part::StandardClock}) {
        SCOPED_TRACE(nameOf(clock));
        sim::InProcessTarget t(clock);
        TinyHost host(t);
        ASSERT_TRUE(host.open());
        ASSERT_FALSE(t.port().setBaudRate(int(clock.monitorPortBaud())));
        host.unlock();
        host.runAt(sim::LoaderModel::Entry);
        const Bytes sent = Bytes{0x44, 0x80, 0x40, 0x40} + Bytes(64, 0x3C);
        EXPECT_EQ(host.exchange(sent).size(), 2 * sent.size() + 64);
        EXPECT_EQ(t.flash(0x8040, 64), Bytes(64, 0x3C));
        EXPECT_TRUE(t.violations().empty()) << texts(t.violations());
        const double us = sim::BusClock(clock).micros(t.memory().rowHighVoltage(1));
        EXPECT_NEAR(us, sim::StandardBus.micros(sim::LoaderModel::highVoltage(64)), 1.0);
    }
}

// The CPU-level core runs the downloaded code at the target's bus: a row
// program counted for the 2.4576 MHz bus (flash.asm, 84 cycles a byte) gives
// 21 us a byte at 8 MHz / 512, which its run log measures and flags, and
// the windows' check of the measured times names.
TEST(CpuAtClock, TheCodeRunsAtTheTargetsBusAndItsFlashTimesAreMeasuredThere)
{
    struct Case {
        TargetClock clock;
        double tPROG;  // us
        bool programmed;
        std::vector<std::string> outside;
    };
    for (const Case& c : {Case{part::StandardClock, 84 / 2.4576, true, {}},
                          Case{{8'000'000, 512}, 21, false, {"tPROG 21.0-21.0 us, window 30-40 us"}},
                          Case{{4'000'000, 512}, 42, true, {"tPROG 42.0-42.0 us, window 30-40 us"}}}) {
        SCOPED_TRACE(nameOf(c.clock));
        testing_support::CpuTarget cpu(c.clock);
        sim::InProcessTarget& t = cpu.t;
        const auto& log = cpu.log;
        TinyHost host(t);
        ASSERT_TRUE(host.open());
        ASSERT_FALSE(t.port().setBaudRate(int(c.clock.monitorPortBaud())));
        host.unlock();
        // The routine, and the row's source below the monitor's stack.
        host.write(hc08test::FlashOrigin, hc08test::FlashProgram[0]);
        for (std::size_t i = 1; i < sizeof hc08test::FlashProgram; ++i)
            host.exchange({0x19, hc08test::FlashProgram[i]}, Ms);
        host.write(0x00C0, 0x5A);
        for (int i = 1; i < 0x30; ++i)
            host.exchange({0x19, std::uint8_t(i)}, Ms);
        host.runAt(hc08test::FlashProgramRow);
        host.listenFor(20 * Ms);
        ASSERT_EQ(log->runs, 1);
        EXPECT_EQ(log->halts, std::vector<std::string>{"STOP before $013B"});
        EXPECT_EQ(t.flash(0x8000) == 0x5A, c.programmed);
        EXPECT_NEAR(log->flashTimes.tPROG.min, c.tPROG, 0.01);
        EXPECT_NEAR(log->flashTimes.tPROG.max, c.tPROG, 0.01);
        EXPECT_EQ(log->flashTimes.tPROG.count, 64);
        EXPECT_EQ(log->flashViolations.empty(), c.outside.empty());
        EXPECT_EQ(testing_support::outsideFlashWindows(log->flashTimes), c.outside);
        EXPECT_EQ(log->flashTimes.tNVS.count, 1);
    }
}

}  // namespace
}  // namespace simtest
