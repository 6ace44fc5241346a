// hc08-vtarget: a virtual 68HC908GP32 in monitor mode on a pseudo-terminal.

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include "part/PartList.h"
#include "sim/Hc08Target.h"
#include "sim/vtarget/CpuHook.h"
#include "sim/vtarget/FlashFile.h"
#include "sim/vtarget/Options.h"
#include "sim/vtarget/Pty.h"
#include "sim/vtarget/Server.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>

namespace {

constexpr int ExitUsage = 2;

int fail(const std::string& message)
{
    std::fprintf(stderr, "hc08-vtarget: %s\n", message.c_str());
    return ExitUsage;
}

// SIGTERM and SIGINT arrive on a descriptor, so the server's one ppoll()
// sees them and can save the flash before it exits.
int blockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL);  // timed answers wake on time, not up to 50 us late
#endif
    std::string error;
    const auto options = vtarget::parseOptions({argv + 1, argv + argc}, error);
    if (!options)
        return fail(error + " (see --help)");
    if (options->help) {
        std::fputs(vtarget::usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("hc08-vtarget %s\n", HC08_VERSION);
        return 0;
    }
    if (options->listParts) {
        for (const part::Part& p : part::Parts)
            std::printf("%s\n", part::listLine(p).c_str());
        return 0;
    }
    // The models play the GP32, the part table's one row so far: a part of
    // another row reaches them here once they take one.
    if (options->part != &part::Gp32)
        return fail("the virtual target plays the " + std::string(part::Gp32.name) + " only, not the "
                    + std::string(options->part->name));

    vtarget::Diagnostics diagnostics;
    sim::Hc08Target target{sim::BusClock(options->clock)};
    target.setFaults(options->faults);
    target.memory().setBlockProtectBypass(options->vtst);
    auto cpuLog = std::make_shared<vtarget::CpuRunLog>();
    if (options->core == vtarget::Core::Cpu)
        target.setProgramFactory(
            vtarget::cpuProgramFactory(diagnostics, {options->cop, options->baudErrorPercent}, cpuLog));
    if (!options->flashFile.empty()) {
        error = vtarget::loadFlash(options->flashFile, target.memory());
        if (!error.empty())
            return fail(error);
    }
    if (options->security)
        target.memory().setSecurityBytes(*options->security);

    const int signalFd = blockStopSignals();
    if (signalFd < 0)
        return fail("cannot set up signals");
    auto pty = vtarget::Pty::open(error);
    if (!pty)
        return fail(error);

    std::printf("%s\n", pty->slavePath().c_str());
    std::fflush(stdout);

    vtarget::Server server(*options, *pty, target, signalFd, diagnostics, cpuLog.get());
    return server.run();
}
