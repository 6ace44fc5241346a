// The CPU08 core where the cross-check with shc08 cannot vouch for it: DAA
// (shc08 does not adjust), opcodes the CPU08 lacks, WAIT and STOP, and when
// the bus sees an instruction's accesses.

#include "CpuPrinters.h"
#include "FlatBus.h"

#include "sim/cpu/Cpu08.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct Core {
    FlatBus bus;
    sim::Cpu08 cpu{bus};

    // Places `code` at $8000 and points PC at it.
    void load(std::initializer_list<std::uint8_t> code)
    {
        std::uint16_t a = 0x8000;
        for (std::uint8_t b : code)
            bus.mem[a++] = b;
        cpu.regs().pc = 0x8000;
    }
};

// The DAA function table of the CPU08 reference manual: from the carry, the
// upper and lower nibble of A and the half carry, the correction added to A
// and the carry afterwards.
struct DaaRow {
    bool c;
    int upperFirst, upperLast;
    bool h;
    int lowerFirst, lowerLast;
    std::uint8_t correction;
    bool carryAfter;
};
// clang-format off
const DaaRow DaaTable[] = {
    {false, 0x0, 0x9, false, 0x0, 0x9, 0x00, false},
    {false, 0x0, 0x8, false, 0xA, 0xF, 0x06, false},
    {false, 0x0, 0x9, true, 0x0, 0x3, 0x06, false},
    {false, 0xA, 0xF, false, 0x0, 0x9, 0x60, true},
    {false, 0x9, 0xF, false, 0xA, 0xF, 0x66, true},
    {false, 0xA, 0xF, true, 0x0, 0x3, 0x66, true},
    {true, 0x0, 0x2, false, 0x0, 0x9, 0x60, true},
    {true, 0x0, 0x2, false, 0xA, 0xF, 0x66, true},
    {true, 0x0, 0x3, true, 0x0, 0x3, 0x66, true},
};
// clang-format on

}  // namespace

TEST(Cpu08, daaCorrectsEveryCaseOfTheManualsTable)
{
    for (const DaaRow& row : DaaTable)
        for (int upper = row.upperFirst; upper <= row.upperLast; ++upper)
            for (int lower = row.lowerFirst; lower <= row.lowerLast; ++lower) {
                Core core;
                core.load({0x72});  // DAA
                const auto a = std::uint8_t(upper << 4 | lower);
                core.cpu.regs().a = a;
                core.cpu.regs().ccr = std::uint8_t(sim::ccr::Ones | (row.c ? sim::ccr::C : 0)
                                                   | (row.h ? sim::ccr::H : 0) | sim::ccr::V);
                EXPECT_EQ(core.cpu.step(), 2);
                const auto want = std::uint8_t(a + row.correction);
                const std::uint8_t ccr = core.cpu.regs().ccr;
                SCOPED_TRACE(testing::Message() << "A $" << std::hex << int(a) << " C " << row.c << " H " << row.h);
                EXPECT_EQ(core.cpu.regs().a, want);
                EXPECT_EQ((ccr & sim::ccr::C) != 0, row.carryAfter);
                EXPECT_EQ((ccr & sim::ccr::Z) != 0, want == 0);
                EXPECT_EQ((ccr & sim::ccr::N) != 0, (want & 0x80) != 0);
                EXPECT_EQ(ccr & (sim::ccr::H | sim::ccr::V), sim::ccr::V | (row.h ? sim::ccr::H : 0))
                    << "H and V stay as they were";
            }
}

TEST(Cpu08, anOpcodeTheCpu08LacksStopsTheCoreOnIt)
{
    const std::vector<std::vector<std::uint8_t>> missing = {
        {0x32}, {0x3E}, {0x82}, {0x8D}, {0x96}, {0xAC}, {0x9E, 0x00}, {0x9E, 0x62}, {0x9E, 0xDC}, {0x9E, 0xED},
    };
    for (const auto& code : missing) {
        Core core;
        for (std::size_t i = 0; i < code.size(); ++i)
            core.bus.mem[0x8000 + i] = code[i];
        core.cpu.regs().pc = 0x8000;
        const sim::Cpu08Registers before = core.cpu.regs();
        core.cpu.step();
        EXPECT_EQ(core.cpu.state(), sim::Cpu08State::IllegalOpcode) << int(code.back());
        EXPECT_EQ(core.cpu.regs(), before) << "the core stays on the opcode";
        EXPECT_EQ(core.cpu.step(), 0);
    }
}

TEST(Cpu08, waitAndStopClearIAndHaltTheCore)
{
    for (auto [opcode, state] : {std::pair{std::uint8_t(0x8F), sim::Cpu08State::Waiting},
                                 std::pair{std::uint8_t(0x8E), sim::Cpu08State::Stopped}}) {
        Core core;
        core.load({opcode, 0x9D});
        core.cpu.regs().ccr = sim::ccr::Ones | sim::ccr::I;
        EXPECT_EQ(core.cpu.step(), 1);
        EXPECT_EQ(core.cpu.state(), state);
        EXPECT_EQ(core.cpu.regs().ccr & sim::ccr::I, 0);
        EXPECT_EQ(core.cpu.nextCycles(), 0);
        EXPECT_EQ(core.cpu.step(), 0) << "nothing runs after it";
        EXPECT_EQ(core.cpu.regs().pc, 0x8001);
    }
}

namespace {
// Records the cycle of every access.
class TimedBus : public FlatBus {
public:
    std::uint8_t read(std::uint16_t a, sim::Cycles at) override
    {
        times.push_back(at);
        return FlatBus::read(a, at);
    }
    void write(std::uint16_t a, std::uint8_t v, sim::Cycles at) override
    {
        times.push_back(at);
        FlatBus::write(a, v, at);
    }
    std::vector<sim::Cycles> times;
};
}  // namespace

TEST(Cpu08, theBusSeesEveryAccessOfAnInstructionAtItsEnd)
{
    TimedBus bus;
    sim::Cpu08 cpu(bus);
    bus.mem[0x8000] = 0xC7;  // STA $0150: 4 cycles
    bus.mem[0x8001] = 0x01;
    bus.mem[0x8002] = 0x50;
    bus.mem[0x8003] = 0x9D;  // NOP
    cpu.regs().pc = 0x8000;
    cpu.setCycles(1000);
    EXPECT_EQ(cpu.nextCycles(), 4);
    cpu.step();
    EXPECT_EQ(cpu.cycles(), 1004);
    EXPECT_EQ(bus.times, (std::vector<sim::Cycles>{1004, 1004, 1004, 1004})) << "three fetches and the store";
    EXPECT_EQ(bus.writes, std::vector<std::uint16_t>{0x0150});
}
