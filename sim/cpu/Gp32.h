#pragma once

#include "part/Part.h"
#include "sim/cpu/Bus.h"
#include "sim/cpu/Cpu08.h"
#include "sim/cpu/FlashController.h"
#include "sim/cpu/MonitorPin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace sim {

// The 68HC908GP32 as far as a flash loader uses it, around the CPU08 core,
// on the memory map of sim/core/MemoryMap.h:
//
//   $0000-$003F  I/O registers: PTA ($00) and DDRA ($04) drive the monitor
//                pin PTA0 (MonitorPin); CONFIG1 ($1F) is write-once after
//                reset; the others are plain storage
//   $0040-$023F  RAM (512 bytes)
//   flash        $8000-$FDFF, FLBPR $FF7E, the vectors $FFDC-$FFFF
//                (FlashController); a write to $FFFF also clears the COP
//   $FE00-$FE0F  registers: FLCR at $FE08, the rest plain storage
//   $FE20-$FF52  the monitor ROM: reads its fixed pattern; the SWI vector
//                (fetched from $FEFC in monitor mode) leads to MonitorEntry,
//                where the chip is handed back to the monitor model
//   elsewhere    unimplemented: reads give $00; a write is recorded as a
//                violation; an opcode fetch is an illegal-address reset
//
// The ROM monitor is not here: a behavioural model of it talks to the host
// and reaches this chip through read()/write() (timed, with side effects,
// as the monitor's own code would) and peek() (none). Its RUN hands the CPU
// the stacked registers with runFrame(). Until then, and after WAIT or STOP,
// the CPU is held and time passes without it. An SWI, an illegal address,
// a COP time-out or a jump into the ROM hold it for good and say so in
// left(); the monitor model takes over from there.
//
// HVEN set while the CPU's I bit is clear is a violation: an interrupt
// (its vector in the flash) would stretch the flash's times, and the
// checked loader's programming walks the stack pointer through its data.
//
// The COP runs only when allowed (setCopAllowed: monitor mode entered without
// VTST on IRQ) and CONFIG1's COPD is clear; it counts from RUN, when the
// monitor's code has just cleared it.
//
class Gp32 : public Bus {
public:
    static constexpr std::uint16_t PtaAddress = part::Gp32.pta;
    static constexpr std::uint16_t DdraAddress = part::Gp32.ddra;
    static constexpr std::uint16_t RamFirst = part::Gp32.ram.first;
    static constexpr std::uint16_t RamLast = part::Gp32.ram.last;
    static constexpr std::uint16_t RegisterWindowFirst = part::Gp32.registers.first;
    static constexpr std::uint16_t RegisterWindowLast = part::Gp32.registers.last;

    // Why the CPU stopped running the program for good.
    enum class Leave {
        Swi,             // SWI: into the monitor, which sends a break
        IllegalAddress,  // opcode fetch from an unimplemented address: reset
        Cop,             // the COP was not cleared in time: reset
        IntoRom,         // a jump into the monitor ROM elsewhere than its entry
    };
    struct Left {
        Leave why;
        Cycles at;
        std::uint16_t pc;
    };

    // The COP's time-outs: 2^18 - 2^4 CGMXCLK cycles, 2^13 - 2^4 with COPRS
    // (the GP32 data sheet's COP section). CGMXCLK is OSC1, twice the bus
    // clock with the monitor's divide of 512 (PTC3 low bypasses a divide by
    // two), four times it with 1024; the figures here are for 512.
    static constexpr Cycles CopTimeout = ((1 << 18) - (1 << 4)) / 2;
    static constexpr Cycles CopTimeoutShort = ((1 << 13) - (1 << 4)) / 2;
    static constexpr std::uint16_t Config1Address = part::Gp32.config1;
    static constexpr std::uint8_t COPD = 0x01;
    static constexpr std::uint8_t COPRS = 0x80;

    // The flash's times are checked at `bus`.
    explicit Gp32(const BusClock& bus = StandardBus);

    // Power-on in monitor mode at `now`: the CPU held with its reset
    // registers, RAM and I/O cleared, the line idle; the flash keeps its data
    // (and security is decided again by the monitor model).
    void powerOn(Cycles now);

    std::uint8_t read(std::uint16_t address, Cycles at) override;
    void write(std::uint16_t address, std::uint8_t value, Cycles at) override;
    std::uint8_t peek(std::uint16_t address) const override;
    // Monitor mode: the SWI and reset vectors come from the monitor ROM.
    std::uint8_t readVector(std::uint16_t address, Cycles at) override;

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
    // Moves a running CPU's clock on by `cycles` without executing: for a
    // loop that only waits for the line (see the CPU-level program), whose
    // every pass `clearsCop` or not.
    void skipIdle(Cycles cycles, bool clearsCop);
    Cycles now() const { return cpu_.cycles(); }

    // The security check at monitor entry failed: flash reads are invalid and
    // only a mass erase through FLBPR works, until the next power-on.
    void setSecured(bool secured) { flash_.setSecured(secured); }

    const std::optional<Left>& left() const { return left_; }

    // CONFIG1 and whether it has been written since reset.
    std::uint8_t config1() const { return io_[Config1Address]; }
    bool config1Written() const { return config1Written_; }
    void setConfig1(std::uint8_t value, bool written);
    void setCopAllowed(bool allowed) { copAllowed_ = allowed; }
    bool copRunning() const { return copAllowed_ && !(config1() & COPD); }

    // Called for each read of PTA0 as an input, with the address of the
    // instruction that reads it and the cycle it does.
    void setLineReads(std::function<void(std::uint16_t pc, Cycles at)> reads) { lineReads_ = std::move(reads); }

    Cpu08& cpu() { return cpu_; }
    FlashController& flash() { return flash_; }
    MonitorPin& pin() { return pin_; }
    const MonitorPin& pin() const { return pin_; }
    const Cpu08& cpu() const { return cpu_; }

private:
    std::uint8_t readPortA(Cycles at);
    void drivePin(Cycles at);
    void writeIo(std::uint16_t address, std::uint8_t value, Cycles at);
    bool checkFetch(Cycles limit);
    void leave(Leave why, Cycles at);

    Cpu08 cpu_;
    FlashController flash_;
    MonitorPin pin_;
    std::array<std::uint8_t, 0x40> io_{};
    std::array<std::uint8_t, RamLast - RamFirst + 1> ram_{};
    std::array<std::uint8_t, RegisterWindowLast - RegisterWindowFirst + 1> registers_{};
    bool held_ = true;
    bool config1Written_ = false;
    bool copAllowed_ = false;
    Cycles copClearedAt_ = 0;
    std::optional<Left> left_;
    int oscPerCycle_;           // CGMXCLK cycles a bus cycle
    std::uint16_t stepPc_ = 0;  // the instruction being executed
    std::function<void(std::uint16_t, Cycles)> lineReads_;
};

}  // namespace sim
