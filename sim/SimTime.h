#pragma once

#include "part/Part.h"

#include <cstdint>

namespace sim {

// Simulated time, counted in bus cycles of the target's monitor clock
// (2.4576 MHz). At that clock one bit at 9600 baud is exactly 256 cycles and
// one 10 ms tick exactly 24576 cycles, so every figure of the line is exact.
using Cycles = std::int64_t;

inline constexpr Cycles CyclesPerSecond = part::Gp32.busHz;
inline constexpr Cycles CyclesPerBit = CyclesPerSecond / part::Gp32.monitorBaud;  // 256
inline constexpr Cycles CyclesPerByte = 10 * CyclesPerBit;                        // start, 8 data, stop
inline constexpr Cycles CyclesPerTick = CyclesPerSecond / 100;                    // 10 ms

static_assert(CyclesPerBit * part::Gp32.monitorBaud == CyclesPerSecond && CyclesPerTick * 100 == CyclesPerSecond);

inline constexpr double toSeconds(Cycles c) { return double(c) / double(CyclesPerSecond); }

}  // namespace sim
