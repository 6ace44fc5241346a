#pragma once

#include "link/StatusLog.h"
#include "loader/FastDownload.h"
#include "part/Clock.h"

#include <array>
#include <cstdint>
#include <vector>

// The checked loader's fast rates. The loader knows none of them: the host
// puts the line's parameters of the rate it asks for into the start frame
// ($0047-$004A, rxfirst, rxbit, txturn, txbit), and the speed switch takes
// them. A loader bit is 16 + 3 rxbit bus cycles (25 + 3 txbit sending), so
// a rate is a number of cycles a bit at every clock.
namespace loader {

struct FastRate {
    int cyclesPerBit;
    std::array<std::uint8_t, 4> params;
    // The fast download's two wait counts for the rate (firmware/boot.asm):
    // before the first sample and between two, 13 + 3 bit cycles a bit.
    std::array<std::uint8_t, 2> stream;
    bool operator==(const FastRate&) const = default;
};

// 57600 baud at the standard bus: 43 cycles against 42.7, 0.8 % slow. It
// samples some 30 to 60 % into each bit, as late as the count byte of a
// frame leaves it the time to be back on the line (firmware/checked.asm,
// take); a host some 4 % fast or slow against 57600 is taken.
inline constexpr FastRate Fast57600{43, {2, 9, 30, 6}, {13, 10}};
// Four times the monitor's rate, 38400 at the standard bus.
inline constexpr FastRate Fast38400{64, {7, 16, 50, 13}, {25, 17}};
// The fast download's counts for the monitor's own rate, 256 cycles a bit
// (the loader's parameters are not used at it).
inline constexpr FastRate MonitorRate{256, {0, 0, 0, 0}, {121, 81}};
// The loader's fast rates, fastest first.
inline constexpr FastRate LoaderRates[] = {Fast57600, Fast38400};

inline constexpr std::int32_t RateParamsAt = 0x0047;

// The loader's rate of `cyclesPerBit` cycles a bit; nothing for another.
const FastRate* loaderRate(int cyclesPerBit);

// The rate a port is set to for `rate` at `clock`'s bus: the bus over the
// cycles a bit, or the standard rate within 1 % of that (57600, not 57153,
// at the standard clock).
int portBaud(const part::TargetClock& clock, const FastRate& rate);
int portBaud(const Session& s, const FastRate& rate);

// The rates the switch tries, fastest first: those whose port rate is at
// most `limit` (0: no limit).
std::vector<FastRate> fastRates(const Session& s, int limit);

// Sets the port to `baud`. A port that cannot make it says so in the log
// at `level` ("The port cannot make N baud - why"): false.
bool setPortRate(Session& s, int baud, serial::Msg level = serial::Msg::Normal);

// `ram` with `rate`'s parameters in the start frame.
RamImage withRate(RamImage ram, const FastRate& rate);

}  // namespace loader
