// The flash controller of the 68HC908GP32 model: the data sheet's row
// program, page erase and mass erase, each at exactly its minimum times,
// work; one step missing, out of order or one bus cycle short leaves the
// flash as the hardware would, and says why. The last tests run the same
// sequences as machine code from RAM.

#include "CpuPrinters.h"
#include "Programs.h"

#include "sim/cpu/Gp32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using sim::Cycles;
using sim::FlashController;
using namespace sim::flashTiming;

namespace {

constexpr std::uint8_t PGM = FlashController::PGM;
constexpr std::uint8_t ERASE = FlashController::ERASE;
constexpr std::uint8_t MASS = FlashController::MASS;
constexpr std::uint8_t HVEN = FlashController::HVEN;
constexpr std::uint16_t FLCR = FlashController::FlcrAddress;
constexpr std::uint16_t FLBPR = FlashController::FlbprAddress;
constexpr std::uint16_t Row = 0x8040;

// Bus accesses at given cycles, each with a name to edit it by.
struct Step {
    std::string name;
    Cycles at;
    bool write;
    std::uint16_t address;
    std::uint8_t value;
};

class Script {
public:
    Script& then(const std::string& name, Cycles after, bool write, std::uint16_t address, std::uint8_t value = 0)
    {
        now_ += after;
        steps_.push_back({name, now_, write, address, value});
        return *this;
    }
    Script& flcr(const std::string& name, Cycles after, std::uint8_t v) { return then(name, after, true, FLCR, v); }

    Step& operator[](const std::string& name)
    {
        return *std::find_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.name == name; });
    }
    void insertBefore(const std::string& name, Step step)
    {
        steps_.insert(std::find_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.name == name; }),
                      std::move(step));
    }
    void remove(const std::string& name)
    {
        steps_.erase(std::find_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.name == name; }));
    }
    // Moves the named step and all after it by `delta` cycles.
    void shift(const std::string& name, Cycles delta)
    {
        auto it = std::find_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.name == name; });
        for (; it != steps_.end(); ++it)
            it->at += delta;
    }
    void run(sim::Gp32& chip) const
    {
        for (const Step& s : steps_)
            s.write ? chip.write(s.address, s.value, s.at) : void(chip.read(s.address, s.at));
    }

private:
    Cycles now_ = 1000;
    std::vector<Step> steps_;
};

std::uint8_t rowData(int i) { return std::uint8_t(0xA5 ^ (i * 7)); }

// The data sheet's row program, every wait at its minimum.
Script programRow()
{
    Script s;
    s.flcr("PGM", 0, PGM).then("read FLBPR", 10, false, FLBPR).then("select", 10, true, Row, 0x00);
    s.flcr("HVEN", tNVS, PGM | HVEN);
    Cycles wait = tPGS;
    for (int i = 0; i < 64; ++i, wait = tPROG)
        s.then("byte " + std::to_string(i), wait, true, std::uint16_t(Row + i), rowData(i));
    s.flcr("clear PGM", tPROG, HVEN).flcr("clear HVEN", tNVH, 0);
    return s;
}

Script eraseSequence(bool mass, std::uint16_t select)
{
    Script s;
    const std::uint8_t erase = mass ? ERASE | MASS : ERASE;
    s.flcr("ERASE", 0, erase).then("read FLBPR", 10, false, FLBPR).then("select", 10, true, select, 0x00);
    s.flcr("HVEN", tNVS, erase | HVEN);
    s.flcr("clear ERASE", mass ? tMERASE : tERASE, HVEN | (mass ? MASS : 0));
    s.flcr("clear HVEN", mass ? tNVHL : tNVH, 0);
    return s;
}

std::string violations(const FlashController& f)
{
    std::string all;
    for (const auto& v : f.violations())
        all += v.what + "\n";
    return all;
}

// Offsets within the row that read erased afterwards.
std::set<int> erasedInRow(const FlashController& f)
{
    std::set<int> erased;
    for (int i = 0; i < 64; ++i)
        if (f.peek(std::uint16_t(Row + i)) == 0xFF)
            erased.insert(i);
    return erased;
}

std::set<int> allOfTheRow()
{
    std::set<int> all;
    for (int i = 0; i < 64; ++i)
        all.insert(i);
    return all;
}

struct ProgramCase {
    const char* behaviour;
    void (*edit)(Script&);
    std::set<int> erased;  // offsets left unprogrammed
    const char* why;       // in the violations, "" for none
};

