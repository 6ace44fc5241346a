#include "sim/Hc08Target.h"

#include "sim/model/BootModel.h"
#include "sim/model/LoaderModel.h"

#include <algorithm>

namespace sim {

Hc08Target::Hc08Target(const BusClock& bus)
    : bus_(bus)
    , monitor_(memory_, bus)
    , factory_(loaderModel())
{
    monitor_.setViolations(&violations_);
    monitor_.setRunHandler([this](Cycles at, const Registers& regs, std::uint16_t sp) { startProgram(at, regs, sp); });
    monitor_.setAfterRun([this](Cycles start, std::uint8_t byte) {
        if (program_)
            program_->hostByte(start, byte);
    });
}

namespace {

constexpr std::uint8_t Bra = 0x20;

// Where a BRA at the stacked PC leads (the streamed loader's way from the
// fast download's SWI into its main loop).
std::uint16_t branchTarget(const RunContext& ctx)
{
    const std::uint16_t pc = ctx.regs.pc;
    if (ctx.memory.read(pc) != Bra)
        return pc;
    return std::uint16_t(pc + 2 + std::int8_t(ctx.memory.read(std::uint16_t(pc + 1))));
}

}  // namespace

ProgramFactory Hc08Target::loaderModel()
{
    return [](const RunContext& ctx) -> std::unique_ptr<TargetProgram> {
        if (ctx.regs.pc == BootModel::Entry || ctx.regs.pc == BootModel::Again)
            return std::make_unique<BootModel>(ctx.memory, ctx.sp);
        if ((ctx.regs.pc == LoaderModel::Main || branchTarget(ctx) == LoaderModel::Main)
            && LoaderModel::signatureInRam(ctx.memory))
            return std::make_unique<LoaderModel>(ctx.memory, ctx.violations, ctx.bus, true);
        if (ctx.regs.pc != LoaderModel::Entry)
            return nullptr;
        return std::make_unique<LoaderModel>(ctx.memory, ctx.violations, ctx.bus);
    };
}

ProgramFactory Hc08Target::silent()
{
    return [](const RunContext&) -> std::unique_ptr<TargetProgram> { return nullptr; };
}

void Hc08Target::powerOn(Cycles)
{
    monitor_.powerOn(stackPointer_);
    program_.reset();
    awaitingEcho_.clear();
    held_.clear();
    powered_ = true;
}

void Hc08Target::powerOff()
{
    powered_ = false;
    program_.reset();
}

void Hc08Target::hostByte(Cycles start, std::uint8_t byte)
{
    if (!powered_)
        return;
    const long number = ++hostBytes_;
    if (faults_.silentAfter && number > *faults_.silentAfter)
        return;
    if (faults_.echo.count(number))
        awaitingEcho_.emplace_back(number, start + 10 * lineBit_);
    // Noise on the wire: the program takes the byte with every bit flipped
    // (the host's own line echo is what it sent).
    if (program_ && ((faults_.noiseEvery && number % *faults_.noiseEvery == 0) || faults_.flipped.count(number)))
        byte = std::uint8_t(~byte);
    // Noise that only a fast rate meets: a line whose edges are too slow.
    ++bytesAtRate_;
    const bool fast = lineBit_ < CyclesPerBit && (!faults_.fastNoiseBit || lineBit_ <= *faults_.fastNoiseBit);
    if (program_ && fast && faults_.fastNoiseEvery && bytesAtRate_ % *faults_.fastNoiseEvery == 0)
        byte = std::uint8_t(~byte);
    if (program_)
        program_->hostByte(start, byte);
    else if (!monitor_.ran())
        monitor_.hostByte(start, byte);
}

void Hc08Target::startProgram(Cycles at, const Registers& regs, std::uint16_t sp)
{
    program_ = factory_ ? factory_(RunContext{at, regs, sp, memory_, violations_, faults_, bus_}) : nullptr;
    if (program_)
        program_->setLineBitTime(lineBit_);
}

void Hc08Target::setLineBitTime(Cycles cycles)
{
    if (cycles != lineBit_ && faults_.garbleAfterRate)
        garbleNext_ = true;
    if (cycles != lineBit_)
        bytesAtRate_ = 0;
    lineBit_ = cycles;
    monitor_.setLineBitTime(cycles);
    if (program_)
        program_->setLineBitTime(cycles);
}

std::optional<std::pair<Cycles, std::uint8_t>> Hc08Target::runUntil(Cycles limit)
{
    if (!powered_)
        return std::nullopt;
    while (held_.empty() || held_.front().first > limit) {
        auto out = runInner(limit);
        if (!out)
            return std::nullopt;
        applyEchoFaults(*out);
    }
    Out out = held_.front();
    held_.pop_front();
    if (garbleNext_) {
        garbleNext_ = false;
        out.second = std::uint8_t(~out.second);
    }
    return out;
}

// The monitor first: after RUN it still has RUN's echo to send. A program
// that hands the chip back stops there, and the monitor goes on from then.
std::optional<Hc08Target::Out> Hc08Target::runInner(Cycles limit)
{
    for (;;) {
        if (auto out = monitor_.runUntil(limit))
            return out;
        if (!program_)
            return std::nullopt;
        auto out = program_->runUntil(limit);
        const auto entry = program_->monitorEntry();
        if (!entry)
            return out;
        program_.reset();
        monitor_.enter(*entry);
        if (out)
            return out;
    }
}

void Hc08Target::applyEchoFaults(const Out& out)
{
    const Cycles start = out.first - 10 * lineBit_;
    if (awaitingEcho_.empty() || start < awaitingEcho_.front().second) {
        held_.push_back(out);
        return;
    }
    const long number = awaitingEcho_.front().first;
    awaitingEcho_.pop_front();
    const std::uint8_t complement = std::uint8_t(~out.second);
    // A plain flag and byte rather than an optional: GCC 12 at -O2 takes
    // the optional's payload for uninitialised.
    bool echoed = true;
    std::uint8_t echo = out.second;
    auto [from, to] = faults_.echo.equal_range(number);
    for (auto it = from; it != to; ++it) {
        const EchoFault& f = it->second;
        switch (f.kind) {
        case EchoFault::Kind::Drop:
            echoed = false;
            break;
        case EchoFault::Kind::Corrupt:
            echo = f.value.value_or(complement);
            break;
        // The stray byte ends where the echo begins.
        case EchoFault::Kind::Stray:
            held_.emplace_back(start, f.value.value_or(complement));
            break;
        }
    }
    if (echoed)
        held_.emplace_back(out.first, echo);
}

std::optional<Cycles> Hc08Target::nextEventTime() const
{
    if (!powered_)
        return std::nullopt;
    std::optional<Cycles> t = monitor_.nextEventTime();
    auto earliest = [&t](std::optional<Cycles> c) {
        if (c && (!t || *c < *t))
            t = c;
    };
    if (program_)
        earliest(program_->nextEventTime());
    if (!held_.empty())
        earliest(held_.front().first);
    return t;
}

}  // namespace sim
