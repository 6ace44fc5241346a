#pragma once

#include "sim/core/TargetProgram.h"
#include "sim/cpu/FlashController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtarget {

// What the CPU-level runs did, gathered across RUNs (each RUN starts a run
// of its own). For tests and for hc08-vtarget's report on standard error.
struct CpuRunLog {
    std::vector<sim::FlashViolation> flashViolations;  // steps the flash (or the chip) would not take
    std::vector<std::string> flashOperations;          // "programmed row $8040 (64 bytes)", "mass erase"
    int framingErrors = 0;                             // bytes the code drove on PTA0 whose stop bit was low
    std::vector<std::string> halts;                    // "STOP before $yyyy", "a jump into the monitor ROM at $yyyy"
    std::vector<std::string> resets;                   // "illegal address $yyyy", "COP", "illegal opcode $xx at $yyyy"
    int monitorEntries = 0;                            // SWIs that gave the chip back to the monitor
    int runs = 0;
    sim::FlashTimesSeen flashTimes;  // the flash times the code gave, in us at the target's bus
    std::function<void(const std::string& event)> onProblem;  // called for each violation, halt and reset
    std::function<std::uint8_t(std::uint16_t)> peek;          // the running chip's memory; empty between runs
    // Each read of PTA0 as an input: the reading instruction's address, the
    // cycle, and the start edge of the host byte on the line then, if any.
    std::function<void(std::uint16_t pc, sim::Cycles at, std::optional<sim::Cycles> byteStart)> onLineRead;
};

// How the chip is set up beyond what the monitor left.
struct CpuOptions {
    // The COP runs, as when VTST is off IRQ after the monitor entry; a
    // program that neither disables it (CONFIG1's first write) nor clears
    // it is reset. Off by default: VTST on IRQ holds the COP off.
    bool cop = false;
    // The host's bit time as the chip samples it is off by this many
    // percent (negative: the host is fast).
    double baudErrorPercent = 0.0;
};

// The program factory of the CPU-level target: after RUN the CPU08 core
// executes, instruction by instruction, the code that the stacked PC points
// at, on a 68HC908GP32 (sim::Gp32) that starts from the RAM, flash, CONFIG1
// and security state the monitor left. The flash it programs or erases is
// copied back into the target's memory as soon as an operation completes;
// its violations are recorded with the target's. An SWI, a reset the code
// causes (illegal address or opcode, COP) gives the chip back to the
// monitor. A PC outside RAM and flash leaves the target silent. The chip
// runs at the target's bus (RunContext::bus), where its flash times are
// checked and measured.
sim::ProgramFactory cpuCoreFactory(std::shared_ptr<CpuRunLog> log = nullptr, CpuOptions options = {});

}  // namespace vtarget
