#pragma once

#include "loader/FastDownload.h"
#include "loader/FastRates.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The steps of the fast download that the monitor and the streamed loader
// take part in (loader/FastDownload.cpp).
namespace loader {

// "Algorithm download stopped, the port failed: ..."
QString portFailedLine();

// Points the stacked PC at `pc`; after an echo that went wrong, once more
// when the monitor is back at its commands (a PC byte does no harm written
// twice). NoAnswer when neither went through, or the port failed.
Outcome frameStep(Session& s, std::uint16_t pc);

// Where the checked image holds its start frame: $0041 up to the frame's
// CRC slot at $0085, which the host fills.
inline constexpr std::int32_t StartFrameAt = 0x0041;
inline constexpr std::int32_t StartFrameEnd = 0x0085;

// The start frame's bytes of `ram` ($00 where it has none), as the session
// keeps them.
std::vector<std::uint8_t> startBytes(const RamImage& ram);

// The start frame that the loader's image holds from `from` up to `to`: a
// CRC query of one block (its header, then k = 1 and s), the CRC of the s
// bytes it asks for being the answer. Nothing when the image holds none.
struct StartFrame {
    std::vector<std::uint8_t> bytes;  // with its CRC
    std::uint16_t crc = 0;            // the answer's
};
std::optional<StartFrame> startFrameOf(const RamImage& loader, std::int32_t from, std::int32_t to);

// RUNs the streamed loader at its main loop and sends it the start frame,
// taking its answer (see there). Ok: the loader listens for its first byte.
// `branches`: the stacked PC leads there already (the stream's BRA after
// the fast download's SWI), and RUN goes without the frame step.
Outcome startStreamed(Session& s, const StartFrame& start, bool branches = false);

// Sends the start frame and takes its answer, which must carry the CRC of
// the code: Ok means the loader went into its start-up, or was in its main
// loop with the hook spent (either way it takes frames now). NoAnswer, with
// a line, otherwise.
Outcome sendStart(Session& s, const StartFrame& start);

// The start frame of the checked loader in RAM (the session's copy of its
// bytes), with `rate`'s parameters in it; the session keeps those bytes as
// sent from now on.
std::optional<StartFrame> sessionStartFrame(Session& s, const FastRate& rate);

}  // namespace loader
