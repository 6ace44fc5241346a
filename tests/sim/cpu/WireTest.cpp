// The monitor pin PTA0 as the host sees it: a program in RAM that echoes
// bytes bit by bit talks to the host at 9600 baud through the wire model,
// and the line's timing is exact to the bus cycle.

#include "CpuPrinters.h"
#include "Programs.h"

#include "sim/cpu/Gp32.h"
#include "sim/cpu/Gp32Wire.h"

#include <gtest/gtest.h>

#include <vector>

using sim::Cycles;
using sim::CyclesPerBit;
using sim::CyclesPerByte;

namespace {

void loadRam(sim::Gp32& chip, std::uint16_t origin, const std::uint8_t* code, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        chip.write(std::uint16_t(origin + i), code[i], 0);
}

void runFrom(sim::Gp32& chip, std::uint16_t pc, Cycles at)
{
    sim::Cpu08Registers r;
    r.pc = pc;
    chip.run(r, at);
}

}  // namespace

TEST(Gp32Wire, aRamProgramEchoesEveryByteBitByBitAt9600Baud)
{
    sim::Gp32 chip;
    sim::Gp32Wire wire(chip);
    wire.powerOn(0);
    loadRam(chip, hc08test::EchoOrigin, hc08test::EchoProgram, sizeof hc08test::EchoProgram);
    runFrom(chip, hc08test::EchoOrigin, 0);

    Cycles t = 10 * CyclesPerBit;
    for (const std::uint8_t b : std::vector<std::uint8_t>{0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x4A, 0x19}) {
        wire.hostByte(t, b);
        const auto echo = wire.runUntil(t + 4 * CyclesPerByte);
        ASSERT_TRUE(echo) << "no echo of " << int(b);
        EXPECT_EQ(echo->second, b);
        // The echo starts once the host's stop bit is over, within a bit.
        EXPECT_GE(echo->first, t + 2 * CyclesPerByte);
        EXPECT_LE(echo->first, t + 2 * CyclesPerByte + CyclesPerBit);
        EXPECT_LE(chip.now(), echo->first) << "no instruction ran past the end of the byte returned";
        t = echo->first;  // the host sends the next byte at once
    }
    EXPECT_FALSE(wire.runUntil(t + 10 * CyclesPerByte)) << "the program sends nothing unasked";
    EXPECT_EQ(chip.pin().framingErrors(), 0);
    EXPECT_EQ(chip.pin().collisions(), 0) << "it never talks over the host";
}

TEST(Gp32Wire, theCodeSeesTheStartBitInTheBusCycleTheHostBeginsIt)
{
    sim::Gp32 chip;
    sim::Gp32Wire wire(chip);
    const std::uint8_t pollThenStop[] = {0x00, 0x00, 0xFD,  // BRSET 0,PTA,* (5 cycles a poll)
                                         0x8E};             // STOP
    loadRam(chip, 0x0080, pollThenStop, sizeof pollThenStop);
    runFrom(chip, 0x0080, 0);
    wire.hostByte(1000, 0x00);  // polls end at 5, 10, ... 1000
    EXPECT_FALSE(wire.runUntil(1000));
    EXPECT_EQ(chip.cpu().state(), sim::Cpu08State::Running) << "not seen before cycle 1000";
    EXPECT_EQ(chip.cpu().regs().pc, 0x0083) << "the poll ending at cycle 1000 saw the line low";
    EXPECT_FALSE(wire.runUntil(1001));
    EXPECT_EQ(chip.cpu().state(), sim::Cpu08State::Stopped);
}

