#include "sim/vtarget/CpuHook.h"

#if HC08_VTARGET_HAVE_CPU
#include "sim/cpu/CpuProgram.h"
#endif

namespace vtarget {

sim::ProgramFactory cpuProgramFactory()
{
#if HC08_VTARGET_HAVE_CPU
    return sim::cpu::programFactory();
#else
    return {};
#endif
}

}  // namespace vtarget
