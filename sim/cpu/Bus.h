#pragma once

#include "sim/core/SimTime.h"

#include <cstdint>

namespace sim {

// The address space as the CPU08 sees it. `at` is the bus cycle in which the
// access takes effect (see Cpu08: every access of an instruction is placed at
// the instruction's end), so devices behind the bus (the monitor pin, the
// flash controller) can keep their own time.
class Bus {
public:
    virtual ~Bus() = default;
    virtual std::uint8_t read(std::uint16_t address, Cycles at) = 0;
    virtual void write(std::uint16_t address, std::uint8_t value, Cycles at) = 0;
    // A read without side effects: the CPU uses it to look at the next opcode
    // before it decides whether the instruction fits into the time it may run.
    virtual std::uint8_t peek(std::uint16_t address) const = 0;
    // The read of an interrupt vector (SWI); a chip in monitor mode takes it
    // from elsewhere.
    virtual std::uint8_t readVector(std::uint16_t address, Cycles at) { return read(address, at); }
};

}  // namespace sim
