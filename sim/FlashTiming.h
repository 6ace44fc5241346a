#pragma once

#include "sim/SimTime.h"

namespace sim {

// The part's FLASH memory characteristics in bus cycles at the monitor's
// bus (2.4576 MHz: 1 us = 2.4576 cycles): minimums rounded up, maximums
// rounded down.
namespace flashTiming {
constexpr Cycles atLeast(long microseconds) { return (microseconds * CyclesPerSecond + 999'999) / 1'000'000; }
constexpr Cycles atMost(long microseconds) { return microseconds * CyclesPerSecond / 1'000'000; }

inline constexpr part::FlashTimes Times = part::Gp32.flash;

inline constexpr Cycles tNVS = atLeast(Times.tNVS);         // PGM/ERASE to HVEN setup time
inline constexpr Cycles tPGS = atLeast(Times.tPGS);         // program hold time
inline constexpr Cycles tPROG = atLeast(Times.tPROG);       // program time
inline constexpr Cycles tPROGMax = atMost(Times.tPROGMax);  // program time
inline constexpr Cycles tNVH = atLeast(Times.tNVH);         // high-voltage hold time
inline constexpr Cycles tNVHL = atLeast(Times.tNVHL);       // high-voltage hold time (mass erase)
inline constexpr Cycles tERASE = atLeast(Times.tERASE);     // page erase time
inline constexpr Cycles tMERASE = atLeast(Times.tMERASE);   // mass erase time
inline constexpr Cycles tRCV = atLeast(Times.tRCV);         // return to read time
inline constexpr Cycles tHVMax = atMost(Times.tHVMax);      // cumulative high voltage on one row
}  // namespace flashTiming

}  // namespace sim
