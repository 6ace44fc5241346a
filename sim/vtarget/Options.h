#pragma once

#include "sim/Faults.h"
#include "sim/TargetMemory.h"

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
    bool help = false;
};

// Reads the command line (without the program name). On error returns
// nothing and sets `error` to a one-line message.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string usage();

}  // namespace vtarget
