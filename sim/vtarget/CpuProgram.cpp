#include "sim/vtarget/CpuProgram.h"

#include "sim/cpu/Gp32.h"
#include "sim/cpu/Gp32Wire.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace vtarget {

namespace {

using sim::Cycles;

// Code that runs away can break a rule at every store: the records kept
// for tests stop growing here (the diagnostics still count every one).
constexpr std::size_t MaxRecorded = 10000;

// While the code computes (no host byte on the line, not spinning on the
// pin) the real-time driver is asked to run it this much further each time.
constexpr Cycles Quantum = 4 * sim::CyclesPerBit;

std::string hex(unsigned v, int digits)
{
    char b[8];
    std::snprintf(b, sizeof b, "$%0*X", digits, v);
    return b;
}

class CpuProgram : public sim::TargetProgram {
public:
    CpuProgram(const sim::RunContext& ctx, std::shared_ptr<CpuRunLog> log, const CpuOptions& options);
    ~CpuProgram() override;
    CpuProgram(const CpuProgram&) = delete;
    CpuProgram& operator=(const CpuProgram&) = delete;

    void hostByte(Cycles start, std::uint8_t byte) override;
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    std::optional<Cycles> nextEventTime() const override;
    void setLineBitTime(Cycles cycles) override { wire_.setLineBitTime(cycles); }
    std::optional<sim::MonitorEntry> monitorEntry() const override { return entry_; }

private:
    void loadChip(const sim::RunContext& ctx);
    struct IdleLoop {
        Cycles period = 0;
        bool clearsCop = false;
    };
    std::optional<IdleLoop> idleLoop() const;
    void skipIdle(Cycles limit);
    void report();
    void reportFlash();
    void reportCpu();
    void leave(const sim::Gp32::Left& left);
    void handBack();
    void problem(const std::string& event);

