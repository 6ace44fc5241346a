#pragma once

#include "sim/SimTime.h"

namespace sim {

// Times of the MC68HC908GP32 data sheet's FLASH memory characteristics in
// bus cycles at 2.4576 MHz (1 us = 2.4576 cycles): minimums rounded up,
// maximums rounded down.
namespace flashTiming {
constexpr Cycles atLeast(long microseconds) { return (microseconds * 24576 + 9999) / 10000; }
constexpr Cycles atMost(long microseconds) { return microseconds * 24576 / 10000; }

inline constexpr Cycles tNVS = atLeast(10);       // PGM/ERASE to HVEN setup time, min 10 us
inline constexpr Cycles tPGS = atLeast(5);        // program hold time, min 5 us
inline constexpr Cycles tPROG = atLeast(30);      // program time, min 30 us
inline constexpr Cycles tPROGMax = atMost(40);    // program time, max 40 us
inline constexpr Cycles tNVH = atLeast(5);        // high-voltage hold time, min 5 us
inline constexpr Cycles tNVHL = atLeast(100);     // high-voltage hold time (mass erase), min 100 us
inline constexpr Cycles tERASE = atLeast(1000);   // page erase time, min 1 ms
inline constexpr Cycles tMERASE = atLeast(4000);  // mass erase time, min 4 ms
inline constexpr Cycles tRCV = atLeast(1);        // return to read time, min 1 us
inline constexpr Cycles tHVMax = atMost(4000);    // cumulative high voltage on one row, max 4 ms
}  // namespace flashTiming

}  // namespace sim
