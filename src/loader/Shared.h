#pragma once

#include "loader/LoaderCommands.h"
#include "loader/Operations.h"
#include "part/Part.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What both protocols share: how the handshake, the erase, the read-back and
// the programming show and count what their frames did. The frames are each
// protocol's own.
namespace loader {

using Row = std::array<std::uint8_t, ReplySize>;

// One row through the classic loader's read command.
Outcome readRow(Session& s, std::int32_t address, Row& row);

// Reads `rows` consecutive rows from `address` into `bytes` (64 a row), at
// most `rowsAtOnce` in one call: the classic read command or the checked
// frames' reads.
struct RowReader {
    int rowsAtOnce = 1;
    std::function<Outcome(std::int32_t address, int rows, std::vector<std::uint8_t>& bytes)> read;
};

// The rows of `scope` by their index in the image.
std::function<bool(int)> rowsOf(const srec::FlashImage& image, VerifyScope scope);

// Hands the rows that `wanted` picks, in address order, to `visit` in runs
// of at most `most` consecutive rows (the index of the first, the count); a
// stop takes effect between runs.
Outcome forEachRun(Session& s, const std::function<bool(int)>& wanted, int most,
                   const std::function<Outcome(int index, int rows)>& visit);

// The handshake's 64 bytes, as `next` gives them (nothing: none came), in
// the dump 16 a line; then "Handshake ok" and its caption.
Outcome showHandshake(Session& s, const std::function<std::optional<int>()>& next);

// What follows a mass erase that the loader has answered: the flash may be
// programmed again; a secured part is powered down first.
Outcome erased(Session& s);

// FLBPR, the block-protect register: a flash byte, $FF once erased. A mass
// erase is not taken while it protects a block, which it can only while the
// part was entered without the high voltage on IRQ.
inline constexpr std::int32_t FlbprAddress = part::Gp32.flbpr;

// Whether a mass erase took, by what FLBPR reads after it: Ok for $FF;
// otherwise Refused, with the line that says the flash was not erased.
Outcome eraseTook(Session& s, int flbpr);

// verifyAndCount and readFlash with the rows read by `reader`.
Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report, const RowReader& reader);
Outcome readFlash(Session& s, srec::FlashImage& image, const RowReader& reader);

// Compares `row`, read from the image's row at `index`, with the image,
// byte by byte as the verify compares; counts what differs into `report`
// and logs the first difference as the verify does.
void compareRow(Session& s, int index, const Row& row, VerifyReport& report);

// How a counting verify ended: Mismatch when a byte differed, otherwise Ok
// with "Verify OK" logged and shown.
Outcome verifyEnded(Session& s, const VerifyReport& report);

// A programming of the session's image with one protocol's frames: refuses a
// second one without an erase (tHV), sends each non-blank row below $FFC0
// with `sendRow` (its index in the image), a stop taking effect between rows,
// then the vector block with `sendVectors`; logs and shows it as the
// programming does.
Outcome programWith(Session& s, const std::function<Outcome(int index)>& sendRow,
                    const std::function<Outcome()>& sendVectors);

// The frame step, then RUN: the downloaded loader starts at its entry.
Outcome runAtEntry(Session& s);

}  // namespace loader
