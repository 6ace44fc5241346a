#pragma once

#include "part/Clock.h"
#include "part/Part.h"
#include "sim/Wire.h"
#include "sim/core/Faults.h"
#include "sim/core/TargetMemory.h"

#include <optional>
#include <string>
#include <vector>

namespace vtarget {

enum class Core { LoaderModel, Cpu };

struct Options {
    bool pace = false;
    std::string flashFile;                       // empty: flash not kept
    std::string statsFile;                       // where to write the line time at exit
    std::optional<sim::SecurityBytes> security;  // stored at $FFF6-$FFFD
    sim::FaultPlan faults;
    Core core = Core::Cpu;
    bool cop = false;             // the COP runs (CPU-level target only)
    bool vtst = true;             // monitor mode entered with the high voltage on IRQ
    double baudErrorPercent = 0;  // the host's bit time off by this much (CPU-level target only)
    int latencyMs = 0;            // the host's bytes arrive as through an adapter with this latency timer; 0: at once
    int packetBytes = sim::Wire::FullPacket;      // with latencyMs: a full packet of that adapter; 0: the timer alone
    part::TargetClock clock;                      // OSC1 and the monitor's divide: the target's bus and line
    const part::Part* part = &part::DefaultPart;  // the part it plays
    bool listParts = false;
    bool help = false;
    bool version = false;
};

// Reads the command line (without the program name). On error returns
// nothing and sets `error` to a one-line message; so does an option that
// the chosen target cannot honour.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string usage();

// Every option that parseOptions takes, for checking the usage text.
std::vector<std::string> optionNames();

}  // namespace vtarget