    sim::TargetMemory& memory_;
    sim::Violations& violations_;
    std::shared_ptr<CpuRunLog> log_;
    std::unique_ptr<sim::Gp32> chip_;
    sim::Gp32Wire wire_;
    sim::FlashTimesSeen timesBefore_;  // the log's before this run
    std::size_t operationsSeen_ = 0;
    int framingSeen_ = 0;
    bool haltSeen_ = false;
    std::optional<sim::MonitorEntry> entry_;
};

CpuProgram::CpuProgram(const sim::RunContext& ctx, std::shared_ptr<CpuRunLog> log, const CpuOptions& options)
    : memory_(ctx.memory)
    , violations_(ctx.violations)
    , log_(std::move(log))
    , chip_(std::make_unique<sim::Gp32>(ctx.bus))
    , wire_(*chip_)
{
    if (log_) {
        timesBefore_ = log_->flashTimes;
        log_->peek = [chip = chip_.get()](std::uint16_t a) { return chip->peek(a); };
        chip_->setLineReads([log = log_.get(), chip = chip_.get()](std::uint16_t pc, Cycles at) {
            if (log->onLineRead)
                log->onLineRead(pc, at, chip->pin().hostByteStart(at));
        });
    }
    chip_->powerOn(ctx.at);
    loadChip(ctx);
    chip_->setCopAllowed(options.cop);
    wire_.setLineBitTime(sim::CyclesPerBit, options.baudErrorPercent / 100.0);
    sim::Cpu08Registers r;
    r.h = ctx.regs.h;
    r.ccr = std::uint8_t(ctx.regs.ccr | sim::ccr::Ones);
    r.a = ctx.regs.a;
    r.x = ctx.regs.x;
    r.pc = ctx.regs.pc;
    r.sp = ctx.sp;
    chip_->run(r, ctx.at);
    if (log_)
        ++log_->runs;
}

CpuProgram::~CpuProgram()
{
    if (log_)
        log_->peek = nullptr;
}

// RAM, flash, CONFIG1 and security as the monitor left them; the flash's
// faults and what it has been through since its erase.
void CpuProgram::loadChip(const sim::RunContext& ctx)
{
    for (std::uint16_t a = sim::Gp32::RamFirst; a <= sim::Gp32::RamLast; ++a)
        chip_->write(a, memory_.peek(a), ctx.at);
    chip_->setConfig1(memory_.config1().value, memory_.config1().written);
    sim::FlashController& flash = chip_->flash();
    flash.load(sim::FlashStart, memory_.flash());
    flash.setFaults(memory_.flashFaults());
    flash.programmedBytes() = memory_.programmedBytes();
    for (std::size_t row = 0; row < sim::FlashRows; ++row)
        flash.setRowHighVoltage(row, memory_.rowHighVoltage(row));
    chip_->setSecured(memory_.flashLocked());
    flash.setBlockProtectBypass(memory_.blockProtectBypass());
}

void CpuProgram::hostByte(Cycles start, std::uint8_t byte) { wire_.hostByte(start, byte); }

std::optional<std::pair<Cycles, std::uint8_t>> CpuProgram::runUntil(Cycles limit)
{
    // In steps of a quantum, so that a wait for the line passes quickly.
    while (!entry_) {
        skipIdle(limit);
        const Cycles to = chip_->cpuRunning() ? std::min(limit, chip_->now() + Quantum) : limit;
        auto out = wire_.runUntil(to);
        report();
        if (out || to >= limit || chip_->left())
            return out;
    }
    return std::nullopt;
}

// The code waits for a host byte: from PC on, the instructions that run
// while PTA0 keeps its idle level come back to PC within a few steps and do
// nothing but test port A, clear the COP (a write to $FFFF) and branch.
std::optional<CpuProgram::IdleLoop> CpuProgram::idleLoop() const
{
    const sim::Gp32& chip = *chip_;
    if (!chip.cpuRunning() || !chip.pin().idleUntil(chip.now()))
        return std::nullopt;
    const std::uint8_t ddra = chip.peek(sim::Gp32::DdraAddress);
    const auto porta = std::uint8_t((chip.peek(sim::Gp32::PtaAddress) & ddra) | (0xFF & ~ddra));
    auto at = [&](std::uint16_t a) { return chip.peek(a); };
    const std::uint16_t start = chip.cpu().regs().pc;
    std::uint16_t pc = start;
    IdleLoop loop;
    for (int step = 0; step < 6; ++step) {
        const std::uint8_t op = at(pc);
        if (op <= 0x0F) {  // BRSET n / BRCLR n
            if (at(std::uint16_t(pc + 1)) != sim::Gp32::PtaAddress)
                return std::nullopt;
            const bool set = (porta >> (op >> 1) & 1) != 0;
            const bool taken = (op & 1) ? !set : set;
            pc = std::uint16_t(pc + 3 + (taken ? std::int8_t(at(std::uint16_t(pc + 2))) : 0));
            loop.period += 5;
        } else if (op == 0x20) {  // BRA
            pc = std::uint16_t(pc + 2 + std::int8_t(at(std::uint16_t(pc + 1))));
            loop.period += 3;
        } else if (op == 0x9D) {  // NOP
            pc = std::uint16_t(pc + 1);
            loop.period += 1;
        } else if ((op == 0xC7 || op == 0xCF) && at(std::uint16_t(pc + 1)) == 0xFF
                   && at(std::uint16_t(pc + 2)) == 0xFF) {
            pc = std::uint16_t(pc + 3);  // STA or STX $FFFF: the COP cleared
            loop.period += 4;
            loop.clearsCop = true;
        } else {
            return std::nullopt;
        }
        if (pc == start)
            return loop;
    }
    return std::nullopt;
}

// A long wait for the line passes without executing each pass of the loop;
// the last pass before the line changes runs, so the flags are as it leaves them.
void CpuProgram::skipIdle(Cycles limit)
{
    const auto loop = idleLoop();
    if (!loop)
        return;
    // Not past the end of a byte the code is sending either: the host may
    // answer it at once.
    Cycles until = std::min(limit, *chip_->pin().idleUntil(chip_->now()));
    if (const auto sending = chip_->pin().pendingByteEnd())
        until = std::min(until, *sending);
    const Cycles passes = (until - chip_->now()) / loop->period - 1;
    if (passes > 0)
        chip_->skipIdle(passes * loop->period, loop->clearsCop);
}

std::optional<Cycles> CpuProgram::nextEventTime() const
{
    if (entry_)
        return std::nullopt;
    std::optional<Cycles> t = chip_->pin().pendingByteEnd();
    if (!chip_->cpuRunning() || idleLoop())
        return t;
    const Cycles step = chip_->now() + Quantum;
    return t ? std::min(*t, step) : step;
}

// Hands what the run did to the target's memory, its violations and the log.
void CpuProgram::report()
{
    reportFlash();
    reportCpu();
    if (log_) {
        log_->framingErrors += chip_->pin().framingErrors() - framingSeen_;
        framingSeen_ = chip_->pin().framingErrors();
    }
    if (const auto& left = chip_->left(); left && !entry_)
        leave(*left);
}

void CpuProgram::reportFlash()
{
    sim::FlashController& flash = chip_->flash();
    if (flash.operations().size() != operationsSeen_) {
        std::array<std::uint8_t, sim::FlashSize> image{};
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = flash.peek(std::uint16_t(sim::FlashStart + i));
        memory_.loadFlash(image);
        for (std::size_t row = 0; row < sim::FlashRows; ++row)
            memory_.setRowHighVoltage(row, flash.rowHighVoltage(row));
        memory_.programmedBytes() = flash.programmedBytes();
    }
    for (; operationsSeen_ < flash.operations().size(); ++operationsSeen_)
        if (log_)
            log_->flashOperations.push_back(flash.operations()[operationsSeen_]);
    if (log_) {
        log_->flashTimes = timesBefore_;
        log_->flashTimes.merge(flash.timesSeen());
    }
    for (const sim::FlashViolation& v : flash.violations()) {
        using Kind = sim::Violation::Kind;
        if (violations_.size() < MaxRecorded)
            violations_.push_back({v.chip ? Kind::ChipRule : Kind::FlashRule, v.at, 0, v.what});
        if (log_ && log_->flashViolations.size() < MaxRecorded)
            log_->flashViolations.push_back(v);
        problem((v.chip ? "chip at cycle " : "flash at cycle ") + std::to_string(v.at) + ": " + v.what);
    }
    flash.clearViolations();
}

// WAIT and STOP halt the core for good; an illegal opcode resets the chip.
void CpuProgram::reportCpu()
{
    const sim::Cpu08& cpu = chip_->cpu();
    if (haltSeen_ || cpu.state() == sim::Cpu08State::Running)
        return;
    haltSeen_ = true;
    const std::uint16_t pc = cpu.regs().pc;
    if (cpu.state() == sim::Cpu08State::IllegalOpcode) {
        leave({sim::Gp32::Leave::IllegalAddress, cpu.cycles(), pc});
        return;
    }
    const std::string what
        = std::string(cpu.state() == sim::Cpu08State::Stopped ? "STOP" : "WAIT") + " before " + hex(pc, 4);
    if (log_)
        log_->halts.push_back(what);
    problem("CPU halted: " + what);
}

void CpuProgram::leave(const sim::Gp32::Left& left)
{
    using Leave = sim::Gp32::Leave;
    const sim::Cpu08& cpu = chip_->cpu();
    const bool illegalOpcode = cpu.state() == sim::Cpu08State::IllegalOpcode;
    std::string reset;
    switch (left.why) {
    case Leave::Swi:
        if (log_)
            ++log_->monitorEntries;
        handBack();
        entry_ = sim::MonitorEntry{sim::MonitorEntry::Kind::Swi, left.at, cpu.regs().sp, cpu.regs().h};
        return;
    case Leave::IntoRom:
        if (log_)
            log_->halts.push_back("a jump into the monitor ROM at " + hex(left.pc, 4));
        problem("CPU halted: a jump into the monitor ROM at " + hex(left.pc, 4) + ", which the model does not execute");
        return;
    case Leave::IllegalAddress:
        reset = illegalOpcode ? "illegal opcode " + hex(chip_->peek(left.pc), 2) + " at " + hex(left.pc, 4)
                              : "illegal address " + hex(left.pc, 4);
        break;
    case Leave::Cop:
        reset = "COP";
        break;
    }
    if (log_)
        log_->resets.push_back(reset);
    violations_.push_back(
        {sim::Violation::Kind::Reset, left.at, 0, reset + " reset: the monitor waits for the security bytes"});
    problem("at cycle " + std::to_string(left.at) + ": " + reset + " reset, back to the monitor");
    handBack();
    entry_ = sim::MonitorEntry{sim::MonitorEntry::Kind::Reset, left.at};
}

// The monitor goes on with the RAM and CONFIG1 the program left.
void CpuProgram::handBack()
{
    for (std::uint16_t a = sim::Gp32::RamFirst; a <= sim::Gp32::RamLast; ++a)
        memory_.write(a, chip_->peek(a));
    memory_.setConfig1({chip_->config1(), chip_->config1Written()});
}

void CpuProgram::problem(const std::string& event)
{
    if (log_ && log_->onProblem)
        log_->onProblem(event);
}

}  // namespace

sim::ProgramFactory cpuCoreFactory(std::shared_ptr<CpuRunLog> log, CpuOptions options)
{
    return [log = std::move(log), options](const sim::RunContext& ctx) -> std::unique_ptr<sim::TargetProgram> {
        const std::uint16_t pc = ctx.regs.pc;
        if (!sim::TargetMemory::isRam(pc) && !sim::TargetMemory::isFlash(pc))
            return nullptr;
        return std::make_unique<CpuProgram>(ctx, log, options);
    };
}

}  // namespace vtarget
