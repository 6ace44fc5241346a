#pragma once

#include "link/ByteExchange.h"
#include "session/Outcome.h"

#include <cstdint>
#include <map>

namespace session {
class Session;
}

namespace loader {

using session::Outcome;
using session::Session;

// A RAM image: address -> byte.
using RamImage = std::map<std::int32_t, std::uint8_t>;

// Writes `ram` with the monitor's WRITE, IWRITE for a run of addresses,
// advancing the progress from `done` of `total` bytes. NoAnswer at the first
// byte without its echoes, Stopped at a stop between commands.
// Gives a program that RUN has just started the time to reach its first
// wait for a byte (a tick); false when something came meanwhile.
bool startsListening(serial::ByteExchange& x);

Outcome writeRam(Session& s, const RamImage& ram, long& done, long total);

// Loads `loader` into RAM through its fast download `boot` (the monitor
// writes and runs `boot`, which takes the loader's bytes above it streamed
// at 9600 baud with their sum and hands back to the monitor), then writes
// the loader's bytes below it through the monitor. The stream covers the
// RAM up to `end` (exclusive), around the monitor's stack. A stream that
// came in damaged is sent again, twice at most; then Mismatch.
Outcome streamLoader(Session& s, const RamImage& boot, const RamImage& loader, std::int32_t end);

}  // namespace loader
