// The loaders' flash delays at the target's bus: the counts for a bus, the
// buses a loader serves, and the check of a loader file against a clock.
#include "loader/Delays.h"

#include "loader/Checked.h"
#include "part/Part.h"
#include "srec/ImageFiles.h"
#include "srec/LineReader.h"
#include "srec/S1Record.h"
#include "srec/S2Records.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <set>

namespace loader {

namespace {

constexpr std::size_t EntrySize = 7;    // the time, the place, fixed cycles, cycles a count
constexpr double MinimumMargin = 1.10;  // a wait with a minimum: a tenth above it
constexpr double WindowMargin = 0.03;   // tPROG: 3 % inside each end of its window

// The window of a time in microseconds; no maximum: 0.
struct Window {
    double least;
    double most;
};

Window windowOf(Delay d, const part::Part& p)
{
    const part::FlashTimes& t = p.flash;
    switch (d) {
    case Delay::Nvs:
        return {double(t.tNVS), 0};
    case Delay::Pgs:
        return {double(t.tPGS), 0};
    case Delay::Prog:
    case Delay::ProgLast:
        return {double(t.tPROG), double(t.tPROGMax)};
    case Delay::Nvh:
        return {double(t.tNVH), 0};
    case Delay::Nvhl:
        return {double(t.tNVHL), 0};
    case Delay::Rcv:
        return {double(t.tRCV), 0};
    case Delay::Merase:
        return {double(t.tMERASE), 0};
    }
    return {0, 0};
}

bool inWindow(Delay d, double us, const part::Part& p)
{
    const Window w = windowOf(d, p);
    if (w.most == 0)
        return us >= w.least * MinimumMargin;
    return us >= w.least * (1 + WindowMargin) && us <= w.most * (1 - WindowMargin);
}

double microseconds(const DelayPlace& d, int count, double busHz)
{
    return double(d.fixedCycles + d.cyclesPerCount * count) * 1e6 / busHz;
}

// How far the worst of the place's windowed waits is from its window's middle.
double offMiddle(const std::vector<const DelayPlace*>& waits, int count, double busHz, const part::Part& p)
{
    double worst = 0;
    for (const DelayPlace* d : waits) {
        const Window w = windowOf(d->delay, p);
        if (w.most != 0)
            worst = std::max(worst, std::abs(microseconds(*d, count, busHz) - (w.least + w.most) / 2));
    }
    return worst;
}

// The count for the waits of one place: among those that put every one of
// them in its window, the nearest to the middle of a window with two ends,
// or else the smallest.
std::optional<int> countFor(const std::vector<const DelayPlace*>& waits, double busHz, const part::Part& p)
{
    const bool windowed = std::any_of(waits.begin(), waits.end(),
                                      [&p](const DelayPlace* d) { return windowOf(d->delay, p).most != 0; });
    std::optional<int> best;
    for (int count = 1; count <= 255; ++count) {
        const bool fits = std::all_of(waits.begin(), waits.end(), [&](const DelayPlace* d) {
            return inWindow(d->delay, microseconds(*d, count, busHz), p);
        });
        if (!fits)
            continue;
        if (!windowed)
            return count;
        if (!best || offMiddle(waits, count, busHz, p) < offMiddle(waits, *best, busHz, p))
            best = count;
    }
    return best;
}

// The longest of the waits that make `d`, in microseconds.
double longest(const std::vector<DelayPlace>& places, const Bytes& counts, double busHz, Delay d)
{
    double us = 0;
    for (const DelayPlace& p : places)
        if (p.delay == d)
            us = std::max(us, delayMicroseconds(p, counts, busHz));
    return us;
}

// A row of 64 bytes under high voltage: tPGS, 63 tPROG, the last byte's, tNVH.
bool rowWithinHighVoltage(const std::vector<DelayPlace>& places, const Bytes& counts, double busHz, const part::Part& p)
{
    const double us = longest(places, counts, busHz, Delay::Pgs)
                      + (p.rowSize - 1) * longest(places, counts, busHz, Delay::Prog)
                      + longest(places, counts, busHz, Delay::ProgLast) + longest(places, counts, busHz, Delay::Nvh);
    return us <= double(p.flash.tHVMax) * (1 - WindowMargin);
}

QString megahertz(double hz, int decimals) { return QString::number(hz / 1e6, 'f', decimals); }

// A clock as users write it: "4.9152", "8.0", "7.3728".
QString clockText(double hz)
{
    QString text = QString::number(hz / 1e6, 'f', 6);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

QString outsideRange(const BusRange& range, const part::TargetClock& clock)
{
    // The range as said: its ends rounded inwards to 0.1 MHz.
    const double lowest = std::ceil(range.lowest / 1e5) * 1e5;
    const double highest = std::floor(range.highest / 1e5) * 1e5;
    const double k = double(clock.oscHz) / clock.busHz();
    return QStringLiteral(
               "The loader serves external clocks of %1 to %2 MHz with divide %3 (the bus at %4 to %5 MHz): "
               "%6 MHz is outside")
        .arg(megahertz(lowest * k, 1), megahertz(highest * k, 1), QString::number(clock.divide), megahertz(lowest, 1),
             megahertz(highest, 1), clockText(double(clock.oscHz)));
}

QString standardOnly(const QString& why, const part::TargetClock& clock)
{
    return why
           + QStringLiteral(
                 ": it serves only the clock it was made for, 4.9152 MHz with divide 512 or 9.8304 MHz "
                 "with divide 1024 (the bus at 2.4576 MHz): %1 MHz with divide %2 is another")
                 .arg(clockText(double(clock.oscHz)), QString::number(clock.divide));
}

bool served(const std::vector<DelayPlace>& places, double busHz, const part::Part& p)
{
    return busHz <= double(p.busMaxHz) && delayCounts(places, busHz, p).has_value();
}

std::int32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::int32_t(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::optional<std::vector<DelayPlace>> readDelayPlaces(const Bytes& table, const Bytes& ram)
{
    std::vector<std::uint8_t> bytes;
    std::int32_t next = table.empty() ? 0 : table.begin()->first;
    for (const auto& [address, value] : table) {
        if (address != next++)
            return std::nullopt;  // a gap: not the table as it was made
        bytes.push_back(value);
    }
    if (bytes.empty() || bytes.size() % EntrySize != 0)
        return std::nullopt;
    std::vector<DelayPlace> places;
    std::set<Delay> named;
    for (std::size_t at = 0; at < bytes.size(); at += EntrySize) {
        const int code = bytes[at];
        if (code < int(Delay::Nvs) || code > int(Delay::Merase))
            return std::nullopt;
        DelayPlace d{Delay(code), word(bytes, at + 1), word(bytes, at + 3), word(bytes, at + 5)};
        if (d.place != 0) {
            // The count is the operand of lda # or ldx #, and at least one
            // cycle a count: a count that does nothing is no place.
            const auto operand = ram.find(d.place);
            const auto opcode = ram.find(d.place - 1);
            if (operand == ram.end() || opcode == ram.end() || (opcode->second != 0xA6 && opcode->second != 0xAE)
                || d.cyclesPerCount == 0)
                return std::nullopt;
        }
        named.insert(d.delay);
        places.push_back(d);
    }
    if (named.size() != std::size_t(Delay::Merase))
        return std::nullopt;
    return places;
}

std::optional<Bytes> delayCounts(const std::vector<DelayPlace>& places, double busHz, const part::Part& p)
{
    std::map<std::int32_t, std::vector<const DelayPlace*>> byPlace;
    for (const DelayPlace& d : places) {
        if (d.place == 0) {
            if (!inWindow(d.delay, microseconds(d, 0, busHz), p))
                return std::nullopt;
        } else {
            byPlace[d.place].push_back(&d);
        }
    }
    Bytes counts;
    for (const auto& [place, waits] : byPlace) {
        const auto count = countFor(waits, busHz, p);
        if (!count)
            return std::nullopt;
        counts[place] = std::uint8_t(*count);
    }
    if (!rowWithinHighVoltage(places, counts, busHz, p))
        return std::nullopt;
    return counts;
}

double delayMicroseconds(const DelayPlace& d, const Bytes& counts, double busHz)
{
    const auto it = counts.find(d.place);
    return microseconds(d, it == counts.end() ? 0 : it->second, busHz);
}

std::optional<BusRange> servedBuses(const std::vector<DelayPlace>& places, const part::Part& p)
{
    const double standard = double(p.busHz);
    if (!served(places, standard, p))
        return std::nullopt;
    // Out from the standard bus in steps of 100 kHz, then 10 kHz, then 1 kHz.
    auto edge = [&](double direction) {
        double bus = standard;
        for (const double step : {100e3, 10e3, 1e3})
            while (served(places, bus + direction * step, p))
                bus += direction * step;
        return bus;
    };
    return BusRange{edge(-1), edge(+1)};
}

DelayPlan planDelays(const Bytes& ram, const Bytes& table, const part::TargetClock& clock, const part::Part& p)
{
    if (table.empty()) {
        if (clock.standardBus())
            return {};
        return {{}, standardOnly(QStringLiteral("The loader file names no places for its delays"), clock)};
    }
    const auto places = readDelayPlaces(table, ram);
    if (!places) {
        if (clock.standardBus())
            return {};
        return {{}, standardOnly(QStringLiteral("The loader file's delay places are damaged"), clock)};
    }
    const auto range = servedBuses(*places, p);
    const double bus = clock.busHz();
    if (!range) {
        // Its own places put a flash time outside its window at the bus it
        // was made for: a faulty file, at every clock.
        return {{},
                QStringLiteral("The loader file's delay places give a flash time outside the data sheet's window "
                               "even at the bus of 2.4576 MHz: the loader is not downloaded")};
    }
    if (bus < range->lowest || bus > range->highest || !served(*places, bus, p))
        return {{}, outsideRange(*range, clock)};
    return {*delayCounts(*places, bus, p), std::nullopt};
}

Bytes withCounts(Bytes ram, const DelayPlan& plan)
{
    for (const auto& [place, count] : plan.counts)
        ram[place] = count;
    return ram;
}

Bytes underPrefix(const Bytes& s2, std::int32_t prefix)
{
    Bytes bytes;
    const std::int32_t base = prefix << 16;
    for (auto it = s2.lower_bound(base); it != s2.end() && it->first < base + 0x10000; ++it)
        bytes[it->first - base] = it->second;
    return bytes;
}

std::optional<Bytes> readClassicImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    srec::LineReader reader(file);
    Bytes ram;
    std::string line;
    while (reader.next(line))
        if (const auto rec = srec::ParseS1Line(line))
            for (std::size_t k = 0; k < rec->Data.size(); ++k)
                ram[rec->Address + std::int32_t(k)] = rec->Data[k];
    if (reader.failed())
        return std::nullopt;
    return ram;
}

DelayPlan planClassicDelays(const QString& path, const part::TargetClock& clock, const part::Part& p)
{
    const auto ram = readClassicImage(path);
    const auto s2 = srec::readS2Records(path);
    if (!ram || !s2)
        return {};  // the download finds the file unreadable and says so
    return planDelays(*ram, underPrefix(*s2, ClassicPlacesPrefix), clock, p);
}

std::optional<QString> checkClockFor(const QString& loaderFile, const QString& programDir,
                                     const part::TargetClock& clock, const part::Part& p)
{
    const QString path = QDir(programDir).filePath(loaderFile);
    // What is no regular file (a FIFO would block the read) is the
    // download's to report.
    if (!srec::unreadableReason(path).empty())
        return std::nullopt;
    const auto classic = readClassicImage(path);
    const auto s2 = srec::readS2Records(path);
    if (!classic || !s2)
        return std::nullopt;
    std::optional<BusRange> common;
    std::optional<QString> refusal;
    auto check = [&](const Bytes& ram, const Bytes& table) {
        if (ram.empty())
            return;
        DelayPlan plan = planDelays(ram, table, clock, p);
        if (plan.refusal && !refusal)
            refusal = plan.refusal;
        // The message names the buses that every image serves.
        if (const auto places = readDelayPlaces(table, ram)) {
            if (const auto range = servedBuses(*places, p)) {
                if (!common)
                    common = range;
                common->lowest = std::max(common->lowest, range->lowest);
                common->highest = std::min(common->highest, range->highest);
            }
        }
    };
    check(*classic, underPrefix(*s2, ClassicPlacesPrefix));
    if (const auto checked = readCheckedLoader(path))
        check(checked->ram, checked->places);
    if (refusal && common && refusal->startsWith(QStringLiteral("The loader serves")))
        return outsideRange(*common, clock);
    return refusal;
}

}  // namespace loader
