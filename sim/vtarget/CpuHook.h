#pragma once

#include "sim/TargetProgram.h"

namespace vtarget {

// The program factory of the CPU-level core (it executes the downloaded
// code from the stacked PC) when the core is linked into hc08-vtarget;
// empty otherwise.
sim::ProgramFactory cpuProgramFactory();

}  // namespace vtarget
