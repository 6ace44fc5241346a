#pragma once

#include "sim/core/TargetProgram.h"
#include "sim/vtarget/CpuProgram.h"
#include "sim/vtarget/Diagnostics.h"

namespace vtarget {

// The program factory of the CPU-level core (it executes the downloaded
// code from the stacked PC); flash violations, CPU halts and resets go to
// `diagnostics`, which must outlive the factory. What the runs did is
// gathered in `log` (one of its own unless given).
sim::ProgramFactory cpuProgramFactory(Diagnostics& diagnostics, const CpuOptions& options,
                                      std::shared_ptr<CpuRunLog> log = nullptr);

}  // namespace vtarget
