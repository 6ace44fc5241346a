#include "sim/vtarget/CpuHook.h"

#include "sim/vtarget/CpuProgram.h"

#include <cstdio>

namespace vtarget {

sim::ProgramFactory cpuProgramFactory()
{
    auto log = std::make_shared<CpuRunLog>();
    log->onProblem = [](const std::string& event) { std::fprintf(stderr, "hc08-vtarget: %s\n", event.c_str()); };
    return cpuCoreFactory(log);
}

}  // namespace vtarget
