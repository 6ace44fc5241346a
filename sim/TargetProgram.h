#pragma once

#include "sim/Faults.h"
#include "sim/SimTime.h"
#include "sim/TargetMemory.h"
#include "sim/Violation.h"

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
    Cycles at;                 // RUN's echo has ended; the program starts here
    Registers regs;            // as restored from the frame
    std::uint16_t sp;          // the stack pointer after the frame was pulled
    TargetMemory& memory;
    Violations& violations;
    const FaultPlan& faults;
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
};

// Chooses what runs after RUN; nothing means the target stays silent.
using ProgramFactory = std::function<std::unique_ptr<TargetProgram>(const RunContext&)>;

}  // namespace sim
