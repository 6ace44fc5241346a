#pragma once

#include "loader/Operations.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// The checked loader's frames on the wire (docs/loader-protocol.md): every
// frame is `cmd hi lo n d1..dn crcH crcL`, answered with a status and what
// the frame asks for. For the operations of loader/Checked.h.
namespace loader::checked {

namespace Command {
inline constexpr std::uint8_t Row = 0xA1;
inline constexpr std::uint8_t Erase = 0xA2;
inline constexpr std::uint8_t CrcQuery = 0xA4;
}  // namespace Command

namespace Status {
inline constexpr int Done = 0xA5;
inline constexpr int Damaged = 0x5A;
inline constexpr int NotARow = 0x3C;
}  // namespace Status

// The frame of `command` at `address` with `bytes` (1 to 64) and its CRC.
std::vector<std::uint8_t> frame(std::uint8_t command, std::int32_t address, std::span<const std::uint8_t> bytes);

// What a frame is called in the log: "Row 8000 damaged on the line, sent
// again", "No answer to the row at 8000".
struct Subject {
    QString name;    // Row 8000
    QString object;  // the row at 8000
};

// Sends `frame` and takes its answer into `answer`: the status, then `more`
// bytes after $A5 and two after any other status. A frame refused as
// damaged, or spoiled on the line, is sent again, at most three times, each
// counted in `resent`; one answered $A5 or $3C never is (a row frame has then
// been programmed, or judged no flash). NoAnswer, logged, when the loader
// fell silent or refused it every time.
Outcome ask(Session& s, std::span<const std::uint8_t> frame, int more, const Subject& subject,
            std::vector<std::uint8_t>& answer, int& resent);

// The CRC-16 of each of `blocks` (1 to 256) consecutive blocks of `size`
// bytes (1 to 256) from `address`, through one CRC query.
Outcome queryCrcs(Session& s, std::int32_t address, int blocks, int size, const Subject& subject,
                  std::vector<std::uint16_t>& crcs);

// Reads `count` bytes (even, at most 512) from `address`: a CRC query of
// two-byte blocks, each CRC turned back into the two bytes it came from.
Outcome readBytes(Session& s, std::int32_t address, int count, std::vector<std::uint8_t>& bytes);

}  // namespace loader::checked
