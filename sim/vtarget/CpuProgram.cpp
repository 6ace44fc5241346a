#include "sim/vtarget/CpuProgram.h"

#include "sim/cpu/Gp32.h"
#include "sim/cpu/Gp32Wire.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vtarget {

namespace {

using sim::Cycles;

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
    CpuProgram(const sim::RunContext& ctx, std::shared_ptr<CpuRunLog> log);

    void hostByte(Cycles start, std::uint8_t byte) override;
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    std::optional<Cycles> nextEventTime() const override;

private:
    bool waitingOnPin() const;
    void report();
    void problem(const std::string& event);

    sim::TargetMemory& memory_;
    std::shared_ptr<CpuRunLog> log_;
    std::unique_ptr<sim::Gp32> chip_ = std::make_unique<sim::Gp32>();
    sim::Gp32Wire wire_{*chip_};
    Cycles hostFree_ = 0;  // end of the last host byte on the pin
    std::size_t violationsSeen_ = 0;
    std::size_t operationsSeen_ = 0;
    int framingSeen_ = 0;
    bool haltSeen_ = false;
};

CpuProgram::CpuProgram(const sim::RunContext& ctx, std::shared_ptr<CpuRunLog> log)
    : memory_(ctx.memory), log_(std::move(log))
{
    chip_->powerOn(ctx.at);
    for (std::uint16_t a = sim::Gp32::RamFirst; a <= sim::Gp32::RamLast; ++a)
        chip_->write(a, memory_.peek(a), ctx.at);
    chip_->flash().load(sim::FlashStart, memory_.flash());
    chip_->setSecured(memory_.flashLocked());
    sim::Cpu08Registers r;
    r.h = ctx.regs.h;
    r.ccr = std::uint8_t(ctx.regs.ccr | sim::ccr::Ones);
    r.a = ctx.regs.a;
    r.x = ctx.regs.x;
    r.pc = ctx.regs.pc;
    r.sp = ctx.sp;
    chip_->run(r, ctx.at);
    hostFree_ = ctx.at;
    if (log_)
        ++log_->runs;
}

void CpuProgram::hostByte(Cycles start, std::uint8_t byte)
{
    // The pin queues a byte that overlaps the one before behind it.
    hostFree_ = std::max(start, hostFree_) + sim::CyclesPerByte;
    wire_.hostByte(start, byte);
}

std::optional<std::pair<Cycles, std::uint8_t>> CpuProgram::runUntil(Cycles limit)
{
    auto out = wire_.runUntil(limit);
    report();
    return out;
}

// The code waits for a host byte in a loop of one instruction that tests
// PTA0 and branches to itself (BRSET or BRCLR n,PTA,*): nothing changes
// until the line does.
bool CpuProgram::waitingOnPin() const
{
    const std::uint16_t pc = chip_->cpu().regs().pc;
    const std::uint8_t opcode = chip_->peek(pc);
    const bool bitTest = opcode <= 0x0F;  // BRSET0 .. BRCLR7
    return bitTest && chip_->peek(std::uint16_t(pc + 1)) == sim::Gp32::PtaAddress
        && chip_->peek(std::uint16_t(pc + 2)) == 0xFD && chip_->now() >= hostFree_;
}

std::optional<Cycles> CpuProgram::nextEventTime() const
{
    std::optional<Cycles> t = chip_->pin().pendingByteEnd();
    if (!chip_->cpuRunning() || waitingOnPin())
        return t;
    const Cycles step = chip_->now() + Quantum;
    return t ? std::min(*t, step) : step;
}

// Hands what the run did to the target's memory and to the log.
void CpuProgram::report()
{
    const sim::FlashController& flash = chip_->flash();
    if (flash.operations().size() != operationsSeen_) {
        std::array<std::uint8_t, sim::FlashSize> image{};
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = flash.peek(std::uint16_t(sim::FlashStart + i));
        memory_.loadFlash(image);
    }
    if (!log_)
        return;
    for (; operationsSeen_ < flash.operations().size(); ++operationsSeen_)
        log_->flashOperations.push_back(flash.operations()[operationsSeen_]);
    for (; violationsSeen_ < flash.violations().size(); ++violationsSeen_) {
        const sim::FlashViolation& v = flash.violations()[violationsSeen_];
        log_->flashViolations.push_back(v);
        problem("flash at cycle " + std::to_string(v.at) + ": " + v.what);
    }
    log_->framingErrors += chip_->pin().framingErrors() - framingSeen_;
    framingSeen_ = chip_->pin().framingErrors();
    const sim::Cpu08& cpu = chip_->cpu();
    if (!haltSeen_ && cpu.state() != sim::Cpu08State::Running) {
        haltSeen_ = true;
        const std::uint16_t pc = cpu.regs().pc;
        const char* why = cpu.state() == sim::Cpu08State::IllegalOpcode ? "illegal opcode"
            : cpu.state() == sim::Cpu08State::Stopped                   ? "STOP"
                                                                          : "WAIT";
        const std::string at = cpu.state() == sim::Cpu08State::IllegalOpcode
            ? " " + hex(chip_->peek(pc), 2) + " at " + hex(pc, 4)
            : " before " + hex(pc, 4);
        log_->halts.push_back(why + at);
        problem("CPU halted: " + std::string(why) + at);
    }
}

void CpuProgram::problem(const std::string& event)
{
    if (log_->onProblem)
        log_->onProblem(event);
}

}  // namespace

sim::ProgramFactory cpuCoreFactory(std::shared_ptr<CpuRunLog> log)
{
    return [log](const sim::RunContext& ctx) -> std::unique_ptr<sim::TargetProgram> {
        const std::uint16_t pc = ctx.regs.pc;
        if (!sim::TargetMemory::isRam(pc) && !sim::TargetMemory::isFlash(pc))
            return nullptr;
        return std::make_unique<CpuProgram>(ctx, log);
    };
}

}  // namespace vtarget
