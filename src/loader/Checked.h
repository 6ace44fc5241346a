#pragma once

#include "loader/FastRates.h"
#include "loader/Operations.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// The loader's checked frames (docs/loader-protocol.md): streamed rows with a
// CRC-16, answered with a status and the CRC read back; the mass erase; CRC
// queries, which verify and, over two-byte blocks, read; the switch to a
// fast rate. Spoken only to a loader whose file says it speaks them: nothing is
// probed on the wire. That loader knows no classic command, so once it runs
// every operation on it is one of these.
namespace loader {

// The loader image that speaks the checked frames: the S2 records of the
// algorithm file ($01xxxx for RAM address xxxx), with its signature; its
// fast download, when the file has one ($02xxxx); and its table of delay
// places ($04xxxx, see loader/Delays.h), when the file has one.
struct CheckedLoader {
    std::map<std::int32_t, std::uint8_t> ram;     // RAM address -> byte
    std::map<std::int32_t, std::uint8_t> boot;    // the same, of the fast download
    std::map<std::int32_t, std::uint8_t> places;  // the table's bytes by address
    // As this host speaks to it: the switch's bit is cleared for a loader
    // of version 1 and for one without a start frame.
    std::uint8_t capabilities = 0;
    static constexpr std::uint8_t SpeedSwitch = 0x04;
    // Its fast download takes the stream at a rate the host chose.
    static constexpr std::uint8_t RatedStream = 0x08;
    // Its fast download keeps the first of its two sums modulo 256, which
    // sees a $00 taken for $FF.
    static constexpr std::uint8_t PlainSum = 0x10;
    // Its start frame leads into the start-up after any frame: a loader
    // that fell to the monitor's rate is taken back to its fast one.
    static constexpr std::uint8_t Rearms = 0x40;
    // The fast rate whose parameters the start frame carries as downloaded.
    FastRate rate = Fast38400;
    // The fast rates the run may use, fastest first (the stream of a fast
    // download that takes a rate tries them).
    std::vector<FastRate> rates;
    bool rowFrames() const { return (capabilities & 0x01) != 0; }
    bool answersCrcQueries() const { return (capabilities & 0x02) != 0; }
    bool canSpeedUp() const { return (capabilities & SpeedSwitch) != 0; }
    bool streamsAtRate() const { return (capabilities & RatedStream) != 0; }
    bool rearms() const { return (capabilities & Rearms) != 0; }
    BootStyle bootStyle() const { return {streamsAtRate(), (capabilities & PlainSum) != 0}; }
};

// The checked image of the algorithm FILE (looked up as the download does),
// when its signature is there and it takes row frames and CRC queries.
std::optional<CheckedLoader> findCheckedLoader(const Session& s, const QString& file);
// The same of the file at PATH.
std::optional<CheckedLoader> readCheckedLoader(const QString& path);

// Downloads the checked image into RAM (through its fast download when there
// is one, else byte by byte through the monitor), with the delay counts for
// the session's clock put in, and starts it: the fast download RUNs its main
// loop and sends it its start frame, otherwise the stacked PC is set to its
// entry and RUN. An image that cannot serve the clock is refused with a line
// (BadFile) before anything is sent.
Outcome startCheckedLoader(Session& s, const CheckedLoader& loader);
// The download alone (the session notes that the checked loader is in RAM;
// the fast download has the monitor write the start-up code that the start
// frame would carry), and RUN with the tick the loader takes to start
// listening.
Outcome downloadCheckedLoader(Session& s, const CheckedLoader& loader);
Outcome runCheckedLoader(Session& s);

// Asks the loader for each of `rates` in turn until one takes its sync,
// where the port makes it: only as the first thing after its start. Between
// two, and after the last that failed, the start frame goes again (with the
// next rate's parameters): the loader waits in main with its hook still
// going into the start-up. Ok at whichever rate both ended at (the
// monitor's when no sync came); `baud` tells which. NoAnswer when the start
// frame sent again was not answered. A loader whose start frame leads into
// its start-up after any frame is taken back to the rate that took the
// sync whenever it falls to the monitor's (checked::regainRate).
Outcome speedUp(Session& s, int& baud, const std::vector<FastRate>& rates);

// Proves that the line carries the loader's frames whole at its present
// rate: five frames with every byte value, each answered with its CRC. One
// failure is sent again; a second at a fast rate gives that rate up for the
// next (38400, then the monitor's), where the line is proved again; at the
// monitor's rate it ends the run, logged, with nothing changed on the
// target: Refused (NoAnswer when the port failed, Stopped on a stop).
Outcome proveLink(Session& s);

// The handshake and the mass erase of loader/Operations.h, with the same
// log lines, dump and captions, through the checked frames. The erase
// comes only after the line has been proved (proveLink).
Outcome handshakeChecked(Session& s, const QString& address);
Outcome eraseChecked(Session& s);

// Programs the session's image with row frames: every non-blank row, then the
// vector block. A refused frame is sent again, at most three times; after an
// answer that did not come whole the loader is asked what it did with the
// frame first (docs/loader-protocol.md), so a row is never programmed twice.
// `resent` counts the frames sent again.
Outcome programChecked(Session& s, int& resent);

// Compares the CRC of each row that `wanted` picks (by its index in the
// image) with the image's, 64 rows a query; a row that differs is read back
// in full to count its bytes into `report`, as verifyAndCount does. `done`
// hears the index past each query's rows.
Outcome compareRowsByCrc(Session& s, const std::function<bool(int)>& wanted, VerifyReport& report,
                         const std::function<void(int end)>& done = {});

// That compare of each row of `scope`, logged and shown as the verify.
Outcome verifyChecked(Session& s, VerifyScope scope, VerifyReport& report);

// verifyAndCount and readFlash of loader/Operations.h, the rows read through
// the checked frames, several rows a frame.
Outcome verifyCheckedByReading(Session& s, VerifyScope scope, VerifyReport& report);
Outcome readFlashChecked(Session& s, srec::FlashImage& image);

}  // namespace loader
