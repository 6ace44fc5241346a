#pragma once

#include "sim/core/SimTime.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace sim {

// A target on the monitor's single wire, as the host side drives it. The
// wire itself (the line echo of the host's own bytes) belongs to the
// transport, not to the device.
class WireDevice {
public:
    virtual ~WireDevice() = default;

    // The host opened the line: the target powers on in monitor mode.
    virtual void powerOn(Cycles now) = 0;

    // The host put `byte` on the wire: its start bit begins at `start`, its
    // stop bit ends 10 bit times later (see setLineBitTime).
    virtual void hostByte(Cycles start, std::uint8_t byte) = 0;

    // Runs the device up to `limit`. When it finishes sending a byte at or
    // before `limit` it stops right there and returns the end of that byte's
    // stop bit and the byte; otherwise it runs to `limit` and returns nothing.
    virtual std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) = 0;

    // The host's port changed its rate: its bytes take 10 * `cycles` from
    // now on, and it reads the device's bytes at that bit time.
    virtual void setLineBitTime(Cycles cycles) = 0;
};

}  // namespace sim
