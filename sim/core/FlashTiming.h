#pragma once

#include "sim/core/SimTime.h"

namespace sim {

// The part's FLASH memory characteristics in bus cycles at a bus: minimums
// rounded up, maximums rounded down, so that a time in whole cycles passes
// a limit exactly when it passes the limit in microseconds.
struct FlashLimits {
    Cycles tNVS;      // PGM/ERASE to HVEN setup time
    Cycles tPGS;      // program hold time
    Cycles tPROG;     // program time
    Cycles tPROGMax;  // program time
    Cycles tNVH;      // high-voltage hold time
    Cycles tNVHL;     // high-voltage hold time (mass erase)
    Cycles tERASE;    // page erase time
    Cycles tMERASE;   // mass erase time
    Cycles tRCV;      // return to read time
    Cycles tHVMax;    // cumulative high voltage on one row

    static constexpr FlashLimits at(const BusClock& bus)
    {
        constexpr part::FlashTimes t = part::Gp32.flash;
        auto min = [&bus](long us) { return bus.atLeast(us, 1'000'000); };
        auto max = [&bus](long us) { return bus.atMost(us, 1'000'000); };
        return {min(t.tNVS),  min(t.tPGS),   min(t.tPROG),   max(t.tPROGMax), min(t.tNVH),
                min(t.tNVHL), min(t.tERASE), min(t.tMERASE), min(t.tRCV),     max(t.tHVMax)};
    }
};

// The limits at the standard clock (2.4576 MHz: 1 us = 2.4576 cycles).
namespace flashTiming {
inline constexpr part::FlashTimes Times = part::Gp32.flash;
inline constexpr FlashLimits Standard = FlashLimits::at(StandardBus);

inline constexpr Cycles tNVS = Standard.tNVS;
inline constexpr Cycles tPGS = Standard.tPGS;
inline constexpr Cycles tPROG = Standard.tPROG;
inline constexpr Cycles tPROGMax = Standard.tPROGMax;
inline constexpr Cycles tNVH = Standard.tNVH;
inline constexpr Cycles tNVHL = Standard.tNVHL;
inline constexpr Cycles tERASE = Standard.tERASE;
inline constexpr Cycles tMERASE = Standard.tMERASE;
inline constexpr Cycles tRCV = Standard.tRCV;
inline constexpr Cycles tHVMax = Standard.tHVMax;
}  // namespace flashTiming

}  // namespace sim
