#pragma once

#include "part/Clock.h"
#include "part/Part.h"

#include <algorithm>
#include <cstdint>

namespace sim {

// Simulated time, counted in bus cycles of the target. The monitor's line
// runs at the bus / 256 at every clock, so a monitor bit is 256 cycles and
// a byte 2560 whatever the clock. The figures in seconds below are those of
// the standard clock (2.4576 MHz bus, 9600 baud), where a 10 ms tick is
// exactly 24576 cycles; a target at another clock converts with its BusClock.
using Cycles = std::int64_t;

inline constexpr Cycles CyclesPerBit = 256;
inline constexpr Cycles CyclesPerByte = 10 * CyclesPerBit;  // start, 8 data, stop

inline constexpr Cycles CyclesPerSecond = part::Gp32.busHz;     // at the standard clock
inline constexpr Cycles CyclesPerTick = CyclesPerSecond / 100;  // 10 ms at the standard clock

static_assert(CyclesPerBit * part::Gp32.monitorBaud == CyclesPerSecond && CyclesPerTick * 100 == CyclesPerSecond);

inline constexpr double toSeconds(Cycles c) { return double(c) / double(CyclesPerSecond); }

// The target's bus as simulated time meets real time: cycles to and from
// nanoseconds and microseconds, a port's baud rate as a bit time, the 10 ms
// tick. The bus is OSC1 / 2 (divide 512) or OSC1 / 4 (divide 1024); the
// arithmetic is exact in integers, rounded the way each caller says.
class BusClock {
public:
    constexpr BusClock() = default;
    constexpr explicit BusClock(const part::TargetClock& clock)
        : clock_(clock)
    { }

    constexpr const part::TargetClock& target() const { return clock_; }
    constexpr double hz() const { return clock_.busHz(); }

    // The cycles in `amount` units of 1 / `perSecond` s (1'000'000: us).
    constexpr Cycles atLeast(std::int64_t amount, std::int64_t perSecond) const
    {
        return scale(amount, perSecond, true);
    }
    constexpr Cycles atMost(std::int64_t amount, std::int64_t perSecond) const
    {
        return scale(amount, perSecond, false);
    }
    constexpr Cycles fromNanoseconds(std::int64_t ns) const { return atLeast(ns, 1'000'000'000); }
    constexpr Cycles fromMicroseconds(std::int64_t us) const { return atLeast(us, 1'000'000); }
    constexpr Cycles fromMilliseconds(std::int64_t ms) const { return atLeast(ms, 1'000); }
    constexpr Cycles perSecond() const { return atMost(1, 1); }

    // Real time of `c` cycles, rounded down.
    constexpr std::int64_t nanoseconds(Cycles c) const { return unscale(c, 1'000'000'000); }
    constexpr std::int64_t microseconds(Cycles c) const { return unscale(c, 1'000'000); }
    constexpr double micros(Cycles c) const { return double(c) * 1e6 / hz(); }
    constexpr double seconds(Cycles c) const { return double(c) / hz(); }

    // The bit time of a port at `baud`, to the nearest cycle: 256 at the
    // monitor's rate.
    constexpr Cycles bitFor(long baud) const { return Cycles(hz() / double(baud) + 0.5); }
    // The 10 ms tick, to the nearest cycle (one at least).
    constexpr Cycles tick() const { return std::max<Cycles>(1, (scale(1, 50, false) + 1) / 2); }

private:
    constexpr std::int64_t perCycle() const { return clock_.divide == 1024 ? 4 : 2; }  // OSC1 periods a cycle

    // amount / perSecond seconds * oscHz / perCycle, split so that no
    // product overflows.
    constexpr Cycles scale(std::int64_t amount, std::int64_t perSecond, bool up) const
    {
        const std::int64_t osc = clock_.oscHz;
        const std::int64_t whole = amount / perSecond * osc;  // OSC1 periods of the whole seconds
        const std::int64_t rest = amount % perSecond;
        const std::int64_t num = whole % perCycle() * perSecond + rest * osc;
        const std::int64_t den = perCycle() * perSecond;
        return whole / perCycle() + (up ? (num + den - 1) / den : num / den);
    }
    constexpr std::int64_t unscale(Cycles c, std::int64_t perSecond) const
    {
        const std::int64_t periods = c * perCycle();
        const std::int64_t osc = clock_.oscHz;
        return periods / osc * perSecond + periods % osc * perSecond / osc;
    }

    part::TargetClock clock_ = part::StandardClock;
};

inline constexpr BusClock StandardBus{};

static_assert(StandardBus.perSecond() == CyclesPerSecond && StandardBus.tick() == CyclesPerTick);
static_assert(StandardBus.bitFor(part::Gp32.monitorBaud) == CyclesPerBit);

}  // namespace sim
