// The monitor's rules for the host, as the virtual target checks them in
// both of its modes: one bit time of quiet line after each byte the monitor
// sent before the host's next start bit, and no writes into the monitor's
// working stack.

#include "TinyHost.h"

#include "sim/model/MonitorModel.h"
#include "sim/vtarget/CpuProgram.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

using sim::CyclesPerBit;
using sim::CyclesPerByte;
using sim::Violation;

// A host byte's start bit to the monitor's echo two bit times after the
// end of the host's stop bit.
constexpr Cycles EchoEnd = CyclesPerByte + 2 * CyclesPerBit + CyclesPerByte;

class MonitorRules : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            t.setProgramFactory(vtarget::cpuCoreFactory());
        ASSERT_TRUE(host.open());
        host.unlock();
    }

    // Writes `byte` once the clock has come to `at`.
    void sendAt(Cycles at, std::uint8_t byte)
    {
        t.clock().schedule(at, [] {});
        t.clock().runUntil(at);
        ASSERT_EQ(host.now(), at);
        t.port().write(byte);
    }

    std::vector<Violation> tooSoon() const
    {
        std::vector<Violation> v;
        for (const auto& x : t.violations())
            if (x.kind == Violation::Kind::MonitorTooSoon)
                v.push_back(x);
        return v;
    }

    sim::InProcessTarget t;
    TinyHost host{t};
};

struct Gap {
    const char* name;
    Cycles afterEcho;  // from the end of the monitor's echo to the host's start bit
    bool violation;
};

const Gap Gaps[] = {
    {"DuringTheEcho", -5 * CyclesPerBit, true},    {"AtTheEndOfTheEcho", 0, true},
    {"ACycleShortOfABit", CyclesPerBit - 1, true}, {"OneBitAfter", CyclesPerBit, false},
    {"LongAfter", 10 * CyclesPerBit, false},
};

TEST_P(MonitorRules, AHostByteSoonerThanOneBitAfterTheEchoIsAViolation)
{
    for (const Gap& g : Gaps) {
        SCOPED_TRACE(g.name);
        t.target().clearViolations();
        const Cycles start = host.now();
        t.port().write(0x4A);  // READ: its address bytes follow
        sendAt(start + EchoEnd + g.afterEcho, 0x00);
        host.listen();
        host.exchange({0x40});  // the low byte, then its data
        const auto v = tooSoon();
        ASSERT_EQ(v.size(), g.violation ? 1u : 0u) << texts(t.violations());
        if (g.violation) {
            EXPECT_EQ(v[0].at, start + EchoEnd + g.afterEcho);
            EXPECT_EQ(v[0].byte, 0x00);
            const bool during = g.afterEcho < 0;
            EXPECT_EQ(v[0].text.find("while the monitor was sending") != std::string::npos, during) << v[0].text;
        }
    }
}

TEST_P(MonitorRules, TheDataByteAndTheBreakAskForTheSameBit)
{
    // READ's data ends two bit times and a byte after the low address
    // byte's echo; the break two bit times and a byte after the eighth
    // security byte's echo.
    const Cycles readStart = host.now();
    host.exchange({0x4A, 0x00});
    const Cycles lowStart = host.now();
    t.port().write(0x40);
    const Cycles dataEnd = lowStart + EchoEnd + 2 * CyclesPerBit + CyclesPerByte;
    sendAt(dataEnd + CyclesPerBit / 2, 0x4A);
    host.listen();
    host.exchange({0x00, 0x40});
    ASSERT_EQ(tooSoon().size(), 1u) << texts(t.violations()) << readStart;
    EXPECT_NE(tooSoon()[0].text.find("128 cycles after the monitor's last byte"), std::string::npos)
        << tooSoon()[0].text;

    ASSERT_TRUE(host.open());  // a power-on: the security bytes again
    t.target().clearViolations();
    host.exchange(Bytes(7, 0xFF));
    const Cycles eighth = host.now();
    t.port().write(0xFF);
    const Cycles breakEnd = eighth + EchoEnd + 2 * CyclesPerBit + CyclesPerByte;
    sendAt(breakEnd, 0x4A);
    host.listen();
    ASSERT_EQ(tooSoon().size(), 1u) << texts(t.violations());
}

TEST_P(MonitorRules, AWriteIntoTheMonitorsWorkingStackIsAViolationTheFrameIsNot)
{
    const std::uint16_t sp = sim::MonitorModel::ResetStackPointer;
    struct Case {
        std::uint16_t address;
        bool violation;
    };
    for (const Case c : {Case{0x00EF, false}, Case{0x00F0, true}, Case{sp, true}, Case{std::uint16_t(sp + 1), false},
                         Case{0x00FF, false}}) {
        SCOPED_TRACE(c.address);
        t.target().clearViolations();
        host.write(c.address, 0x5A);
        const bool seen = !t.violations().empty() && t.violations()[0].kind == Violation::Kind::MonitorStack;
        EXPECT_EQ(seen, c.violation) << texts(t.violations());
    }
    // IWRITE goes on from the last address: $00EF, then $00F0.
    t.target().clearViolations();
    host.write(0x00EF, 0x01);
    host.exchange({0x19, 0x02});
    ASSERT_EQ(t.violations().size(), 1u);
    EXPECT_EQ(t.violations()[0].text,
              "IWRITE of $02 to $00F0, in the monitor's working stack ($00F0-$00F9, below "
              "the frame at $00FA)");
}

INSTANTIATE_TEST_SUITE_P(Modes, MonitorRules, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Cpu" : "LoaderModel"; });

// Receives `count` bytes as a host that answers at once would; the time
// the last one came.
Cycles receive(sim::InProcessTarget& t, int count, Bytes& got)
{
    while (int(got.size()) < count) {
        if (auto r = t.port().read(); r.byte)
            got.push_back(*r.byte);
        else
            t.clock().yield(!t.port().hasByte());
    }
    return t.clock().now();
}

// After an SWI the monitor sends a break and takes commands: the host's
// next byte waits a bit after the break too.
TEST(MonitorRulesAfterSwi, TheBreakOfAnSwiAsksForOneBitToo)
{
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait);
        sim::InProcessTarget t;
        t.setProgramFactory(vtarget::cpuCoreFactory());
        TinyHost host(t);
        ASSERT_TRUE(host.open());
        host.unlock();
        host.write(0x0080, 0x83);  // SWI
        host.write(0x00FE, 0x00);
        host.write(0x00FF, 0x80);
        t.port().write(0x28);
        Bytes got;
        const Cycles breakEnd = receive(t, 3, got);  // RUN twice, then the break
        ASSERT_EQ(got, (Bytes{0x28, 0x28, 0x00}));
        ASSERT_TRUE(t.target().inMonitor());
        if (wait) {
            t.clock().schedule(breakEnd + CyclesPerBit, [] {});
            t.clock().runUntil(breakEnd + CyclesPerBit);
        }
        t.port().write(0x4A);  // READ $0080: the monitor takes it either way
        host.listen();
        EXPECT_EQ(host.exchange({0x00, 0x80}), twice({0x00, 0x80}) + Bytes{0x83});
        std::size_t soon = 0;
        for (const auto& v : t.violations())
            soon += v.kind == Violation::Kind::MonitorTooSoon;
        EXPECT_EQ(soon, wait ? 0u : 1u) << texts(t.violations());
    }
}

}  // namespace
}  // namespace simtest
