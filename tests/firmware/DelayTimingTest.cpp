// The delay places against the code they describe: each loader's flash
// routine run alone on the CPU-level chip, with the counts the host computes
// for several buses put in, and the cycles between its flash steps compared
// with the fixed cycles and cycles a count that its table of places claims.
#include "CpuPrinters.h"
#include "FirmwareFiles.h"
#include "loader/Checked.h"
#include "loader/Delays.h"
#include "sim/cpu/Gp32.h"
#include "srec/S2Records.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using loader::Delay;
using loader::DelayPlace;

namespace {

constexpr std::uint16_t Flcr = part::Gp32.flcr;
// Where an SWI takes the routine's return: a byte neither routine uses (the
// checked frame's CRC, a byte the classic loader leaves free).
constexpr std::uint16_t CheckedSwi = 0x0086;
constexpr std::uint16_t ClassicSwi = 0x00EC;

// The chip, with the cycle of every FLCR write and flash write it takes.
class TimedChip : public sim::Gp32 {
public:
    struct Step {
        sim::Cycles at;
        bool flcr;  // else a write into the flash
        std::uint8_t value;
    };
    std::vector<Step> steps;

    void write(std::uint16_t address, std::uint8_t value, sim::Cycles at) override
    {
        if (address == Flcr)
            steps.push_back({at, true, value});
        else if (address >= 0x8000 && address != part::Gp32.copctl)
            steps.push_back({at, false, value});
        Gp32::write(address, value, at);
    }

