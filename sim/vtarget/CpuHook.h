#pragma once

#include "sim/TargetProgram.h"

namespace vtarget {

// The program factory of the CPU-level core (it executes the downloaded
// code from the stacked PC); flash violations and CPU halts go to standard
// error.
sim::ProgramFactory cpuProgramFactory();

}  // namespace vtarget
