#pragma once

#include "session/Outcome.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace session {
class Session;
}
namespace srec {
class FlashImage;
}

// The operations of the flash loader: its download and start through the
// monitor, and what the running loader does. Each runs to its end on the
// calling thread, reports through the session's log and captions, and
// returns how it ended. Callers run them inside Session::runExclusive.
namespace loader {

using session::Outcome;
using session::Session;

// Downloads the algorithm FILE (a bare name is looked up in the program's
// directory) into target RAM; startAlgorithm also sets the stacked PC and
// runs it.
Outcome downloadAlgorithm(Session& s, const QString& file);
Outcome startAlgorithm(Session& s, const QString& file);
// Reads every line of the algorithm FILE, as the download's first reading
// does, and sends nothing: BadFile, with the download's log lines, for a
// file the download would refuse.
Outcome checkAlgorithm(Session& s, const QString& file);

// Reads 64 bytes from ADDRESS (hexadecimal) into the dump: the loader answers.
Outcome handshake(Session& s, const QString& address);

// Mass erase. On a locked part the port is closed afterwards.
Outcome erase(Session& s);

// Reads the user FILE into `image` and checks it: only a regular file, at
// least one record, every data byte where the GP32 has flash. S-records,
// Intel HEX (.hex, .ihx) or raw binary (.bin, its first byte at `offset`).
// BadFile, with the log line that says why, when it cannot be used; a file
// that cannot be opened leaves the image as it was.
Outcome readUserFile(Session& s, const QString& file, srec::FlashImage& image, std::uint32_t offset = 0);

// Programs the session's image (already read and checked): every non-blank
// row, then the vector block. programFile reads FILE into it first, then
// programs it with `program` (the classic frames when none is given); a
// second programming without an erase is refused before the file is read.
Outcome program(Session& s);
Outcome programFile(Session& s, const QString& file, const std::function<Outcome()>& program = {});

// Reads back every non-blank row of the session's image and compares it;
// stops at the first byte that differs.
Outcome verify(Session& s);

// What a verify of every row found.
struct VerifyReport {
    int differing = 0;          // bytes that differ
    std::int32_t firstAt = -1;  // address of the first, -1 when none
};

// Which rows a counting verify reads back: those the image holds data for,
// or every row that holds flash (blank rows of the image must read $FF).
enum class VerifyScope { ImageRows, EveryRow };

// Reads back the rows of `scope` and counts the bytes that differ. Mismatch
// when any does; the first is also logged as the verify logs it.
Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report);

// Reads every row that holds flash ($8000-$FDFF, FLBPR's row, the vectors'
// row) into `image`; the rest of it stays $FF. Refused on a locked part,
// whose flash reads as garbage.
Outcome readFlash(Session& s, srec::FlashImage& image);

}  // namespace loader
