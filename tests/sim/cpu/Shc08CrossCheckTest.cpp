// Cross-check of the CPU08 core against SDCC's HC08 simulator (shc08): the
// programs beside this file, assembled with sdas6808, run on both. After
// every instruction the registers, the condition codes and the bus cycles
// are compared, and the RAM window $0080-$01BF after every instruction that
// stores and at the end. The assembler's listing is a third witness for the
// cycles.

#include "FlatBus.h"
#include "Hc08Tools.h"
#include "Shc08.h"

#include "sim/cpu/Cpu08.h"
#include "sim/cpu/Opcodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace hc08test;

namespace {

constexpr MemoryWindow Window{0x0080, 0x01BF};
constexpr std::size_t MaxSteps = 40000;
const char* const Programs[] = {"alu.asm", "rmw.asm", "branch.asm", "misc.asm", "stop.asm"};

enum class Field { Pc, A, X, H, Sp, Ccr, Cycles, Memory };

const char* fieldName(Field f)
{
    static const char* const names[] = {"PC", "A", "X", "H", "SP", "CCR", "cycles", "memory"};
    return names[int(f)];
}

// What one instruction did on both sides, for the explanations to test.
struct StepView {
    const sim::Cpu08Registers& before;
    const sim::Cpu08Registers& core;
    const sim::Cpu08Registers& shc08;
};

// Where shc08 0.6.4 departs from the CPU08 reference manual. The core keeps
// the manual's behaviour. A difference counts as explained only where its
// entry names the opcode and the field and, if the entry has a test, the
// test holds for that very step; each entry must still be met (the test
// says so when one goes stale).
struct Explained {
    std::uint16_t opcode;
    Field field;
    const char* why;
    bool (*holds)(const StepView&);
};

// DBNZ: the core leaves the CCR; shc08 changes nothing but N and Z.
bool onlyNzMoved(const StepView& v)
{
    return v.core.ccr == v.before.ccr && ((v.shc08.ccr ^ v.before.ccr) & ~(sim::ccr::N | sim::ccr::Z)) == 0;
}

// clang-format off
const Explained ExplainedDifferences[] = {
    // DAA: shc08 never corrects A, and sets C apart from the manual's
    // table too ($00 with H set: the table adds $06 and leaves C clear,
    // shc08 sets C). The table corrects A by $06, $60 or $66 from C, H and
    // the two nibbles ($19 + $28 leaves $41 with H set, DAA makes it $47);
    // the core follows it, and Cpu08Test checks it row by row. So a DAA
    // difference is explained where shc08 left A as it was.
    {0x72, Field::A, "DAA corrects A, shc08 leaves it",
     [](const StepView& v) { return v.shc08.a == v.before.a; }},
    {0x72, Field::Ccr, "DAA sets N, Z and C as the table says, shc08 does not",
     [](const StepView& v) { return v.shc08.a == v.before.a; }},
    // DBNZ affects no condition code (manual: none affected); shc08 sets N
    // and Z from the count.
    {0x3B, Field::Ccr, "DBNZ dir leaves the CCR, shc08 sets N and Z", onlyNzMoved},
    {0x4B, Field::Ccr, "DBNZA leaves the CCR, shc08 sets N and Z", onlyNzMoved},
    {0x5B, Field::Ccr, "DBNZX leaves the CCR, shc08 sets N and Z", onlyNzMoved},
    {0x6B, Field::Ccr, "DBNZ ix1 leaves the CCR, shc08 sets N and Z", onlyNzMoved},
    {0x7B, Field::Ccr, "DBNZ ix leaves the CCR, shc08 sets N and Z", onlyNzMoved},
    {0x9E6B, Field::Ccr, "DBNZ sp1 leaves the CCR, shc08 sets N and Z", onlyNzMoved},
    // SWI sets I once the registers are stacked (manual: I <- 1); shc08
    // clears it.
    {0x83, Field::Ccr, "SWI sets I, shc08 clears it",
     [](const StepView& v) {
         return v.core.ccr == (v.before.ccr | sim::ccr::I) && v.shc08.ccr == (v.before.ccr & ~sim::ccr::I);
     }},
    // The address of oprx16,SP is SP + offset in 16 bits and wraps
    // ($01AF + $FF85 = $0134); shc08 drops a store to an address that wraps,
    // while its loads from the same address do wrap.
    {0x9ED7, Field::Memory, "STA oprx16,SP wraps at 16 bits, shc08 drops the store", nullptr},
    {0x9EDF, Field::Memory, "STX oprx16,SP wraps at 16 bits, shc08 drops the store", nullptr},
    // RSP sets only the low byte of SP to $FF and leaves the high byte alone
    // (CPU section of the HC908 data sheets: "sets the least significant byte
    // to $FF and does not affect the most significant byte"); shc08 loads
    // $00FF into all of SP.
    {0x9C, Field::Sp, "RSP keeps the high byte of SP, shc08 clears it",
     [](const StepView& v) { return v.core.sp == (v.before.sp | 0x00FF) && v.shc08.sp == 0x00FF; }},
};
// clang-format on

const char* modeName(sim::AddrMode m)
{
    static const char* const names[]
        = {"INH", "IMM", "IMM", "DIR", "EXT", "IX", "IX1", "IX2", "SP1", "SP2", "REL", "DD", "IMD", "DIX+", "IX+D"};
    return names[int(m)];
}

std::string describe(std::uint16_t opcode)
{
    const sim::OpcodeInfo& info = sim::opcodeInfo(opcode);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %s ($%0*X)", info.mnemonic ? info.mnemonic : "?", modeName(info.mode),
                  opcode > 0xFF ? 4 : 2, opcode);
    return buf;
}

