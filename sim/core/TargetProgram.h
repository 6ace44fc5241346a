#pragma once

#include "sim/core/Faults.h"
#include "sim/core/SimTime.h"
#include "sim/core/TargetMemory.h"
#include "sim/core/Violation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sim {

// The registers that the monitor's RUN restores from its stacked frame.
struct Registers {
    std::uint8_t h = 0;
    std::uint8_t ccr = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint16_t pc = 0;
};

// What a program that runs after RUN is given.
struct RunContext {
    Cycles at;         // RUN's echo has ended; the program starts here
    Registers regs;    // as restored from the frame
    std::uint16_t sp;  // the stack pointer after the frame was pulled
    TargetMemory& memory;
    Violations& violations;
    const FaultPlan& faults;
    BusClock bus = StandardBus;  // the target's bus, at which its times are kept
};

// The chip leaves a program for its monitor: after an SWI (the monitor
// pushes H, sends a break and takes commands) or after a reset the code
// caused (the monitor waits for the security bytes again).
struct MonitorEntry {
    enum class Kind { Swi, Reset };
    Kind kind;
    Cycles at;             // when the monitor takes over
    std::uint16_t sp = 0;  // Swi: the stack pointer after the SWI's pushes
    std::uint8_t h = 0;    // Swi: H, which the monitor pushes
};

// What the target runs once the monitor has left: on the wire it is driven
// exactly as a WireDevice (see there), and it tells the real-time driver
// when it will next do something by itself.
class TargetProgram {
public:
    virtual ~TargetProgram() = default;
    virtual void hostByte(Cycles start, std::uint8_t byte) = 0;
    virtual std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) = 0;
    // The time of the next event that needs no host byte (a byte it will
    // send, a received byte still to handle), or nothing while it only waits.
    virtual std::optional<Cycles> nextEventTime() const = 0;
    // The host's bit time (see WireDevice::setLineBitTime).
    virtual void setLineBitTime(Cycles cycles) = 0;
    // Set once the program has given the chip back to the monitor; the
    // target then drops the program.
    virtual std::optional<MonitorEntry> monitorEntry() const { return std::nullopt; }
};

// Chooses what runs after RUN; nothing means the target stays silent.
using ProgramFactory = std::function<std::unique_ptr<TargetProgram>(const RunContext&)>;

}  // namespace sim
