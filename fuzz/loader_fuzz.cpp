// Arbitrary bytes as the loader file: the checked image found in it, its delay places
// read, the counts planned for a few clocks, the classic image's plan and the check that
// runs before a port opens. Besides the sanitizers' checks, each step's result is held
// against what its contract allows.
#include "FuzzFile.h"

#include "loader/Checked.h"
#include "loader/Delays.h"
#include "part/Part.h"
#include "srec/S2Records.h"

#include <QFileInfo>

#include <cstdint>
#include <set>
#include <string_view>

namespace {

using fuzz::require;
using loader::Bytes;
using loader::DelayPlace;

// The standard clock, a bus of 4 MHz and one of 1 MHz.
const part::TargetClock Clocks[] = {part::StandardClock, {8'000'000, 512}, {2'000'000, 512}};

void checkPlaces(const std::vector<DelayPlace>& places, const Bytes& table, const Bytes& ram)
{
    require(places.size() * 7 == table.size());
    std::set<loader::Delay> named;
    for (const DelayPlace& d : places) {
        named.insert(d.delay);
        if (d.place != 0) {
            require(ram.count(d.place) == 1 && d.cyclesPerCount > 0);
            const std::uint8_t opcode = ram.at(d.place - 1);
            require(opcode == 0xA6 || opcode == 0xAE);
        }
    }
    require(named.size() == 8);
}

// Counts go only to places the table names, which hold bytes of the image.
void checkCounts(const Bytes& counts, const std::vector<DelayPlace>& places, const Bytes& ram)
{
    std::set<std::int32_t> named;
    for (const DelayPlace& d : places)
        named.insert(d.place);
    for (const auto& [place, count] : counts) {
        require(named.count(place) == 1 && ram.count(place) == 1);
        require(count >= 1);
    }
}

void checkServed(const std::vector<DelayPlace>& places, const Bytes& ram)
{
    const auto range = loader::servedBuses(places);
    if (!range)
        return;
    const double standard = double(part::DefaultPart.busHz);
    require(range->lowest > 0 && range->lowest <= standard && standard <= range->highest);
    require(range->highest <= double(part::DefaultPart.busMaxHz));
    for (const double bus : {range->lowest, standard, range->highest}) {
        const auto counts = loader::delayCounts(places, bus);
        require(counts.has_value());
        checkCounts(*counts, places, ram);
    }
}

// One image and its table: read, planned for each clock.
void checkImage(const Bytes& ram, const Bytes& table)
{
    const auto places = loader::readDelayPlaces(table, ram);
    if (places) {
        checkPlaces(*places, table, ram);
        checkServed(*places, ram);
    }
    for (const part::TargetClock& clock : Clocks) {
        const loader::DelayPlan plan = loader::planDelays(ram, table, clock);
        require(!plan.refusal || plan.counts.empty());
        require(plan.counts.empty() || places);
        if (places)
            checkCounts(plan.counts, *places, ram);
        const Bytes counted = loader::withCounts(ram, plan);
        require(counted.size() == ram.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = fuzz::writeFile(QStringLiteral("Fp4.SX"), bytes);
    const QFileInfo info(path);

    if (const auto checked = loader::readCheckedLoader(path)) {
        require(checked->rowFrames() && checked->answersCrcQueries());
        checkImage(checked->ram, checked->places);
    }
    const auto s2 = srec::readS2Records(path);
    if (const auto classic = loader::readClassicImage(path); s2 && classic)
        checkImage(*classic, loader::underPrefix(*s2, loader::ClassicPlacesPrefix));
    for (const part::TargetClock& clock : Clocks) {
        const loader::DelayPlan classic = loader::planClassicDelays(path, clock);
        require(!classic.refusal || classic.counts.empty());
        const auto refusal = loader::checkClockFor(info.fileName(), info.path(), clock);
        require(!refusal || !refusal->isEmpty());
    }
    return 0;
}
