#pragma once

#include "loader/LoaderCommands.h"
#include "loader/Operations.h"

#include <array>
#include <cstdint>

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

// Before a programming sends anything: refuses a second one without an
// erase (a row may take 4 ms of high voltage between erases, tHV), logs the
// start and sets the controls. False when refused.
bool beginProgramming(Session& s);

}  // namespace loader
