#pragma once

#include "PrintNames.h"
#include "sim/cpu/Cpu08.h"
#include "sim/cpu/Gp32.h"

#include <cstdio>

// The CPU-level target's values in failure messages (see PrintNames.h).
namespace sim {

inline void PrintTo(Cpu08State s, std::ostream* os)
{
    testing_support::printName<Cpu08State::IllegalOpcode>(s, {"Running", "Waiting", "Stopped", "IllegalOpcode"}, os);
}

inline void PrintTo(Gp32::Leave l, std::ostream* os)
{
    testing_support::printName<Gp32::Leave::IntoRom>(l, {"Swi", "IllegalAddress", "Cop", "IntoRom"}, os);
}

inline void PrintTo(const Cpu08Registers& r, std::ostream* os)
{
    char b[64];
    std::snprintf(b, sizeof b, "A=$%02X H:X=$%02X%02X CCR=$%02X SP=$%04X PC=$%04X", r.a, r.h, r.x, r.ccr, r.sp, r.pc);
    *os << b;
}

}  // namespace sim