// clang-format off
const ProgramCase ProgramCases[] = {
    {"the data sheet's sequence at its minimum times programs the row", [](Script&) {}, {}, ""},
    {"without reading FLBPR HVEN stays clear", [](Script& s) { s.remove("read FLBPR"); }, allOfTheRow(),
     "HVEN set without reading FLBPR"},
    {"FLBPR read before PGM does not count",
     [](Script& s) {
         s.remove("read FLBPR");
         s.insertBefore("PGM", {"early read", 990, false, FLBPR, 0});
     },
     allOfTheRow(), "HVEN set without reading FLBPR"},
    {"a read of another address in place of FLBPR does not count",
     [](Script& s) { s["read FLBPR"].address = FLBPR + 1; }, allOfTheRow(), "HVEN set without reading FLBPR"},
    {"HVEN before the write that selects the row stays clear", [](Script& s) { s.remove("select"); },
     allOfTheRow(), "before the write that selects"},
    {"tNVS one cycle short fails the row", [](Script& s) { s.shift("HVEN", -1); }, allOfTheRow(), "tNVS"},
    {"tPGS one cycle short loses the first byte", [](Script& s) { s.shift("byte 0", -1); }, {0}, "tPGS"},
    {"tPROG one cycle short loses that byte", [](Script& s) { s.shift("byte 6", -1); }, {5}, "tPROG needs"},
    {"tPROG of the last byte one cycle short loses it", [](Script& s) { s.shift("clear PGM", -1); }, {63},
     "tPROG needs"},
    {"tNVH one cycle short fails the row", [](Script& s) { s.shift("clear HVEN", -1); }, allOfTheRow(), "tNVH"},
    {"HVEN cleared together with PGM fails the row",
     [](Script& s) {
         s["clear PGM"].value = 0;
         s.remove("clear HVEN");
     },
     allOfTheRow(), "tNVH"},
    {"HVEN cleared before PGM fails the row", [](Script& s) { s["clear PGM"].value = PGM; },
     allOfTheRow(), "HVEN cleared before PGM"},
    {"PGM and ERASE written together are interlocked", [](Script& s) { s["PGM"].value = PGM | ERASE; },
     allOfTheRow(), "interlocked"},
    {"a byte held past the tPROG maximum is programmed and noted",
     [](Script& s) { s.shift("byte 6", tPROGMax - tPROG + 1); }, {}, "over the tPROG maximum"},
    {"a byte outside the row is ignored", [](Script& s) { s["byte 10"].address = Row + 64; }, {10},
     "outside the row $8040"},
};
// clang-format on

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.behaviour; }

class FlashProgram : public testing::TestWithParam<ProgramCase> { };

// Test names from the behaviour each case states.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.behaviour; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

}  // namespace

