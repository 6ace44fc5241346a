#pragma once

#include "loader/LoaderCommands.h"
#include "loader/Operations.h"

#include <array>
#include <cstdint>
#include <functional>

// What both protocols share: rows read back through the loader's read
// command, and the start of a programming.
namespace loader {

using Row = std::array<std::uint8_t, ReplySize>;

// One row through the loader's read command.
Outcome readRow(Session& s, std::int32_t address, Row& row);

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
