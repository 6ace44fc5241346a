#pragma once

#include "loader/Operations.h"
#include "part/Part.h"

#include <QString>

#include <cstdint>
#include <optional>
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

// The loader starts at the monitor's rate (9600 at the standard clock),
// bus / 256 at every clock; its fast rates are in loader/FastRates.h.
int monitorBaud(const Session& s);

// The frame of `command` at `address` with `bytes` (1 to 64) and its CRC.
std::vector<std::uint8_t> frame(std::uint8_t command, std::int32_t address, std::span<const std::uint8_t> bytes);

// What a frame is called in the log: "Row 8000 damaged on the line, sent
// again", "No answer to the row at 8000".
struct Subject {
    QString name;    // Row 8000
    QString object;  // the row at 8000
};

// How one frame went.
enum class Reply {
    Answered,    // a whole answer: $A5 and what the frame asks for, or $3C and two bytes
    Refused,     // $5A three times: nothing was done, and the loader is at the monitor's rate now
    Unclear,     // a wrong or missing echo or answer byte: what the loader did is not known
    PortFailed,  // the port itself failed (logged by the exchange)
};

// Sends `frame` once and takes its answer into `answer`: the status, then
// `more` bytes after $A5 and two after any other. After anything but a whole
// answer the line is left to fall silent for at least `settleTicks`, so that
// nothing the loader still sends meets the next frame. A refusal takes the
// port to the monitor's rate with the loader.
Reply exchange(Session& s, std::span<const std::uint8_t> frame, int more, std::vector<std::uint8_t>& answer,
               int settleTicks);

// After an unclear exchange at the fast rate the loader may have refused it
// and be at the monitor's rate already, or still be at the fast one: the
// host goes to the monitor's rate for the rest of the run, where the loader
// is after at most one more refusal.
void fallBackToMonitorRate(Session& s);

// The same, unless the loader shows that it still listens at the fast
// rate: a CRC query of the vector block, answered whole there, keeps the
// host there too. To a loader at the monitor's rate the query's bytes are
// bytes at its own rate that begin no frame it knows (see the .cpp), and it
// refuses them.
void findLoaderRate(Session& s);

// The port and the session at `baud`, where the loader listens.
void followLoaderTo(Session& s, int baud);

// A loader found at the monitor's rate after it ran at a fast one is
// taken back there, when its start frame leads into its start-up after any
// frame: the start frame, then the switch, to the first of the session's
// loader rates that takes its sync (the others are given up). One taken
// back that fell again before it carried a frame gives that rate up first.
// exchange() does this before every frame.
void regainRate(Session& s);

// Sends a frame that does no harm when repeated (a query, the erase) until
// it is answered $A5, at most four times, each retry logged. NoAnswer,
// logged, when it never was; `answer` as exchange() gives it.
inline constexpr int SettleTicks = 5;
Outcome ask(Session& s, std::span<const std::uint8_t> frame, int more, const Subject& subject,
            std::vector<std::uint8_t>& answer, int settleTicks = SettleTicks);

// The CRC-16 of each of `blocks` (1 to 256) consecutive blocks of `size`
// bytes (1 to 256) from `address`, through one CRC query.
Outcome queryCrcs(Session& s, std::int32_t address, int blocks, int size, const Subject& subject,
                  std::vector<std::uint16_t>& crcs);

// Reads `count` bytes (even, at most 512) from `address`: a CRC query of
// two-byte blocks, each CRC turned back into the two bytes it came from.
// The answer has no check of its own: a flash read is checked with rowsRead.
Outcome readBytes(Session& s, std::int32_t address, int count, std::vector<std::uint8_t>& bytes);

// Reads whole rows of flash (`count` a multiple of 64) and checks them with
// the CRC of each row, reading again (three times at most) where an answer
// byte was damaged on the way.
Outcome readRows(Session& s, std::int32_t address, int count, std::vector<std::uint8_t>& bytes);

// Where the loader's last high voltage ended (its RAM at $00F3): a row
// frame's address plus its count, FLBPR after an erase, $FFFF before either.
// Read until two answers agree (four queries at most); nothing when they
// never did.
std::optional<std::uint16_t> highVoltageEnd(Session& s);

}  // namespace loader::checked
