#pragma once

#include "part/Clock.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The loaders' flash delays at the target's bus. A loader counts its waits
// in bus cycles; its file names, for each wait, where the wait's count sits
// in the loader's RAM image and how the wait's cycles follow from it
// (docs/loader-protocol.md, "Delay places"). Before an image is downloaded
// the host puts there the counts for its bus, so that every flash time
// stays inside the data sheet's window at every bus the loader serves.
namespace loader {

// RAM address -> byte.
using Bytes = std::map<std::int32_t, std::uint8_t>;

// The time a wait makes, by its code in the file.
enum class Delay : std::uint8_t {
    Nvs = 1,       // PGM or ERASE to HVEN: tNVS
    Pgs = 2,       // HVEN to the first byte: tPGS
    Prog = 3,      // a byte to the next: tPROG
    ProgLast = 4,  // the last byte to PGM cleared: tPROG
    Nvh = 5,       // PGM cleared to HVEN cleared: tNVH
    Nvhl = 6,      // ERASE cleared to HVEN cleared, mass erase: tNVHL
    Rcv = 7,       // HVEN cleared to the next read: tRCV
    Merase = 8,    // HVEN to ERASE cleared, mass erase: tMERASE
};

// One wait: its cycles are fixedCycles + cyclesPerCount * the count at
// `place` (a RAM address; 0 for a wait without a count).
struct DelayPlace {
    Delay delay = Delay::Nvs;
    std::int32_t place = 0;
    long fixedCycles = 0;
    long cyclesPerCount = 0;
};

// The table of places as the file holds it (its bytes by address, from its
// first entry on, seven bytes an entry): nothing when it is not whole, names
// an unknown time, misses one, or names a place whose byte in `ram` is not
// the operand of an immediate load.
std::optional<std::vector<DelayPlace>> readDelayPlaces(const Bytes& table, const Bytes& ram);

// The counts (place -> count, 1 to 255) for `busHz`: each wait inside the
// window of `p`'s data sheet with a margin (the middle of tPROG's window, a tenth above each
// minimum), the row's high voltage within tHV. Nothing when the bus cannot
// be served so.
std::optional<Bytes> delayCounts(const std::vector<DelayPlace>& places, double busHz,
                                 const part::Part& p = part::DefaultPart);

// The microseconds `d` makes with `counts` at `busHz`.
double delayMicroseconds(const DelayPlace& d, const Bytes& counts, double busHz);

// The buses a loader serves on `p`: from its standard bus down and up as
// far as it is served (found in steps of 100, 10, then 1 kHz), up to the
// part's fastest bus (8 MHz on the GP32).
struct BusRange {
    double lowest = 0;
    double highest = 0;
};
std::optional<BusRange> servedBuses(const std::vector<DelayPlace>& places, const part::Part& p = part::DefaultPart);

// What a loader image needs at `clock`: the counts to put into it, or why it
// cannot serve that clock. `table` is the image's table of places (empty
// when the file has none): an image without one serves the standard bus
// alone, as it is.
struct DelayPlan {
    Bytes counts;
    std::optional<QString> refusal;
};
DelayPlan planDelays(const Bytes& ram, const Bytes& table, const part::TargetClock& clock,
                     const part::Part& p = part::DefaultPart);

// `ram` with the counts of `plan` put in.
Bytes withCounts(Bytes ram, const DelayPlan& plan);

// The S2 address prefixes of the tables of places (S2 address $PPxxxx).
inline constexpr std::int32_t ClassicPlacesPrefix = 0x03;
inline constexpr std::int32_t CheckedPlacesPrefix = 0x04;

// The bytes of the S2 records `s2` under `prefix`, by their 16-bit address.
Bytes underPrefix(const Bytes& s2, std::int32_t prefix);

// The S1 records of the loader file at PATH: the classic loader's RAM
// image. Nothing when the file cannot be read whole.
std::optional<Bytes> readClassicImage(const QString& path);

// The plan of the classic image of the loader file at PATH (its S1
// records, its table of places at $03xxxx) for `clock`.
DelayPlan planClassicDelays(const QString& path, const part::TargetClock& clock,
                            const part::Part& p = part::DefaultPart);

// Whether the loader FILE (looked up in `programDir` as the download does)
// can serve `clock`: nothing when it can (or when the file cannot be read:
// the download says so), otherwise the message that says why not, with the
// range it serves. Every loader image of the file must serve it. Called
// before the port is opened.
std::optional<QString> checkClockFor(const QString& loaderFile, const QString& programDir,
                                     const part::TargetClock& clock, const part::Part& p = part::DefaultPart);

}  // namespace loader