std::string hex(unsigned v, int digits)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%0*X", digits, v);
    return buf;
}

struct Tally {
    std::set<std::uint16_t> opcodes;
    // Cycle counts where the core agrees with the listing and shc08 does not.
    std::map<std::uint16_t, std::string> otherCycles;
    std::map<std::pair<std::uint16_t, Field>, std::string> differences;  // unexplained, first of each
    std::map<const Explained*, std::string> explained;                   // first of each
    std::map<std::uint16_t, std::string> listingMismatches;
};

sim::Cpu08Registers startRegisters()
{
    sim::Cpu08Registers r;
    r.ccr = sim::ccr::Ones;
    r.sp = 0x00FF;
    r.pc = 0x8000;
    return r;
}

// A program ends at a "bra ." (or when the core halts on WAIT or STOP).
bool atEnd(const sim::Cpu08& cpu, const FlatBus& bus)
{
    const std::uint16_t pc = cpu.regs().pc;
    return cpu.state() != sim::Cpu08State::Running || (bus.mem[pc] == 0x20 && bus.mem[std::uint16_t(pc + 1)] == 0xFE);
}

// A first run of the core alone gives the number of steps, and marks the
// steps after which shc08 dumps the window: those that store (a store
// shc08 makes and the core does not still shows at the next dump).
std::vector<bool> plan(const Assembled& program)
{
    FlatBus bus;
    bus.load(program.image);
    sim::Cpu08 cpu(bus);
    cpu.regs() = startRegisters();
    std::vector<bool> dumpAfter;
    while (!atEnd(cpu, bus) && dumpAfter.size() < MaxSteps) {
        bus.clearWrites();
        cpu.step();
        dumpAfter.push_back(!bus.writes.empty());
    }
    if (!dumpAfter.empty())
        dumpAfter.back() = true;
    return dumpAfter;
}

const Explained* explanation(std::uint16_t opcode, Field f, const StepView& v)
{
    for (const Explained& e : ExplainedDifferences)
        if (e.opcode == opcode && e.field == f && (!e.holds || e.holds(v)))
            return &e;
    return nullptr;
}

bool compare(Tally& t, const StepView& v, std::uint16_t opcode, Field f, unsigned core, unsigned theirs, int digits)
{
    if (core == theirs)
        return false;
    std::string detail = describe(opcode) + " at " + hex(v.before.pc, 4) + ": " + fieldName(f) + " core "
                         + hex(core, digits) + ", shc08 " + hex(theirs, digits);
    if (const Explained* e = explanation(opcode, f, v))
        t.explained.emplace(e, std::move(detail));
    else
        t.differences.emplace(std::pair{opcode, f}, std::move(detail));
    return true;
}

