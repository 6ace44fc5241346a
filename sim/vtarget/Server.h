#pragma once

#include "sim/Hc08Target.h"
#include "sim/Wire.h"
#include "sim/vtarget/CpuProgram.h"
#include "sim/vtarget/Diagnostics.h"
#include "sim/vtarget/Options.h"
#include "sim/vtarget/Pty.h"
#include "sim/vtarget/RealTimeDriver.h"

#include <deque>

namespace vtarget {

// Serves the virtual target on a pseudo-terminal until a signal ends it.
// Blocks in ppoll() on the signal, the host's bytes, the opening of the
// slave, the next event of the model and the next summary of repeated
// diagnostics; never polls on a timer.
class Server {
public:
    // `cpuLog`: what the CPU-level core did, for the statistics (may be null).
    Server(const Options& options, Pty& pty, sim::Hc08Target& target, int signalFd, Diagnostics& diagnostics,
           const CpuRunLog* cpuLog = nullptr);

    // Returns the exit status: 0 after SIGTERM or SIGINT.
    int run();

private:
    bool waitOnce();  // false when a signal asked to stop
    void onWatch();
    bool hostPresent() const { return holders_ > 0 && !hungUp_; }
    void onMaster(short revents);
    void followHostRate();
    void sendPending();
    void reportViolations();
    void saveIfChanged();
    void saveFlash();
    void saveStats();

    const Options& options_;
    Pty& pty_;
    sim::Hc08Target& target_;
    sim::Wire wire_;
    RealTimeDriver driver_;
    int signalFd_;
    Diagnostics& diagnostics_;
    const CpuRunLog* cpuLog_;
    int holders_ = 0;  // open descriptors of the slave
    bool hungUp_ = false;
    std::deque<std::uint8_t> pending_;  // for the host, not yet taken by the pty
    unsigned long savedChanges_;
    std::size_t violationsReported_ = 0;
};

}  // namespace vtarget
