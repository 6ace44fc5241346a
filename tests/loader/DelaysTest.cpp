// The loaders' delay counts for the target's bus: the places the committed
// loader file names, the counts and the times they make across the buses,
// the refusals, and the download with the counts put in.
#include "LoaderFixture.h"

#include "loader/Checked.h"
#include "loader/Delays.h"
#include "srec/S2Records.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using loader::Delay;
using loader::DelayPlace;
using part::TargetClock;

namespace {

const QString LoaderFile = QStringLiteral(HC08_FIRMWARE_SX);

struct Image {
    const char* name;
    loader::Bytes ram;
    loader::Bytes table;
};

// The classic image (S1 records, places at $03xxxx) and the checked one
// ($01xxxx, places at $04xxxx) of the committed file.
std::vector<Image> images()
{
    const auto s2 = srec::readS2Records(LoaderFile);
    const auto checked = loader::readCheckedLoader(LoaderFile);
    EXPECT_TRUE(s2 && checked);
    if (!s2 || !checked)
        return {};
    loader::Bytes classic;
    QFile f(LoaderFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("S1"))
            continue;
        const int count = line.mid(2, 2).toInt(nullptr, 16);
        const int address = line.mid(4, 4).toInt(nullptr, 16);
        for (int k = 0; k < count - 3; ++k)
            classic[address + k] = std::uint8_t(line.mid(8 + 2 * k, 2).toInt(nullptr, 16));
    }
    return {{"classic", classic, loader::underPrefix(*s2, loader::ClassicPlacesPrefix)},
            {"checked", checked->ram, checked->places}};
}

std::vector<DelayPlace> placesOf(const Image& image)
{
    const auto places = loader::readDelayPlaces(image.table, image.ram);
    EXPECT_TRUE(places.has_value()) << image.name;
    return places.value_or(std::vector<DelayPlace>{});
}

// The data sheet's window of each time, without the host's margins.
bool insideDataSheet(Delay d, double us)
{
    const auto& t = part::Gp32.flash;
    switch (d) {
    case Delay::Nvs:
        return us >= double(t.tNVS);
    case Delay::Pgs:
        return us >= double(t.tPGS);
    case Delay::Prog:
    case Delay::ProgLast:
        return us >= double(t.tPROG) && us <= double(t.tPROGMax);
    case Delay::Nvh:
        return us >= double(t.tNVH);
    case Delay::Nvhl:
        return us >= double(t.tNVHL);
    case Delay::Rcv:
        return us >= double(t.tRCV);
    case Delay::Merase:
        return us >= double(t.tMERASE);
    }
    return false;
}

double worst(const std::vector<DelayPlace>& places, const loader::Bytes& counts, double bus, Delay d)
{
    double us = 0;
    for (const DelayPlace& p : places)
        if (p.delay == d)
            us = std::max(us, loader::delayMicroseconds(p, counts, bus));
    return us;
}

// Each place is the operand of an immediate load in its image, and holds
// the count that the host computes for the standard bus: at the standard
// clock the download sends the image as it was built.
TEST(DelayPlaces, PointAtImmediateOperandsThatHoldTheStandardBusCounts)
{
    for (const Image& image : images()) {
        SCOPED_TRACE(image.name);
        const auto places = placesOf(image);
        const auto counts = loader::delayCounts(places, double(part::Gp32.busHz));
        ASSERT_TRUE(counts.has_value());
        for (const DelayPlace& d : places) {
            if (d.place == 0)
                continue;
            const std::uint8_t opcode = image.ram.at(d.place - 1);
            EXPECT_TRUE(opcode == 0xA6 || opcode == 0xAE) << std::hex << d.place;
            EXPECT_EQ(image.ram.at(d.place), counts->at(d.place)) << std::hex << d.place;
        }
        const loader::DelayPlan plan = loader::planDelays(image.ram, image.table, part::StandardClock);
        EXPECT_FALSE(plan.refusal.has_value());
        EXPECT_EQ(loader::withCounts(image.ram, plan), image.ram);
    }
}

// Every time of the data sheet is named, once for each wait of the loader.
TEST(DelayPlaces, NameEveryFlashTime)
{
    for (const Image& image : images()) {
        SCOPED_TRACE(image.name);
        std::set<Delay> named;
        for (const DelayPlace& d : placesOf(image))
            named.insert(d.delay);
        EXPECT_EQ(named.size(), 8u);
    }
}