    // The cycles between the steps: FLCR writes by value, flash writes in order.
    sim::Cycles flcrAt(std::uint8_t value, int nth = 0) const
    {
        for (const Step& s : steps)
            if (s.flcr && s.value == value && nth-- == 0)
                return s.at;
        ADD_FAILURE() << "no FLCR write of " << int(value);
        return 0;
    }
    std::vector<sim::Cycles> flashWrites() const
    {
        std::vector<sim::Cycles> at;
        for (const Step& s : steps)
            if (!s.flcr)
                at.push_back(s.at);
        return at;
    }
};

// A symbol's address from the assembler's symbol table beside `s19`.
std::optional<std::uint16_t> symbol(const QString& s19, const char* name)
{
    QFile f(QFileInfo(s19).dir().filePath(QFileInfo(s19).completeBaseName() + QStringLiteral(".sym")));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QRegularExpression entry(QStringLiteral("(?:^|\\s)%1\\s+=?\\s*([0-9A-F]{4})\\b").arg(QLatin1String(name)));
    const auto m = entry.match(QString::fromLatin1(f.readAll()));
    if (!m.hasMatch())
        return std::nullopt;
    return std::uint16_t(m.captured(1).toUInt(nullptr, 16));
}

struct Loader {
    loader::Bytes ram;
    std::vector<DelayPlace> places;
};

Loader checkedLoader()
{
    const auto checked = loader::readCheckedLoader(QStringLiteral(HC08_FIRMWARE_BUILT_SX));
    EXPECT_TRUE(checked.has_value());
    if (!checked)
        return {};
    return {checked->ram, loader::readDelayPlaces(checked->places, checked->ram).value_or(std::vector<DelayPlace>{})};
}

Loader classicLoader()
{
    const QString path = QStringLiteral(HC08_FIRMWARE_BUILT_SX);
    Loader l;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (const auto r = firmware_test::parseS1(line))
            for (std::size_t k = 0; k < r->data.size(); ++k)
                l.ram[r->address + int(k)] = r->data[k];
    const auto s2 = srec::readS2Records(path);
    EXPECT_TRUE(s2.has_value());
    l.places = loader::readDelayPlaces(loader::underPrefix(*s2, loader::ClassicPlacesPrefix), l.ram)
                   .value_or(std::vector<DelayPlace>{});
    return l;
}

// What the table says a wait takes with `counts`, in cycles; the largest
// where several waits make the same time.
long claimed(const std::vector<DelayPlace>& places, const loader::Bytes& counts, Delay d, int nth = 0)
{
    for (const DelayPlace& p : places)
        if (p.delay == d && nth-- == 0)
            return p.fixedCycles + p.cyclesPerCount * (p.place ? counts.at(p.place) : 0);
    ADD_FAILURE() << "no wait " << int(d);
    return 0;
}

// Runs the routine at `entry` with `regs` until it returns to the SWI.
void runRoutine(TimedChip& chip, const loader::Bytes& ram, sim::Cpu08Registers regs, std::uint16_t swi)
{
    chip.powerOn(0);
    chip.setConfig1(sim::Gp32::COPD, true);
    for (const auto& [address, value] : ram)
        chip.write(std::uint16_t(address), value, 0);
    chip.write(swi, 0x83, 0);
    chip.steps.clear();
    chip.run(regs, 10);
    chip.runUntil(10'000'000);
    ASSERT_TRUE(chip.left().has_value());
    EXPECT_EQ(chip.left()->why, sim::Gp32::Leave::Swi);
}

// The buses whose counts are tried: the ends of the range and between.
const double Buses[] = {1.0e6, 2.4576e6, 4.0e6, 7.0e6};

constexpr std::uint8_t PGM = 0x01, ERASE = 0x02, MASS = 0x04, HVEN = 0x08;

// A program routine's `n` bytes, as the chip saw them: the latch write,
// then each byte, at the times the table says.
void expectProgramTimes(const TimedChip& chip, const std::vector<DelayPlace>& places, const loader::Bytes& counts,
                        int n)
{
    const auto writes = chip.flashWrites();
    ASSERT_EQ(writes.size(), std::size_t(n) + 1);
    const sim::Cycles hv = chip.flcrAt(PGM | HVEN);
    const sim::Cycles pgmOff = chip.flcrAt(HVEN);
    EXPECT_EQ(hv - writes[0], claimed(places, counts, Delay::Nvs));
    EXPECT_EQ(writes[1] - hv, claimed(places, counts, Delay::Pgs));
    for (int k = 2; k <= n; ++k)
        EXPECT_EQ(writes[std::size_t(k)] - writes[std::size_t(k - 1)], claimed(places, counts, Delay::Prog));
    EXPECT_EQ(pgmOff - writes.back(), claimed(places, counts, Delay::ProgLast));
    EXPECT_EQ(chip.flcrAt(0) - pgmOff, claimed(places, counts, Delay::Nvh));
}

// The counts are the host's for any bus; the flash's rules are checked at
// the bus the chip is modelled at, the standard one.
void expectNoViolationAtTheStandardBus(TimedChip& chip, double bus)
{
    if (bus == double(part::Gp32.busHz)) {
        EXPECT_TRUE(chip.flash().violations().empty()) << chip.flash().violations().front().what;
    }
}

// Programs `n` bytes at $8000 with the checked loader's flash routine (A =
// PGM, H:X the row, `left` the count, the bytes from $0045 on) and erases
// the whole flash with it (A = ERASE|MASS, H:X = FLBPR).
TEST(DelayTiming, TheCheckedLoadersWaitsTakeWhatItsPlacesSay)
{
    if (QStringLiteral(HC08_CHECKED_S19).isEmpty())
        GTEST_SKIP() << "sdas6808/sdld6808 were not found at configure time";
    const Loader l = checkedLoader();
    const auto flash = symbol(QStringLiteral(HC08_CHECKED_S19), "flash");
    ASSERT_TRUE(flash.has_value() && !l.places.empty());
    for (const double bus : Buses) {
        SCOPED_TRACE(bus);
        const auto counts = loader::delayCounts(l.places, bus);
        ASSERT_TRUE(counts.has_value());
        loader::Bytes ram = l.ram;
        for (const auto& [place, count] : *counts)
            ram[place] = count;
        for (const int n : {1, 2, 64}) {
            SCOPED_TRACE(n);
            loader::Bytes withFrame = ram;
            withFrame[0x00F7] = std::uint8_t(n);  // left
            withFrame[0x00FE] = CheckedSwi >> 8;  // flash's return address
            withFrame[0x00FF] = CheckedSwi & 0xFF;
            TimedChip chip;
            sim::Cpu08Registers regs;
            regs.a = PGM;
            regs.setHx(0x8000);
            regs.sp = 0x00FD;
            regs.pc = *flash;
            runRoutine(chip, withFrame, regs, CheckedSwi);
            expectProgramTimes(chip, l.places, *counts, n);
            expectNoViolationAtTheStandardBus(chip, bus);
            EXPECT_EQ(chip.cpu().regs().sp, 0x00FF - 5);  // the stack as before the call, then the SWI's frame
        }
        TimedChip chip;
        loader::Bytes withFrame = ram;
        withFrame[0x00FE] = CheckedSwi >> 8;
        withFrame[0x00FF] = CheckedSwi & 0xFF;
        sim::Cpu08Registers regs;
        regs.a = ERASE | MASS;
        regs.setHx(part::Gp32.flbpr);
        regs.sp = 0x00FD;
        regs.pc = *flash;
        runRoutine(chip, withFrame, regs, CheckedSwi);
        const auto writes = chip.flashWrites();
        ASSERT_EQ(writes.size(), 1u);
        const sim::Cycles hv = chip.flcrAt(ERASE | MASS | HVEN);
        const sim::Cycles eraseOff = chip.flcrAt(HVEN);
        EXPECT_EQ(hv - writes[0], claimed(l.places, *counts, Delay::Nvs));
        EXPECT_EQ(eraseOff - hv, claimed(l.places, *counts, Delay::Merase));
        EXPECT_EQ(chip.flcrAt(0) - eraseOff, claimed(l.places, *counts, Delay::Nvhl));
        expectNoViolationAtTheStandardBus(chip, bus);
    }
}

// The same of the classic loader's program (the frame's address and count,
// the bytes in the row buffer at $0200) and erase routines.
TEST(DelayTiming, TheClassicLoadersWaitsTakeWhatItsPlacesSay)
{
    if (QStringLiteral(HC08_CLASSIC_SX).isEmpty())
        GTEST_SKIP() << "sdas6808/sdld6808 were not found at configure time";
    const Loader l = classicLoader();
    const QString s19 = QFileInfo(QStringLiteral(HC08_CLASSIC_SX)).dir().filePath(QStringLiteral("loader.s19"));
    const auto program = symbol(s19, "program");
    const auto erase = symbol(s19, "erase");
    const auto addr = symbol(s19, "addr");
    const auto count = symbol(s19, "count");
    ASSERT_TRUE(program && erase && addr && count && !l.places.empty());
    for (const double bus : Buses) {
        SCOPED_TRACE(bus);
        const auto counts = loader::delayCounts(l.places, bus);
        ASSERT_TRUE(counts.has_value());
        loader::Bytes ram = l.ram;
        for (const auto& [place, c] : *counts)
            ram[place] = c;
        for (const int n : {1, 2, 64}) {
            SCOPED_TRACE(n);
            loader::Bytes withFrame = ram;
            withFrame[*addr] = 0x80;
            withFrame[*addr + 1] = 0x00;
            withFrame[*count] = std::uint8_t(n);
            withFrame[0x00FD] = ClassicSwi >> 8;  // program's return address under the A that write saved
            withFrame[0x00FE] = ClassicSwi & 0xFF;
            TimedChip chip;
            sim::Cpu08Registers regs;
            regs.sp = 0x00FC;
            regs.pc = *program;
            runRoutine(chip, withFrame, regs, ClassicSwi);
            expectProgramTimes(chip, l.places, *counts, n);
            expectNoViolationAtTheStandardBus(chip, bus);
            EXPECT_EQ(chip.cpu().regs().sp, 0x00FE - 5);  // as before the call, then the SWI's frame
        }
        TimedChip chip;
        loader::Bytes withFrame = ram;
        withFrame[0x00FE] = ClassicSwi >> 8;
        withFrame[0x00FF] = ClassicSwi & 0xFF;
        sim::Cpu08Registers regs;
        regs.sp = 0x00FD;
        regs.pc = *erase;
        runRoutine(chip, withFrame, regs, ClassicSwi);
        const auto writes = chip.flashWrites();
        ASSERT_EQ(writes.size(), 1u);
        const sim::Cycles hv = chip.flcrAt(ERASE | MASS | HVEN);
        const sim::Cycles eraseOff = chip.flcrAt(MASS | HVEN);
        const sim::Cycles hvOff = chip.flcrAt(MASS);
        EXPECT_EQ(hv - writes[0], claimed(l.places, *counts, Delay::Nvs, 1));
        EXPECT_EQ(eraseOff - hv, claimed(l.places, *counts, Delay::Merase));
        EXPECT_EQ(hvOff - eraseOff, claimed(l.places, *counts, Delay::Nvhl));
        expectNoViolationAtTheStandardBus(chip, bus);
    }
}

}  // namespace
