#pragma once

#include "link/ByteExchange.h"
#include "session/Outcome.h"

#include <cstdint>
#include <map>
#include <vector>

namespace session {
class Session;
}

namespace loader {

using session::Outcome;
using session::Session;

// A RAM image: address -> byte.
using RamImage = std::map<std::int32_t, std::uint8_t>;

struct FastRate;

// Where the fast download that takes a rate holds its two wait counts
// (firmware/boot.asm, `first` and `bit`).
inline constexpr std::int32_t BootFirstAt = 0x005B;
inline constexpr std::int32_t BootBitAt = 0x005E;

// Who takes the host's bytes after RUN's echo went wrong: READSP, the
// monitor's command, is answered by the monitor with its echo and the two
// bytes of its stack pointer; the checked loader takes $0C for a frame's
// first byte and refuses it after its gap (staying in its main loop); the
// fast download takes it for some of its stream and answers nothing
// (Silent).
enum class Listener { Monitor, Loader, Silent, Unknown };
Listener whoListens(Session& s);

// Writes `ram` with the monitor's WRITE, IWRITE for a run of addresses,
// advancing the progress from `done` of `total` bytes. NoAnswer at the first
// byte without its echoes, Stopped at a stop between commands.
Outcome writeRam(Session& s, const RamImage& ram, long& done, long total);

// What a fast download is, as its loader file says.
struct BootStyle {
    bool takesRate = false;  // it takes the stream at a rate the host chose
    bool plainSum = false;   // its first sum is modulo 256, not 255
};

// Loads `loader` into RAM through its fast download `boot`: the monitor
// writes `boot` (its two sums, then its code) and runs it; it takes the
// loader's bytes from $0085 up to `end` (exclusive) streamed, led by two
// check bytes, and hands back to the monitor with its two sums, both 0 when
// the stream came in whole. A boot that takes a rate (`style.takesRate`) is
// streamed at each of `rates` that the port makes in turn, then at the
// monitor's rate, and waits for a last byte at the monitor's rate before it
// hands back; an older one takes the monitor's rate alone. A stream that
// did not come in whole is sent again (at the next rate), twice at most;
// then Mismatch. With `start` the
// monitor then RUNs the loader's main loop and the host sends it the start
// frame that the image holds below the stream (the loader's start-up code,
// as a CRC query of itself), taking its answer: Ok means the loader runs
// and waits for its first byte. Without, the monitor writes those bytes
// and the loader is left for RUN at its entry. Before anything is written,
// READSP must find the monitor's frame at $00FA, where RUN and the SWI
// leave the stack; elsewhere the SWI would overwrite the loader: Mismatch
// at once, with a line, and the caller writes the loader through the
// monitor instead (so also for an image without a start frame).
Outcome streamLoader(Session& s, const RamImage& boot, const RamImage& loader, std::int32_t end, bool start,
                     BootStyle style, const std::vector<FastRate>& rates);

}  // namespace loader