// Across the buses the loaders serve, every wait is inside the data sheet's
// window and a row's high voltage within tHV; just outside, the bus is
// refused.
TEST(DelayCounts, KeepEveryTimeInsideItsWindowAcrossTheBuses)
{
    const double served[] = {1.0e6, 1.2e6, 2.0e6, 2.4576e6, 3.0e6, 3.6864e6, 4.0e6, 5.0e6, 6.0e6, 7.0e6};
    const double refused[] = {0.3e6, 0.5e6, 7.2e6, 8.0e6, 9.0e6};
    for (const Image& image : images()) {
        SCOPED_TRACE(image.name);
        const auto places = placesOf(image);
        for (const double bus : served) {
            SCOPED_TRACE(bus);
            const auto counts = loader::delayCounts(places, bus);
            ASSERT_TRUE(counts.has_value());
            for (const DelayPlace& d : places)
                EXPECT_TRUE(insideDataSheet(d.delay, loader::delayMicroseconds(d, *counts, bus)))
                    << int(d.delay) << ": " << loader::delayMicroseconds(d, *counts, bus) << " us";
            const double row = worst(places, *counts, bus, Delay::Pgs) + 63 * worst(places, *counts, bus, Delay::Prog)
                               + worst(places, *counts, bus, Delay::ProgLast) + worst(places, *counts, bus, Delay::Nvh);
            EXPECT_LE(row, double(part::Gp32.flash.tHVMax));
            // tPROG near the middle of its window.
            EXPECT_NEAR(worst(places, *counts, bus, Delay::Prog), 35.0, 3.0);
        }
        for (const double bus : refused) {
            SCOPED_TRACE(bus);
            const auto range = loader::servedBuses(places);
            ASSERT_TRUE(range.has_value());
            EXPECT_TRUE(bus < range->lowest || bus > range->highest);
        }
    }
}

// Both loaders serve a 1 MHz to a 4 MHz bus at the least.
TEST(DelayCounts, BothLoadersServeOneToFourMegahertz)
{
    for (const Image& image : images()) {
        SCOPED_TRACE(image.name);
        const auto range = loader::servedBuses(placesOf(image));
        ASSERT_TRUE(range.has_value());
        EXPECT_LE(range->lowest, 1.0e6);
        EXPECT_GE(range->highest, 4.0e6);
        EXPECT_LE(range->highest, 8.0e6);
    }
}

// The counts follow the part's data sheet, not the GP32's: a part whose bus
// stops at 4 MHz is served up to there, and one whose mass erase takes
// twice as long gets a longer wait for it.
TEST(DelayCounts, FollowThePartsBusAndFlashTimes)
{
    part::Part slower = part::Gp32;
    slower.busMaxHz = 4'000'000;
    part::Part longErase = part::Gp32;
    longErase.flash.tMERASE = 2 * part::Gp32.flash.tMERASE;
    for (const Image& image : images()) {
        SCOPED_TRACE(image.name);
        const auto places = placesOf(image);
        const auto range = loader::servedBuses(places, slower);
        ASSERT_TRUE(range.has_value());
        EXPECT_LE(range->highest, 4.0e6);
        EXPECT_GT(loader::servedBuses(places, part::Gp32)->highest, 4.0e6);
        const double bus = 2.4576e6;
        const auto gp32 = loader::delayCounts(places, bus, part::Gp32);
        const auto longer = loader::delayCounts(places, bus, longErase);
        ASSERT_TRUE(gp32 && longer);
        EXPECT_GT(worst(places, *longer, bus, Delay::Merase), worst(places, *gp32, bus, Delay::Merase) * 1.9);
    }
}

