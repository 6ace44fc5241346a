#pragma once

#include "part/Clock.h"
#include "part/Part.h"

#include <ostream>

// The part description's values in failure messages (see PrintNames.h).
namespace part {

inline void PrintTo(const TargetClock& c, std::ostream* os) { *os << c.oscHz << " Hz / " << c.divide; }

inline void PrintTo(const Part& p, std::ostream* os) { *os << p.name; }

}  // namespace part
