#include "sim/vtarget/CpuHook.h"

namespace vtarget {

sim::ProgramFactory cpuProgramFactory(Diagnostics& diagnostics, const CpuOptions& options,
                                      std::shared_ptr<CpuRunLog> log)
{
    if (!log)
        log = std::make_shared<CpuRunLog>();
    log->onProblem = [&diagnostics](const std::string& event) { diagnostics.report(event); };
    return cpuCoreFactory(log, options);
}

}  // namespace vtarget
