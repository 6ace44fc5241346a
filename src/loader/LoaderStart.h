#pragma once

#include "loader/FastDownload.h"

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
Outcome startStreamed(Session& s, const StartFrame& start);

}  // namespace loader