TEST(Gp32Wire, aHeldCpuLetsTheLineIdleToTheLimit)
{
    sim::Gp32 chip;
    sim::Gp32Wire wire(chip);
    wire.powerOn(500);
    EXPECT_FALSE(wire.runUntil(10'000));
    EXPECT_EQ(chip.now(), 10'000);
}

namespace {
// Drives `byte` on the code's side of the pin, from `start` on.
void driveByte(sim::MonitorPin& pin, Cycles start, std::uint8_t byte, bool stop = true)
{
    pin.drive(start, false);
    for (int bit = 0; bit < 8; ++bit)
        pin.drive(start + (bit + 1) * CyclesPerBit, (byte >> bit & 1) != 0);
    pin.drive(start + 9 * CyclesPerBit, stop);
}
}  // namespace

TEST(MonitorPin, aByteEndsTenBitsAfterItsStartEdgeAndIsReadMidBit)
{
    sim::MonitorPin pin;
    pin.reset(0);
    driveByte(pin, 1000, 0xC3);
    EXPECT_EQ(pin.pendingByteEnd(), 1000 + CyclesPerByte);
    pin.advanceTo(1000 + CyclesPerByte);
    EXPECT_EQ(pin.takeByte(1000 + CyclesPerByte - 1), std::nullopt) << "not before its stop bit ends";
    const auto byte = pin.takeByte(1000 + CyclesPerByte);
    ASSERT_TRUE(byte);
    EXPECT_EQ(*byte, std::pair(Cycles(1000 + CyclesPerByte), std::uint8_t(0xC3)));
}

TEST(MonitorPin, aBreakIsAFramingErrorAndAGlitchNoStartBit)
{
    sim::MonitorPin pin;
    pin.reset(0);
    driveByte(pin, 1000, 0x00, false);  // ten bits low: a break
    pin.drive(1000 + 12 * CyclesPerBit, true);
    pin.drive(6000, false);  // low for less than half a bit
    pin.drive(6000 + CyclesPerBit / 2 - 1, true);
    pin.advanceTo(20'000);
    EXPECT_EQ(pin.takeByte(20'000), std::nullopt);
    EXPECT_EQ(pin.framingErrors(), 1);
    EXPECT_EQ(pin.pendingByteEnd(), std::nullopt);

    driveByte(pin, 20'000, 0x5A);
    pin.advanceTo(30'000);
    EXPECT_EQ(pin.takeByte(30'000), std::pair(Cycles(20'000 + CyclesPerByte), std::uint8_t(0x5A)));
}

TEST(MonitorPin, pullingTheLineLowDuringAHostByteIsACollision)
{
    sim::MonitorPin pin;
    pin.reset(0);
    pin.hostByte(1000, 0x55);
    pin.drive(999, true);
    pin.drive(1000 + CyclesPerByte, false);  // just after it: fine
    pin.drive(1000 + CyclesPerByte + 10, true);
    EXPECT_EQ(pin.collisions(), 0);
    pin.hostByte(5000, 0x55);
    pin.drive(5000 + 3 * CyclesPerBit, false);
    EXPECT_EQ(pin.collisions(), 1);
}

TEST(MonitorPin, theHostsBytesAreItsBitsOnTheLineLsbFirst)
{
    sim::MonitorPin pin;
    pin.reset(0);
    pin.hostByte(100, 0x81);
    pin.hostByte(100, 0x7E);  // queued behind the first
    const bool first[] = {false, true, false, false, false, false, false, false, true, true};
    for (int bit = 0; bit < 10; ++bit)
        EXPECT_EQ(pin.hostLevel(100 + bit * CyclesPerBit + CyclesPerBit / 2), first[bit]) << bit;
    EXPECT_FALSE(pin.hostLevel(100 + CyclesPerByte)) << "the second byte's start bit follows at once";
    EXPECT_TRUE(pin.hostLevel(100 + CyclesPerByte + 2 * CyclesPerBit));
}

// A host whose clock is off sends bytes back to back at its own rate: the
// next start bit follows the stop bit of its clock, whether that comes
// before the wire's nominal byte time (fast) or after it (slow). A byte
// after a pause starts when the host sends it.
TEST(Gp32Wire, aHostOffItsRateSendsBackToBackAtItsOwnBitTime)
{
    for (const double error : {-0.04, 0.0, 0.04}) {
        SCOPED_TRACE(error);
        sim::Gp32 chip;
        sim::Gp32Wire wire(chip);
        wire.powerOn(0);
        wire.setLineBitTime(CyclesPerBit, error);
        const double bit = CyclesPerBit * (1 + error);
        const Cycles first = 1000;
        for (int i = 0; i < 3; ++i)
            wire.hostByte(first + i * CyclesPerByte, 0x00);  // back to back on the wire
        const Cycles third = first + 2 * std::lround(10 * bit);
        EXPECT_EQ(chip.pin().hostByteStart(third), third);
        EXPECT_EQ(chip.pin().hostByteStart(third - 1), third - std::lround(10 * bit));
        const Cycles later = first + 5 * CyclesPerByte;
        wire.hostByte(later, 0x00);
        EXPECT_EQ(chip.pin().hostByteStart(later), later);
        EXPECT_EQ(chip.pin().hostByteStart(later - 1), std::nullopt);
    }
}
