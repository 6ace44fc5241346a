// The 68HC908GP32 around the core: its memory map and the hand-over from
// the monitor's RUN to the CPU.

#include "sim/cpu/Gp32.h"
#include "CpuPrinters.h"
#include "sim/core/MemoryMap.h"

#include <gtest/gtest.h>

TEST(Gp32, ramIoAndTheFlashArrayAnswerAtTheirAddresses)
{
    sim::Gp32 chip;
    chip.write(0x0040, 0x11, 0);
    chip.write(0x023F, 0x22, 0);
    chip.write(0x0240, 0x33, 0);  // unimplemented
    chip.write(0x001F, 0x44, 0);  // CONFIG1, write-once
    chip.write(0x001F, 0x55, 0);
    EXPECT_EQ(chip.read(0x0040, 0), 0x11);
    EXPECT_EQ(chip.read(0x023F, 0), 0x22);
    EXPECT_EQ(chip.read(0x0240, 0), 0x00);
    EXPECT_EQ(chip.read(0x001F, 0), 0x44) << "the second write is ignored";
    EXPECT_EQ(chip.read(0xFE80, 0), sim::monitorRomByte(0xFE80)) << "the monitor ROM";
    chip.write(0xFE80, 0x00, 0);
    chip.write(0xFF7F, 0x00, 0);
    EXPECT_EQ(chip.read(0xFE80, 0), sim::monitorRomByte(0xFE80));
    ASSERT_EQ(chip.flash().violations().size(), 4u) << "CONFIG1 again, $0240, the ROM and $FF7F";
    EXPECT_EQ(chip.read(0x8000, 0), 0xFF) << "erased flash";
    chip.write(0x8000, 0x00, 0);
    EXPECT_EQ(chip.peek(0x8000), 0xFF) << "a plain write does not program";
    chip.write(sim::FlashController::FlcrAddress, sim::FlashController::PGM, 0);
    EXPECT_EQ(chip.read(sim::FlashController::FlcrAddress, 0), sim::FlashController::PGM);
}

TEST(Gp32, aSecuredDeviceReadsItsFlashAsInvalid)
{
    sim::Gp32 chip;
    const std::uint8_t data = 0x5A;
    chip.flash().load(0x9000, {&data, 1});
    chip.setSecured(true);
    EXPECT_EQ(chip.read(0x9000, 0), 0xAD) << "what a real GP32 was reported to read";
    chip.powerOn(100);
    EXPECT_EQ(chip.read(0x9000, 100), 0x5A) << "security is decided anew at each power-on";
}

TEST(Gp32, runTakesHCcrAXAndPcFromTheStackedFrame)
{
    sim::Gp32 chip;
    const std::uint16_t frame = 0x00FA;                                   // the monitor's SP + 1
    const std::uint8_t stacked[] = {0x12, 0x03, 0x34, 0x56, 0x00, 0xA8};  // H CCR A X PCH PCL
    for (int i = 0; i < 6; ++i)
        chip.write(std::uint16_t(frame + i), stacked[i], 0);
    chip.write(0x00A8, 0xC7, 0);  // STA $0150
    chip.write(0x00A9, 0x01, 0);
    chip.write(0x00AA, 0x50, 0);
    chip.write(0x00AB, 0x8E, 0);  // STOP

    EXPECT_FALSE(chip.cpuRunning()) << "held in the monitor";
    chip.runFrame(frame, 5000);
    const sim::Cpu08Registers& r = chip.cpu().regs();
    EXPECT_EQ(r.h, 0x12);
    EXPECT_EQ(r.ccr, 0x63) << "bits 6 and 5 read 1";
    EXPECT_EQ(r.a, 0x34);
    EXPECT_EQ(r.x, 0x56);
    EXPECT_EQ(r.pc, 0x00A8);
    EXPECT_EQ(r.sp, 0x00FF) << "past the frame, as after PULH and RTI";

    chip.runUntil(6000);
    EXPECT_EQ(chip.peek(0x0150), 0x34);
    EXPECT_EQ(chip.cpu().state(), sim::Cpu08State::Stopped);
    EXPECT_EQ(chip.now(), 6000) << "time goes on while the CPU is stopped";
}

// The COP counts OSC1 (CGMXCLK): 2^18 - 2^4 of its cycles are half as many
// bus cycles with the monitor's divide of 512 and a quarter with 1024.
TEST(Gp32, theCopRunsOutAfterItsOsc1CyclesAtEitherDivide)
{
    struct Case {
        part::TargetClock clock;
        sim::Cycles timeout;
    };
    for (const Case& c :
         {Case{part::StandardClock, 131064}, Case{{9'830'400, 1024}, 65532}, Case{{8'000'000, 512}, 131064}}) {
        SCOPED_TRACE(c.clock.divide);
        sim::Gp32 chip{sim::BusClock(c.clock)};
        chip.write(0x00A8, 0x20, 0);  // BRA *
        chip.write(0x00A9, 0xFE, 0);
        chip.setCopAllowed(true);
        sim::Cpu08Registers r;
        r.pc = 0x00A8;
        r.sp = 0x00FF;
        chip.run(r, 1000);
        chip.runUntil(1000 + 200'000);
        ASSERT_TRUE(chip.left());
        EXPECT_EQ(chip.left()->why, sim::Gp32::Leave::Cop);
        EXPECT_GE(chip.left()->at, 1000 + c.timeout);
        EXPECT_LT(chip.left()->at, 1000 + c.timeout + 3) << "within the loop's pass";
    }
}