// A table that is not whole, names an unknown time, misses one, or names a
// place that is no immediate operand is no table.
TEST(DelayPlaces, AFaultyTableIsNoTable)
{
    const Image image = images().at(1);
    const auto places = placesOf(image);
    const std::int32_t first = image.table.begin()->first;
    auto changed = [&](auto change) {
        loader::Bytes table = image.table;
        change(table);
        return loader::readDelayPlaces(table, image.ram).has_value();
    };
    EXPECT_FALSE(changed([&](loader::Bytes& t) { t.erase(std::prev(t.end())); }));
    EXPECT_FALSE(changed([&](loader::Bytes& t) { t[first] = 9; }));
    EXPECT_FALSE(changed([&](loader::Bytes& t) { t[first] = 0; }));
    // Every entry of one time renamed to another: that time is missing.
    EXPECT_FALSE(changed([&](loader::Bytes& t) {
        for (std::int32_t a = first; t.count(a); a += 7)
            if (t[a] == std::uint8_t(Delay::Rcv))
                t[a] = std::uint8_t(Delay::Nvh);
    }));
    // A place moved by one byte: onto the opcode, or past the operand.
    for (const int shift : {-1, 1}) {
        EXPECT_FALSE(changed([&](loader::Bytes& t) {
            const std::int32_t place = (t[first + 1] << 8 | t[first + 2]) + shift;
            t[first + 1] = std::uint8_t(place >> 8);
            t[first + 2] = std::uint8_t(place);
        })) << shift;
    }
    EXPECT_TRUE(changed([](loader::Bytes&) {}));
}

// A table whose waits cannot be made inside their windows even at the
// standard bus (tPROG's fixed cycles far too many) is refused at every
// clock, the standard one too; one that is damaged leaves the image to the
// standard clock alone, as it is.
TEST(DelayPlaces, AFileWhoseOwnPlacesBreakAWindowIsRefusedAtEveryClock)
{
    const Image image = images().at(1);
    loader::Bytes table = image.table;
    for (auto it = table.begin(); it != table.end(); std::advance(it, 7))
        if (it->second == std::uint8_t(Delay::Prog))
            table[it->first + 3] = 0x10;  // fixed cycles 4096 and more
    for (const TargetClock clock : {part::StandardClock, TargetClock{4'000'000, 512}}) {
        const loader::DelayPlan plan = loader::planDelays(image.ram, table, clock);
        ASSERT_TRUE(plan.refusal.has_value());
        EXPECT_TRUE(plan.refusal->contains("outside the data sheet's window")) << plan.refusal->toStdString();
    }
    loader::Bytes damaged = image.table;
    damaged.erase(std::prev(damaged.end()));
    const loader::DelayPlan standard = loader::planDelays(image.ram, damaged, part::StandardClock);
    EXPECT_FALSE(standard.refusal.has_value());
    EXPECT_TRUE(standard.counts.empty());
    const loader::DelayPlan other = loader::planDelays(image.ram, damaged, TargetClock{4'000'000, 512});
    ASSERT_TRUE(other.refusal.has_value());
    EXPECT_TRUE(
        other.refusal->startsWith("The loader file's delay places are damaged: it serves only the clock it was "
                                  "made for"))
        << other.refusal->toStdString();
}

// A clock whose bus the loader cannot serve is refused with the range.
TEST(ClockCheck, AClockOutsideTheRangeIsRefusedWithTheRange)
{
    const QFileInfo info(LoaderFile);
    const QString dir = info.absolutePath();
    EXPECT_EQ(loader::checkClockFor(info.fileName(), dir, part::StandardClock), std::nullopt);
    for (const TargetClock clock :
         {TargetClock{2'000'000, 512}, TargetClock{4'000'000, 512}, TargetClock{7'372'800, 512},
          TargetClock{8'000'000, 512}, TargetClock{16'000'000, 1024}}) {
        SCOPED_TRACE(clock.oscHz);
        EXPECT_EQ(loader::checkClockFor(info.fileName(), dir, clock), std::nullopt);
    }
    const auto fast = loader::checkClockFor(info.fileName(), dir, TargetClock{16'000'000, 512});
    EXPECT_EQ(fast,
              "The loader serves external clocks of 1.8 to 14.0 MHz with divide 512 (the bus at 0.9 to 7.0 MHz): "
              "16.0 MHz is outside");
    const auto slow = loader::checkClockFor(info.fileName(), dir, TargetClock{1'000'000, 1024});
    ASSERT_TRUE(slow.has_value());
    EXPECT_TRUE(slow->contains("with divide 1024")) << slow->toStdString();
    EXPECT_TRUE(slow->endsWith(": 1.0 MHz is outside")) << slow->toStdString();
}

class DelayDownload : public testing_support::LoaderTest {
protected:
    void SetUp() override { connect(); }