// Steps the core in lockstep with shc08's trace. After a step that differs
// the core takes over shc08's state, so one difference does not drag others
// behind it.
void crossCheck(const Assembled& program, const std::vector<Shc08Step>& theirs, Tally& t)
{
    FlatBus bus;
    bus.load(program.image);
    sim::Cpu08 cpu(bus);
    cpu.regs() = startRegisters();
    for (const Shc08Step& s : theirs) {
        const sim::Cpu08Registers before = cpu.regs();
        const std::uint16_t pc = before.pc;
        bus.clearWrites();
        const int cycles = cpu.step();
        const std::uint16_t op = cpu.lastOpcode();
        t.opcodes.insert(op);
        const auto listed = program.listingCycles.find(pc);
        const bool asListed = listed != program.listingCycles.end() && listed->second == cycles;
        if (listed != program.listingCycles.end() && !asListed)
            t.listingMismatches.emplace(op, describe(op) + ": core " + std::to_string(cycles) + ", listing "
                                                + std::to_string(listed->second));

        const sim::Cpu08Registers& r = cpu.regs();
        const StepView v{before, r, s.regs};
        bool differs = compare(t, v, op, Field::Pc, r.pc, s.regs.pc, 4);
        differs |= compare(t, v, op, Field::A, r.a, s.regs.a, 2);
        differs |= compare(t, v, op, Field::X, r.x, s.regs.x, 2);
        differs |= compare(t, v, op, Field::H, r.h, s.regs.h, 2);
        differs |= compare(t, v, op, Field::Sp, r.sp, s.regs.sp, 4);
        differs |= compare(t, v, op, Field::Ccr, r.ccr, s.regs.ccr, 2);
        // shc08 0.6.4's cycle table is not the CPU08's, with -t HC08 as with
        // -t HCS08: many of its counts are the HCS08's (LDA ,X 3, BSET 5,
        // TAP 1, NSA 1, DIV 6, RTI 9, SWI 11), some fit neither (NEG dir 4
        // beside LSR dir 5). The CPU08's figures are the ones sdas6808 prints
        // in its listing; a cycle count where the core matches the listing
        // and shc08 does not is this difference, tallied apart.
        if (s.cycles != cycles && asListed)
            t.otherCycles.emplace(op, describe(op) + " " + std::to_string(cycles) + "/" + std::to_string(s.cycles));
        else
            compare(t, v, op, Field::Cycles, unsigned(cycles), unsigned(s.cycles), 1);
        for (int i = 0; i < Window.size() && !differs && !s.window.empty(); ++i) {
            const std::uint16_t a = std::uint16_t(Window.first + i);
            differs = compare(t, v, op, Field::Memory, bus.mem[a], s.window[std::size_t(i)], 2);
        }
        for (std::uint16_t a : bus.writes)
            if (a < Window.first || a > Window.last)
                t.differences.emplace(std::pair{op, Field::Memory}, describe(op) + " at " + hex(pc, 4) + " stores at "
                                                                        + hex(a, 4) + ", outside the window compared");

        if (differs) {
            cpu.regs() = s.regs;
            cpu.setRunning();
            for (std::size_t i = 0; i < s.window.size(); ++i)
                bus.mem[Window.first + i] = s.window[i];
        }
    }
}

}  // namespace

TEST(Shc08CrossCheck, everyOpcodeLeavesTheSameStateAsShc08AfterEachInstruction)
{
    for (const char* tool : {"sdas6808", "sdld6808", "shc08"})
        if (findTool(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages sdcc, sdcc-ucsim)";

    Tally t;
    for (const char* name : Programs) {
        QString error;
        const auto program = assemble(QStringLiteral(CPU_TEST_SOURCE_DIR "/") + QLatin1String(name), &error);
        ASSERT_TRUE(program) << name << ": " << error.toStdString();
        const std::vector<bool> dumpAfter = plan(*program);
        ASSERT_LT(dumpAfter.size(), std::size_t(MaxSteps)) << name << " does not reach its end";
        const auto theirs = runShc08(program->hexFile, startRegisters(), dumpAfter, Window, &error);
        ASSERT_TRUE(theirs) << name << ": " << error.toStdString();
        crossCheck(*program, *theirs, t);
    }

    std::string notCovered;
    for (unsigned op = 0; op <= 0x9EFF; op = op == 0xFF ? 0x9E00 : op + 1)
        if (sim::opcodeInfo(std::uint16_t(op)).legal() && !t.opcodes.count(std::uint16_t(op)))
            notCovered += " " + describe(std::uint16_t(op));
    EXPECT_EQ(notCovered, "") << "opcodes the programs do not execute";

    for (const auto& [e, detail] : t.explained)
        std::printf("  explained: %s (%s)\n", detail.c_str(), e->why);
    for (const Explained& e : ExplainedDifferences)
        EXPECT_TRUE(t.explained.count(&e)) << "stale explanation: " << e.why;
    for (const auto& [key, detail] : t.differences)
        ADD_FAILURE() << detail;
    std::string cycles;
    for (const auto& [op, detail] : t.otherCycles)
        cycles += " " + detail;
    std::printf("  explained: %zu opcodes whose cycles shc08 counts otherwise (CPU08/shc08):%s\n", t.otherCycles.size(),
                cycles.c_str());
    for (const auto& [op, detail] : t.listingMismatches)
        ADD_FAILURE() << "cycles differ from the sdas6808 listing: " << detail;

    std::printf("shc08 cross-check: %zu opcodes, %zu differences\n", t.opcodes.size(), t.differences.size());
    EXPECT_EQ(t.differences.size(), 0u);
}
