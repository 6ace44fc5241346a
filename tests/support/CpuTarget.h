#pragma once

#include "part/Clock.h"
#include "sim/InProcessTarget.h"
#include "sim/core/FlashTimesSeen.h"
#include "sim/vtarget/CpuProgram.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The in-process virtual target with the CPU-level core at `clock`: the
// downloaded code runs at its bus, and `log` keeps what it did to the flash,
// the times it gave the flash among it (log->flashTimes). Hand t.port() and
// t.clock() to the host side; the host's port must run at the clock's
// monitor rate (clock.monitorPortBaud()) to get through.
struct CpuTarget {
    explicit CpuTarget(const part::TargetClock& clock = part::StandardClock, vtarget::CpuOptions options = {})
        : t(clock)
        , log(std::make_shared<vtarget::CpuRunLog>())
    {
        t.setProgramFactory(vtarget::cpuCoreFactory(log, options));
    }

    sim::InProcessTarget t;
    std::shared_ptr<vtarget::CpuRunLog> log;
};

// The measured flash times that lie outside the data sheet's windows, a
// line each ("tPROG 21.0-21.0 us, window 30-40 us"); empty when all lie
// inside. A kind the code never gave is not checked.
inline std::vector<std::string> outsideFlashWindows(const sim::FlashTimesSeen& seen)
{
    constexpr part::FlashTimes d = part::Gp32.flash;
    constexpr double None = -1;
    struct Window {
        const char* name;
        const sim::FlashTimesSeen::Span& span;
        double min, max;
    };
    const Window windows[] = {
        {"tNVS", seen.tNVS, double(d.tNVS), None},
        {"tPGS", seen.tPGS, double(d.tPGS), None},
        {"tPROG", seen.tPROG, double(d.tPROG), double(d.tPROGMax)},
        {"tNVH", seen.tNVH, double(d.tNVH), None},
        {"tNVHL", seen.tNVHL, double(d.tNVHL), None},
        {"tERASE", seen.tERASE, double(d.tERASE), None},
        {"tMERASE", seen.tMERASE, double(d.tMERASE), None},
        {"tRCV", seen.tRCV, double(d.tRCV), None},
        {"high voltage on a row", seen.rowHighVoltage, 0, double(d.tHVMax)},
    };
    std::vector<std::string> out;
    for (const Window& w : windows) {
        if (w.span.count == 0 || (w.span.min >= w.min && (w.max == None || w.span.max <= w.max)))
            continue;
        char line[128];
        if (w.max == None)
            std::snprintf(line, sizeof line, "%s %.1f-%.1f us, at least %.0f us", w.name, w.span.min, w.span.max,
                          w.min);
        else
            std::snprintf(line, sizeof line, "%s %.1f-%.1f us, window %.0f-%.0f us", w.name, w.span.min, w.span.max,
                          w.min, w.max);
        out.push_back(line);
    }
    return out;
}

}  // namespace testing_support
