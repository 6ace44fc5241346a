#pragma once

#include "PrintNames.h"
#include "sim/Wire.h"
#include "sim/core/Faults.h"
#include "sim/core/Violation.h"

// The virtual target's values in failure messages (see PrintNames.h).
namespace sim {

inline void PrintTo(LineKind k, std::ostream* os)
{
    testing_support::printName<LineKind::Dead>(k, {"Target", "EchoOnly", "Dead"}, os);
}

inline void PrintTo(EchoFault::Kind k, std::ostream* os)
{
    testing_support::printName<EchoFault::Kind::Stray>(k, {"Drop", "Corrupt", "Stray"}, os);
}

inline void PrintTo(Violation::Kind k, std::ostream* os) { *os << kindName(k); }

inline void PrintTo(WireRecord::From f, std::ostream* os)
{
    testing_support::printName<WireRecord::From::Target>(f, {"Host", "Target"}, os);
}

}  // namespace sim
