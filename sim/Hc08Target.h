#pragma once

#include "sim/core/Faults.h"
#include "sim/core/TargetMemory.h"
#include "sim/core/TargetProgram.h"
#include "sim/core/Violation.h"
#include "sim/core/WireDevice.h"
#include "sim/model/MonitorModel.h"

#include <deque>
#include <memory>

namespace sim {

// A 68HC908GP32 reset into monitor mode, on the single wire: the ROM
// monitor until RUN, then whatever the program factory starts (by default
// the behavioural flash loader when the stacked PC is $00A8, silence
// otherwise). A program that gives the chip back (an SWI, a reset it
// caused) leaves the monitor in charge again. The echo faults of the fault plan are applied here, on what
// the target sends, so they hold for any program.
//
// Its cycles are those of its bus (`bus`, the standard clock's unless
// given); the monitor's line runs at 256 of them a bit at every clock.
class Hc08Target : public WireDevice {
public:
    explicit Hc08Target(const BusClock& bus = StandardBus);

    const BusClock& bus() const { return bus_; }

    TargetMemory& memory() { return memory_; }
    const TargetMemory& memory() const { return memory_; }

    void setFaults(const FaultPlan& faults)
    {
        faults_ = faults;
        memory_.setFlashFaults(faults.flash);
    }
    const FaultPlan& faults() const { return faults_; }

    // What runs after RUN. Takes effect at the next RUN.
    void setProgramFactory(ProgramFactory factory) { factory_ = std::move(factory); }
    static ProgramFactory loaderModel();  // the loader at $00A8 or main, its fast download at $0043
    static ProgramFactory silent();       // nothing answers after RUN

    // Where the next power-on puts the monitor's stack (READSP answers
    // this + 1); MonitorModel::ResetStackPointer unless set.
    void setStackPointer(std::uint16_t sp) { stackPointer_ = sp; }

    // Breaches of the loader protocol seen so far (kept across power-ons).
    const Violations& violations() const { return violations_; }
    void clearViolations() { violations_.clear(); }

    bool powered() const { return powered_; }
    bool inMonitor() const { return powered_ && !monitor_.ran(); }
    bool programRunning() const { return program_ != nullptr; }
    long hostBytesTaken() const { return hostBytes_; }
    long monitorWrites() const { return monitor_.bytesWritten(); }

    // The host closed the line: the target no longer answers.
    void powerOff();

    // The next event that needs no host byte, or nothing while it waits.
    std::optional<Cycles> nextEventTime() const;

    void powerOn(Cycles now) override;
    void hostByte(Cycles start, std::uint8_t byte) override;
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    void setLineBitTime(Cycles cycles) override;

private:
    using Out = std::pair<Cycles, std::uint8_t>;

    void startProgram(Cycles at, const Registers& regs, std::uint16_t sp);
    std::optional<Out> runInner(Cycles limit);
    void applyEchoFaults(const Out& out);

    BusClock bus_;
    TargetMemory memory_;
    MonitorModel monitor_;
    std::unique_ptr<TargetProgram> program_;
    ProgramFactory factory_;
    FaultPlan faults_;
    Violations violations_;
    std::uint16_t stackPointer_ = MonitorModel::ResetStackPointer;
    bool powered_ = false;
    long hostBytes_ = 0;
    Cycles lineBit_ = CyclesPerBit;
    bool garbleNext_ = false;  // the rate changed: the next byte out is garbled
    long bytesAtRate_ = 0;     // host bytes since the rate changed
    // Host bytes with an echo fault, waiting for their echo: the first byte
    // the target begins to send after the host byte's stop bit.
    std::deque<std::pair<long, Cycles>> awaitingEcho_;  // byte number, end of its stop bit
    std::deque<Out> held_;                              // bytes to hand out before running on
};

}  // namespace sim
