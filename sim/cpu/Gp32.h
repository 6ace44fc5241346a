#pragma once

#include "sim/cpu/Bus.h"
#include "sim/cpu/Cpu08.h"
#include "sim/cpu/FlashController.h"
#include "sim/cpu/MonitorPin.h"

#include <array>
#include <cstdint>

namespace sim {

// The 68HC908GP32 as far as a flash loader uses it, around the CPU08 core:
//
//   $0000-$003F  I/O registers: PTA ($00) and DDRA ($04) drive the monitor
//                pin PTA0 (MonitorPin); the others are plain storage
//   $0040-$023F  RAM (512 bytes)
//   $8000-$FFFF  FLASH array (FlashController), with the register window
//                $FE00-$FE0F on top (FLCR at $FE08; the rest plain storage)
//   elsewhere    unimplemented: reads give $00, writes are lost
//
// The ROM monitor is not here: a behavioural model of it talks to the host
// and reaches this chip through read()/write() (timed, with side effects,
// as the monitor's own code would) and peek() (none). Its RUN hands the CPU
// the stacked registers with runFrame(). Until then, and after WAIT or STOP,
// the CPU is held and time passes without it.
//
// Time is the CPU's cycle count. stepWithin(limit) runs one instruction if it
// ends at or before `limit`, so a caller can run the chip to an exact bus
// cycle (Gp32Wire does so around the bytes on the wire); idleTo() moves a
// held CPU's clock. Whether the cycles pass in real time (a paced demo) or
// as fast as the host can run them does not change any timing seen here.
//
// A monitor model drives it like this:
//   powerOn(t)                        the host opened the line
//   peek($FFF6..$FFFD)                the security bytes to compare with
//   setSecured(true)                  when they did not match
//   read(a, t) / write(a, v, t)       READ, WRITE, IWRITE (a WRITE to FLCR
//                                     or into the flash reaches the flash
//                                     controller at that cycle)
//   write(frame + i, v, t)            the register frame, in RAM
//   runFrame(frame, t)                RUN; from then on Gp32Wire has the
//                                     wire (hostByte, runUntil)
class Gp32 : public Bus {
public:
    static constexpr std::uint16_t PtaAddress = 0x0000;
    static constexpr std::uint16_t DdraAddress = 0x0004;
    static constexpr std::uint16_t RamFirst = 0x0040;
    static constexpr std::uint16_t RamLast = 0x023F;
    static constexpr std::uint16_t RegisterWindowFirst = 0xFE00;
    static constexpr std::uint16_t RegisterWindowLast = 0xFE0F;

    Gp32();

    // Power-on in monitor mode at `now`: the CPU held with its reset
    // registers, RAM and I/O cleared, the line idle; the flash keeps its data
    // (and security is decided again by the monitor model).
    void powerOn(Cycles now);

    std::uint8_t read(std::uint16_t address, Cycles at) override;
    void write(std::uint16_t address, std::uint8_t value, Cycles at) override;
    std::uint8_t peek(std::uint16_t address) const override;

    // RUN: H, CCR, A, X, PCH, PCL from the frame at `frame` (the monitor's
    // SP + 1), SP left at frame + 5 as after the monitor's PULH and RTI; the
    // CPU executes from cycle `at` on.
    void runFrame(std::uint16_t frame, Cycles at);
    // The same with the registers given.
    void run(const Cpu08Registers& regs, Cycles at);

    // Executes one instruction if the CPU runs and the instruction ends at or
    // before `limit`.
    bool stepWithin(Cycles limit);
    // Moves the clock of a held CPU to `at` (a running one keeps its own).
    void idleTo(Cycles at);
    // Runs instructions while they fit, then idles: the clock reaches `limit`
    // exactly when the CPU is held, within one instruction of it otherwise.
    void runUntil(Cycles limit);
    bool cpuRunning() const;
    Cycles now() const { return cpu_.cycles(); }

    // The security check at monitor entry failed: flash reads are invalid and
    // only a mass erase through FLBPR works, until the next power-on.
    void setSecured(bool secured) { flash_.setSecured(secured); }

    Cpu08& cpu() { return cpu_; }
    FlashController& flash() { return flash_; }
    MonitorPin& pin() { return pin_; }

private:
    std::uint8_t readPortA(Cycles at);
    void drivePin(Cycles at);

    Cpu08 cpu_;
    FlashController flash_;
    MonitorPin pin_;
    std::array<std::uint8_t, 0x40> io_{};
    std::array<std::uint8_t, RamLast - RamFirst + 1> ram_{};
    std::array<std::uint8_t, RegisterWindowLast - RegisterWindowFirst + 1> registers_{};
    bool held_ = true;
};

}  // namespace sim