    // The committed file's lines, of the given record types.
    static QByteArray linesOf(const QList<QByteArray>& types)
    {
        QFile f(LoaderFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray kept;
        for (const QByteArray& line : f.readAll().split('\n'))
            for (const QByteArray& type : types)
                if (line.startsWith(type))
                    kept += line + "\n";
        return kept;
    }
};

// A loader file without places (the classic S1 records alone, as an older
// file holds them) serves the standard clock alone; at another it is
// refused before anything is sent.
TEST_F(DelayDownload, AFileWithoutPlacesIsRefusedAtAnotherClockBeforeAnythingIsSent)
{
    file(QStringLiteral("Fp4.SX"), linesOf({"S1", "S9"}));
    EXPECT_EQ(loader::checkClockFor(QStringLiteral("Fp4.SX"), dir.path(), part::StandardClock), std::nullopt);
    EXPECT_EQ(loader::checkClockFor(QStringLiteral("Fp4.SX"), dir.path(), TargetClock{9'830'400, 1024}), std::nullopt);
    const TargetClock other{8'000'000, 512};
    const auto refusal = loader::checkClockFor(QStringLiteral("Fp4.SX"), dir.path(), other);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal,
              "The loader file names no places for its delays: it serves only the clock it was made for, "
              "4.9152 MHz with divide 512 or 9.8304 MHz with divide 1024 (the bus at 2.4576 MHz): 8.0 MHz "
              "with divide 512 is another");

    s.setClock(other);
    mark();
    click(ops::btnDownloadAlog_Click);
    EXPECT_EQ(logged(), QStringList{*refusal});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text(session::Text::lblAlogStat), "Not Loaded");
}

// At another clock the classic download puts the counts for its bus into the
// bytes it writes, and nothing else differs from the file.
TEST_F(DelayDownload, TheClassicDownloadPutsTheCountsForTheBusIn)
{
    file(QStringLiteral("Fp4.SX"), linesOf({"S1", "S2", "S9"}));
    const Image classic = images().at(0);
    const TargetClock clock{4'000'000, 512};
    const auto counts = loader::delayCounts(placesOf(classic), clock.busHz());
    ASSERT_TRUE(counts.has_value());
    s.setClock(clock);
    click(ops::btnDownloadAlog_Click);
    ASSERT_EQ(text(session::Text::lblAlogStat), "Loaded");
    int differing = 0;
    for (const auto& [address, value] : classic.ram) {
        const auto count = counts->find(address);
        EXPECT_EQ(t.peek(std::uint16_t(address)), count == counts->end() ? value : count->second)
            << std::hex << address;
        differing += count != counts->end() && count->second != value;
    }
    EXPECT_GT(differing, 0);
}

// The checked image too, through its fast download: the target's RAM holds
// the counts for the bus where the places are, the image elsewhere.
TEST_F(DelayDownload, TheCheckedDownloadPutsTheCountsForTheBusIn)
{
    file(QStringLiteral("Fp4.SX"), linesOf({"S1", "S2", "S9"}));
    const auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
    ASSERT_TRUE(checked.has_value());
    ASSERT_FALSE(checked->boot.empty());
    const Image image = images().at(1);
    const TargetClock clock{7'372'800, 512};
    const auto counts = loader::delayCounts(placesOf(image), clock.busHz());
    ASSERT_TRUE(counts.has_value());
    s.setClock(clock);
    ASSERT_EQ(loader::downloadCheckedLoader(s, *checked), session::Outcome::Ok) << logged().join('\n').toStdString();
    int differing = 0;
    for (const auto& [address, value] : checked->ram) {
        const auto count = counts->find(address);
        EXPECT_EQ(t.peek(std::uint16_t(address)), count == counts->end() ? value : count->second)
            << std::hex << address;
        differing += count != counts->end() && count->second != value;
    }
    EXPECT_GT(differing, 0);
}

// A clock the checked image cannot serve: refused with the range, nothing sent.
TEST_F(DelayDownload, TheCheckedDownloadRefusesABusItCannotServeBeforeAnythingIsSent)
{
    file(QStringLiteral("Fp4.SX"), linesOf({"S1", "S2", "S9"}));
    const auto checked = loader::findCheckedLoader(s, QStringLiteral("Fp4.SX"));
    ASSERT_TRUE(checked.has_value());
    s.setClock(TargetClock{16'000'000, 512});
    mark();
    EXPECT_EQ(loader::downloadCheckedLoader(s, *checked), session::Outcome::BadFile);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().front().startsWith("The loader serves external clocks of ")) << logged().front().toStdString();
    EXPECT_TRUE(sent().empty());
}

}  // namespace