TEST_P(FlashProgram, rowProgram)
{
    const ProgramCase& c = GetParam();
    sim::Gp32 chip;
    Script script = programRow();
    c.edit(script);
    script.run(chip);

    EXPECT_EQ(erasedInRow(chip.flash()), c.erased) << c.behaviour;
    for (int i = 0; i < 64; ++i) {
        if (!c.erased.count(i)) {
            EXPECT_EQ(chip.flash().peek(std::uint16_t(Row + i)), rowData(i)) << i;
        }
    }
    if (*c.why) {
        EXPECT_NE(violations(chip.flash()).find(c.why), std::string::npos) << violations(chip.flash());
    } else {
        EXPECT_EQ(violations(chip.flash()), "");
    }
    EXPECT_EQ(chip.flash().peek(Row - 1), 0xFF);
    EXPECT_EQ(chip.flash().peek(Row + 64), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(FlashController, FlashProgram, testing::ValuesIn(ProgramCases), caseName<ProgramCase>);

namespace {

constexpr std::uint16_t Page = 0x8100;

// Fills the flash with a pattern so that what an erase did shows.
void fillFlash(sim::Gp32& chip)
{
    std::vector<std::uint8_t> pattern(FlashController::Size);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = std::uint8_t(i * 13);
    pattern[FLBPR - FlashController::Base] = 0xFF;  // no block protected
    chip.flash().load(FlashController::Base, pattern);
}

int erasedBytes(const FlashController& f, std::uint16_t first, unsigned count)
{
    int n = 0;
    for (unsigned i = 0; i < count; ++i)
        n += f.peek(std::uint16_t(first + i)) == 0xFF;
    return n;
}

struct EraseCase {
    const char* behaviour;
    bool mass;
    bool secured;
    std::uint16_t select;
    void (*edit)(Script&);
    bool erases;
    const char* why;
};

// clang-format off
const EraseCase EraseCases[] = {
    {"a page erase at its minimum times erases the page", false, false, Page + 5, [](Script&) {}, true, ""},
    {"tERASE one cycle short leaves the page", false, false, Page, [](Script& s) { s.shift("clear ERASE", -1); },
     false, "tERASE"},
    {"tNVH one cycle short leaves the page", false, false, Page, [](Script& s) { s.shift("clear HVEN", -1); },
     false, "tNVH"},
    {"a mass erase at its minimum times erases everything", true, false, 0x8000, [](Script&) {}, true, ""},
    {"a secured device mass erases through a write to FLBPR", true, true, FLBPR, [](Script&) {}, true, ""},
    {"a secured device takes no mass erase through another address", true, true, 0x8000, [](Script&) {}, false,
     "while secured"},
    {"tMERASE one cycle short leaves the flash", true, false, 0x8000, [](Script& s) { s.shift("clear ERASE", -1); },
     false, "tMERASE"},
    {"tNVHL one cycle short leaves the flash", true, false, 0x8000, [](Script& s) { s.shift("clear HVEN", -1); },
     false, "tNVHL"},
    {"a mass erase without reading FLBPR does not start", true, false, 0x8000,
     [](Script& s) { s.remove("read FLBPR"); }, false, "without reading FLBPR"},
    {"MASS cleared during the erase time fails it", true, false, 0x8000,
     [](Script& s) { s.insertBefore("clear ERASE", {"drop MASS", s["HVEN"].at + 100, true, FLCR, ERASE | HVEN}); },
     false, "MASS changed"},
};
// clang-format on

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.behaviour; }

class FlashErase : public testing::TestWithParam<EraseCase> { };

}  // namespace

TEST_P(FlashErase, erase)
{
    const EraseCase& c = GetParam();
    sim::Gp32 chip;
    fillFlash(chip);
    chip.setSecured(c.secured);
    Script script = eraseSequence(c.mass, c.select);
    c.edit(script);
    script.run(chip);

    const FlashController& f = chip.flash();
    const int pageErased = erasedBytes(f, Page, FlashController::PageSize);
    if (c.mass) {
        EXPECT_EQ(erasedBytes(f, 0x8000, 0x8000) == 0x8000, c.erases) << c.behaviour;
    } else {
        EXPECT_EQ(pageErased == int(FlashController::PageSize), c.erases) << c.behaviour;
        EXPECT_NE(f.peek(Page - 1), 0xFF) << "the page before stays";
        EXPECT_NE(f.peek(Page + FlashController::PageSize), 0xFF) << "the page after stays";
    }
    if (!c.erases) {
        EXPECT_LT(pageErased, 4) << "nothing erased";
    }
    if (*c.why) {
        EXPECT_NE(violations(f).find(c.why), std::string::npos) << violations(f);
    } else {
        EXPECT_EQ(violations(f), "");
    }
}

INSTANTIATE_TEST_SUITE_P(FlashController, FlashErase, testing::ValuesIn(EraseCases), caseName<EraseCase>);

TEST(FlashController, theArrayReadsInvalidUntilTrcvHasPassed)
{
    sim::Gp32 chip;
    Script script = programRow();
    script.run(chip);
    const Cycles hvOff = script["clear HVEN"].at;
    EXPECT_NE(chip.read(Row, hvOff + tRCV - 1), rowData(0));
    EXPECT_NE(violations(chip.flash()).find("tRCV"), std::string::npos);
    EXPECT_EQ(chip.read(Row, hvOff + tRCV), rowData(0));
}

TEST(FlashController, aBlockThatFlbprProtectsTakesNoHighVoltageWithoutVtst)
{
    sim::Gp32 chip;
    chip.flash().setBlockProtectBypass(false);
    const std::uint8_t protectAll = 0x00;
    chip.flash().load(FLBPR, {&protectAll, 1});
    programRow().run(chip);
    EXPECT_EQ(erasedInRow(chip.flash()), allOfTheRow());
    EXPECT_NE(violations(chip.flash()).find("protects: HVEN stays clear"), std::string::npos);
}

// ---- the same sequences as machine code (flash.asm) run by the CPU from RAM

namespace {

void loadFlashRoutines(sim::Gp32& chip)
{
    for (std::size_t i = 0; i < sizeof hc08test::FlashProgram; ++i)
        chip.write(std::uint16_t(hc08test::FlashOrigin + i), hc08test::FlashProgram[i], 0);
    for (int i = 0; i < 64; ++i)
        chip.write(std::uint16_t(0x00C0 + i), rowData(i), 0);
}

void callRoutine(sim::Gp32& chip, std::uint16_t entry)
{
    sim::Cpu08Registers r;
    r.pc = entry;
    r.sp = 0x00BF;
    chip.run(r, chip.now());
    chip.runUntil(chip.now() + 20 * sim::CyclesPerTick);
    ASSERT_EQ(chip.cpu().state(), sim::Cpu08State::Stopped) << "the routine ends in STOP";
}

}  // namespace

TEST(FlashRoutinesOnTheCpu, aRamRoutineProgramsARowAndASecuredDeviceMassErases)
{
    sim::Gp32 chip;
    loadFlashRoutines(chip);

    callRoutine(chip, hc08test::FlashProgramRow);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(chip.flash().peek(std::uint16_t(0x8000 + i)), rowData(i)) << i;
    EXPECT_EQ(chip.flash().operations(), std::vector<std::string>{"programmed row $8000 (64 bytes)"});

    chip.setSecured(true);
    callRoutine(chip, hc08test::FlashMassErase);
    EXPECT_EQ(erasedBytes(chip.flash(), 0x8000, 0x8000), 0x8000);
    EXPECT_EQ(chip.flash().operations().back(), "mass erase");
    EXPECT_EQ(violations(chip.flash()), "");
}
