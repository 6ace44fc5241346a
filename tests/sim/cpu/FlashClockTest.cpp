// The flash controller at buses other than the standard clock's: its
// limits are the data sheet's microseconds at the bus it runs at, and it
// keeps the times the code gave. The last tests run flash.asm, whose waits
// are counted for the 2.4576 MHz bus, at other buses.

#include "CpuPrinters.h"
#include "Programs.h"

#include "sim/cpu/Gp32.h"

#include <gtest/gtest.h>

#include <string>

using sim::BusClock;
using sim::Cycles;
using sim::FlashController;

namespace {

constexpr std::uint8_t PGM = FlashController::PGM;
constexpr std::uint8_t ERASE = FlashController::ERASE;
constexpr std::uint8_t MASS = FlashController::MASS;
constexpr std::uint8_t HVEN = FlashController::HVEN;
constexpr std::uint16_t FLCR = FlashController::FlcrAddress;
constexpr std::uint16_t FLBPR = FlashController::FlbprAddress;
constexpr std::uint16_t Row = 0x8040;

const BusClock Bus1MHz{part::TargetClock{2'000'000, 512}};
const BusClock Bus4MHz{part::TargetClock{8'000'000, 512}};
const BusClock Bus4MHzBy1024{part::TargetClock{16'000'000, 1024}};

// The waits of a row program, in microseconds.
struct RowTimes {
    double tNVS = 10;
    double tPGS = 5;
    double tPROG = 30;
    double tNVH = 5;
    double tRCV = 1;
};

// Programs the row at `Row` with 8 bytes, each wait the given time rounded
// up to whole cycles at the controller's bus, then reads it back.
void programRow(FlashController& f, const RowTimes& t, Cycles& now)
{
    auto wait = [&](double us) { now += Cycles(us * f.bus().hz() / 1e6 + 0.999999); };
    f.writeFlcr(PGM, now += 10);
    f.readArray(FLBPR, now += 10);
    f.writeArray(Row, 0x00, now += 10);
    wait(t.tNVS);
    f.writeFlcr(PGM | HVEN, now);
    wait(t.tPGS);
    for (int i = 0; i < 8; ++i) {
        f.writeArray(std::uint16_t(Row + i), std::uint8_t(0x10 + i), now);
        wait(t.tPROG);
    }
    f.writeFlcr(HVEN, now);
    wait(t.tNVH);
    f.writeFlcr(0, now);
    wait(t.tRCV);
    f.readArray(Row, now);
}

std::string violations(const FlashController& f)
{
    std::string all;
    for (const auto& v : f.violations())
        all += v.what + "\n";
    return all;
}

int programmedBytes(const FlashController& f)
{
    int n = 0;
    for (int i = 0; i < 8; ++i)
        n += f.peek(std::uint16_t(Row + i)) == 0x10 + i;
    return n;
}

}  // namespace

TEST(FlashAtAnyBus, theLimitsAreTheDataSheetsMicrosecondsAtTheBus)
{
    struct Case {
        BusClock bus;
        Cycles tPROG, tPROGMax, tNVS, tMERASE;
    };
    for (const Case& c :
         {Case{Bus1MHz, 30, 40, 10, 4000}, Case{Bus4MHz, 120, 160, 40, 16000}, Case{Bus4MHzBy1024, 120, 160, 40, 16000},
          Case{BusClock(part::TargetClock{7'372'800, 512}), 111, 147, 37, 14746},
          Case{sim::StandardBus, 74, 98, 25, 9831}}) {
        SCOPED_TRACE(c.bus.hz());
        const sim::FlashLimits l = sim::FlashLimits::at(c.bus);
        EXPECT_EQ(l.tPROG, c.tPROG);
        EXPECT_EQ(l.tPROGMax, c.tPROGMax);
        EXPECT_EQ(l.tNVS, c.tNVS);
        EXPECT_EQ(l.tMERASE, c.tMERASE);
    }
}

TEST(FlashAtAnyBus, aProgramTimeIsJudgedInMicrosecondsAtTheBus)
{
    struct Case {
        const char* name;
        double tPROG;  // us
        int programmed;
        const char* why;  // in the violations, "" for none
    };
    const Case cases[] = {
        {"29 us is too short", 29, 0, "tPROG needs 30 us"},
        {"30 us", 30, 8, ""},
        {"40 us", 40, 8, ""},
        {"41 us is over the maximum", 41, 8, "over the tPROG maximum of 40 us"},
        // The standard bus's 74 cycles, which a loader counted for it gives
        {"74 cycles of the standard bus at this bus", 74 / 2.4576, -1, nullptr},
    };
    for (const BusClock& bus : {Bus1MHz, Bus4MHz}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(bus.hz()) + " Hz: " + c.name);
            FlashController f(bus);
            Cycles now = 0;
            RowTimes t;
            t.tPROG = c.tPROG;
            if (!c.why)  // the same cycles at another bus
                t.tPROG = 74 * 1e6 / bus.hz();
            programRow(f, t, now);
            const std::string v = violations(f);
            if (!c.why) {
                // 74 us at 1 MHz, 18.5 us at 4 MHz: wrong either way.
                EXPECT_NE(v.find(bus.hz() < 2e6 ? "over the tPROG maximum" : "tPROG needs"), std::string::npos) << v;
                continue;
            }
            EXPECT_EQ(programmedBytes(f), c.programmed);
            if (*c.why)
                EXPECT_NE(v.find(c.why), std::string::npos) << v;
            else
                EXPECT_EQ(v, "");
        }
    }
}

