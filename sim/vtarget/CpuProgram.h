#pragma once

#include "sim/TargetProgram.h"
#include "sim/cpu/FlashController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtarget {

// What the CPU-level runs did, gathered across RUNs (each RUN starts a run
// of its own). For tests and for hc08-vtarget's report on standard error.
struct CpuRunLog {
    std::vector<sim::FlashViolation> flashViolations;  // steps the flash would not take
    std::vector<std::string> flashOperations;          // "programmed row $8040 (64 bytes)", "mass erase"
    int framingErrors = 0;  // bytes the code drove on PTA0 whose stop bit was low
    std::vector<std::string> halts;  // "illegal opcode $xx at $yyyy", "STOP at $yyyy"
    int runs = 0;
    std::function<void(const std::string& event)> onProblem;  // called for each violation and halt
};

// The program factory of the CPU-level target: after RUN the CPU08 core
// executes, instruction by instruction, the code that the stacked PC points
// at, on a 68HC908GP32 (sim::Gp32) that starts from the RAM, flash and
// security state the monitor left. The flash it programs or erases is
// copied back into the target's memory as soon as an operation completes.
// A PC outside RAM and flash (the monitor's own ROM, which is not modelled)
// leaves the target silent.
sim::ProgramFactory cpuCoreFactory(std::shared_ptr<CpuRunLog> log = nullptr);

}  // namespace vtarget
