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
Outcome writeRam(Session& s, const RamImage& ram, long& done, long total);

// Loads `loader` into RAM through its fast download `boot` (the monitor
// writes and runs `boot`, which takes the loader's bytes above it streamed
// at 9600 baud with their sum and hands back to the monitor), then writes
// the loader's bytes below it through the monitor. The stream covers the
// RAM up to `end` (exclusive), around the monitor's stack. A stream that
// came in damaged is sent again, twice at most; then Mismatch. Before
// anything is written, READSP must find the monitor's frame at $00FA, at
// the top of the stack the stream goes around; elsewhere the stream would
// overwrite it: Mismatch at once, with a line, and the caller writes the
// loader through the monitor instead.
Outcome streamLoader(Session& s, const RamImage& boot, const RamImage& loader, std::int32_t end);

}  // namespace loader