TEST(FlashAtAnyBus, theTimesTheCodeGaveAreKeptInMicroseconds)
{
    FlashController f(Bus4MHz);
    Cycles now = 0;
    programRow(f, {.tNVS = 12, .tPGS = 6, .tPROG = 31, .tNVH = 7, .tRCV = 2}, now);
    programRow(f, {.tNVS = 11, .tPGS = 5, .tPROG = 35, .tNVH = 5, .tRCV = 3}, now);
    ASSERT_EQ(violations(f), "");
    const sim::FlashTimesSeen& seen = f.timesSeen();
    EXPECT_DOUBLE_EQ(seen.tNVS.min, 11);
    EXPECT_DOUBLE_EQ(seen.tNVS.max, 12);
    EXPECT_DOUBLE_EQ(seen.tPGS.min, 5);
    EXPECT_DOUBLE_EQ(seen.tPGS.max, 6);
    EXPECT_EQ(seen.tPGS.count, 2);  // the first byte of each row
    EXPECT_DOUBLE_EQ(seen.tPROG.min, 31);
    EXPECT_DOUBLE_EQ(seen.tPROG.max, 35);
    EXPECT_EQ(seen.tPROG.count, 16);
    EXPECT_DOUBLE_EQ(seen.tNVH.min, 5);
    EXPECT_DOUBLE_EQ(seen.tNVH.max, 7);
    EXPECT_DOUBLE_EQ(seen.tRCV.min, 2);
    EXPECT_DOUBLE_EQ(seen.tRCV.max, 3);
    EXPECT_EQ(seen.tRCV.count, 2);  // the first read after each high voltage
    // The row's high voltage since its erase grows with each programming.
    EXPECT_EQ(seen.rowHighVoltage.count, 2);
    EXPECT_DOUBLE_EQ(seen.rowHighVoltage.min, 6 + 8 * 31 + 7);
    EXPECT_DOUBLE_EQ(seen.rowHighVoltage.max, 6 + 8 * 31 + 7 + 5 + 8 * 35 + 5);
    EXPECT_EQ(seen.tERASE.count + seen.tMERASE.count + seen.tNVHL.count, 0);

    // A mass erase at its minimum times, 1 MHz bus: 1 cycle a microsecond.
    FlashController e(Bus1MHz);
    now = 100;
    e.writeFlcr(ERASE | MASS, now);
    e.readArray(FLBPR, now += 1);
    e.writeArray(Row, 0, now += 1);
    e.writeFlcr(ERASE | MASS | HVEN, now += 10);
    e.writeFlcr(MASS | HVEN, now += 4000);
    e.writeFlcr(0, now += 100);
    ASSERT_EQ(violations(e), "");
    EXPECT_DOUBLE_EQ(e.timesSeen().tMERASE.min, 4000);
    EXPECT_DOUBLE_EQ(e.timesSeen().tNVHL.min, 100);
    EXPECT_EQ(e.timesSeen().tNVH.count, 0);
}

TEST(FlashAtAnyBus, spansOfSeveralRunsMergeIntoOne)
{
    sim::FlashTimesSeen a, b, none;
    a.tPROG.add(31);
    a.tPROG.add(33);
    b.tPROG.add(30.5);
    b.tPROG.add(39);
    b.tPROG.add(35);
    a.merge(b);
    a.merge(none);
    EXPECT_DOUBLE_EQ(a.tPROG.min, 30.5);
    EXPECT_DOUBLE_EQ(a.tPROG.max, 39);
    EXPECT_EQ(a.tPROG.count, 5);
    EXPECT_EQ(a.tNVS.count, 0);
}

// flash.asm counts its waits for the 2.4576 MHz bus: 84 cycles for tPROG,
// 34 us there. At a 4 MHz bus that is 21 us and every byte stays
// unprogrammed; at a 2 MHz bus 42 us, over the maximum.
TEST(FlashAtAnyBus, aRoutineCountedForTheStandardBusFailsAtOtherBuses)
{
    struct Case {
        BusClock bus;
        double tPROG;  // us
        bool programmed;
        const char* why;
    };
    for (const Case& c : {Case{sim::StandardBus, 84 / 2.4576, true, ""}, Case{Bus4MHz, 21, false, "tPROG needs 30 us"},
                          Case{BusClock(part::TargetClock{4'000'000, 512}), 42, true, "over the tPROG maximum"}}) {
        SCOPED_TRACE(c.bus.hz());
        sim::Gp32 chip(c.bus);
        for (std::size_t i = 0; i < sizeof hc08test::FlashProgram; ++i)
            chip.write(std::uint16_t(hc08test::FlashOrigin + i), hc08test::FlashProgram[i], 0);
        for (int i = 0; i < 64; ++i)
            chip.write(std::uint16_t(0x00C0 + i), std::uint8_t(i), 0);
        sim::Cpu08Registers r;
        r.pc = hc08test::FlashProgramRow;
        r.sp = 0x00BF;
        chip.run(r, chip.now());
        chip.runUntil(chip.now() + 20 * sim::CyclesPerTick);
        ASSERT_EQ(chip.cpu().state(), sim::Cpu08State::Stopped);
        EXPECT_EQ(chip.flash().peek(0x8001) == 0x01, c.programmed);
        const auto& tPROG = chip.flash().timesSeen().tPROG;
        EXPECT_NEAR(tPROG.min, c.tPROG, 0.01);
        EXPECT_NEAR(tPROG.max, c.tPROG, 0.01);
        const std::string v = violations(chip.flash());
        if (*c.why)
            EXPECT_NE(v.find(c.why), std::string::npos) << v;
        else
            EXPECT_EQ(v, "");
    }
}
