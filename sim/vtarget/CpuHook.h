#pragma once

#include "sim/TargetProgram.h"
#include "sim/vtarget/CpuProgram.h"
#include "sim/vtarget/Diagnostics.h"

namespace vtarget {

// The program factory of the CPU-level core (it executes the downloaded
// code from the stacked PC); flash violations, CPU halts and resets go to
// `diagnostics`, which must outlive the factory.
sim::ProgramFactory cpuProgramFactory(Diagnostics& diagnostics, const CpuOptions& options);

}  // namespace vtarget
