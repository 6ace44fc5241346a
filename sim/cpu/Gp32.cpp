#include "sim/cpu/Gp32.h"

#include "sim/core/MemoryMap.h"
#include "sim/core/Text.h"

#include <cstdio>
#include <string>

namespace sim {

namespace {

constexpr std::uint8_t Pta0 = 0x01;

}  // namespace

Gp32::Gp32(const BusClock& bus)
    : cpu_(*this)
    , flash_(bus)
    , oscPerCycle_(bus.target().divide == 1024 ? 4 : 2)
{
    flash_.setBlockProtectBypass(true);  // monitor mode is entered with VTST on IRQ
    powerOn(0);
}

void Gp32::powerOn(Cycles now)
{
    cpu_.regs() = Cpu08Registers{};
    cpu_.setCycles(now);
    held_ = true;
    left_.reset();
    io_.fill(0);
    config1Written_ = false;
    ram_.fill(0);
    registers_.fill(0);
    flash_.powerOn();
    pin_.reset(now);
}

void Gp32::setConfig1(std::uint8_t value, bool written)
{
    io_[Config1Address] = value;
    config1Written_ = written;
}

std::uint8_t Gp32::readPortA(Cycles at)
{
    // Output bits read their latch, input bits their pin; only PTA0 has
    // something on it, the other pins read high.
    const std::uint8_t ddra = io_[DdraAddress];
    const bool level = pin_.hostLevel(at);
    if (lineReads_ && !(ddra & Pta0))
        lineReads_(stepPc_, at);
    const std::uint8_t pins = std::uint8_t(0xFE | (level ? Pta0 : 0));
    return std::uint8_t((io_[PtaAddress] & ddra) | (pins & ~ddra));
}

void Gp32::drivePin(Cycles at)
{
    const bool output = (io_[DdraAddress] & Pta0) != 0;
    pin_.drive(at, output ? (io_[PtaAddress] & Pta0) != 0 : true);
}

std::uint8_t Gp32::read(std::uint16_t address, Cycles at)
{
    if (address == PtaAddress)
        return readPortA(at);
    if (regionOf(address) == Region::Flash)
        return flash_.readArray(address, at);
    return peek(address);
}

void Gp32::write(std::uint16_t address, std::uint8_t value, Cycles at)
{
    switch (regionOf(address)) {
    case Region::Io:
        writeIo(address, value, at);
        break;
    case Region::Ram:
        ram_[address - RamFirst] = value;
        break;
    case Region::Flash:
        if (address == FlashController::CopCtlAddress)
            copClearedAt_ = at;
        flash_.writeArray(address, value, at);
        break;
    case Region::Registers:
        if (address == FlashController::FlcrAddress) {
            if ((value & FlashController::HVEN) && !(cpu_.regs().ccr & ccr::I))
                flash_.recordViolation(at,
                                       "HVEN set with the I bit clear: an interrupt would stretch the flash's "
                                       "times and stack over the loader's data");
            flash_.writeFlcr(value, at);
        } else
            registers_[address - RegisterWindowFirst] = value;
        break;
    case Region::MonitorRom:
        flash_.recordViolation(at, "write to " + hex4(address) + ", in the monitor ROM: ignored");
        break;
    case Region::Unimplemented:
        flash_.recordViolation(at, "write to " + hex4(address) + ", where nothing is implemented: ignored");
        break;
    }
}

void Gp32::writeIo(std::uint16_t address, std::uint8_t value, Cycles at)
{
    if (address == Config1Address) {
        if (config1Written_) {
            flash_.recordViolation(at, "CONFIG1 written again: it is write-once after reset, the write is ignored");
            return;
        }
        config1Written_ = true;
    }
    io_[address] = value;
    if (address == PtaAddress || address == DdraAddress)
        drivePin(at);
}

std::uint8_t Gp32::peek(std::uint16_t address) const
{
    switch (regionOf(address)) {
    case Region::Io:
        return io_[address];
    case Region::Ram:
        return ram_[address - RamFirst];
    case Region::Flash:
        return flash_.peek(address);
    case Region::Registers:
        return address == FlashController::FlcrAddress ? flash_.readFlcr() : registers_[address - RegisterWindowFirst];
    case Region::MonitorRom:
        return monitorRomByte(address);
    case Region::Unimplemented:
        return 0x00;
    }
    return 0x00;
}

std::uint8_t Gp32::readVector(std::uint16_t address, Cycles at)
{
    return read(std::uint16_t(address - map::MonitorVectorOffset), at);
}

void Gp32::runFrame(std::uint16_t frame, Cycles at)
{
    auto byte = [&](int offset) { return peek(std::uint16_t(frame + offset)); };
    Cpu08Registers r;
    r.h = byte(0);
    r.ccr = byte(1) | ccr::Ones;
    r.a = byte(2);
    r.x = byte(3);
    r.pc = std::uint16_t(byte(4) << 8 | byte(5));
    r.sp = std::uint16_t(frame + 5);
    run(r, at);
}

void Gp32::run(const Cpu08Registers& regs, Cycles at)
{
    cpu_.regs() = regs;
    cpu_.setCycles(at);
    cpu_.setRunning();
    held_ = false;
    left_.reset();
    copClearedAt_ = at;
}

bool Gp32::cpuRunning() const { return !held_ && cpu_.state() == Cpu08State::Running; }

void Gp32::skipIdle(Cycles cycles, bool clearsCop)
{
    cpu_.setCycles(cpu_.cycles() + cycles);
    if (clearsCop)
        copClearedAt_ = cpu_.cycles();
}

void Gp32::leave(Leave why, Cycles at)
{
    held_ = true;
    left_ = Left{why, at, cpu_.regs().pc};
}

// What the chip does before it fetches the next opcode: a COP that ran out
// resets it, and so does a fetch from an unimplemented address; a fetch in
// the monitor ROM hands the chip to the monitor. False when the CPU stops.
bool Gp32::checkFetch(Cycles limit)
{
    const Cycles now = cpu_.cycles();
    const Cycles timeout = ((config1() & COPRS) ? CopTimeoutShort : CopTimeout) * 2 / oscPerCycle_;
    const Cycles copResetAt = copClearedAt_ + timeout;
    if (copRunning() && copResetAt <= std::min(limit, now + cpu_.nextCycles())) {
        leave(Leave::Cop, std::max(now, copResetAt));
        return false;
    }
    const std::uint16_t pc = cpu_.regs().pc;
    switch (regionOf(pc)) {
    case Region::Unimplemented:
        leave(Leave::IllegalAddress, now);
        return false;
    case Region::MonitorRom:
        leave(pc == map::MonitorEntry ? Leave::Swi : Leave::IntoRom, now);
        return false;
    default:
        return true;
    }
}

bool Gp32::stepWithin(Cycles limit)
{
    if (!cpuRunning() || !checkFetch(limit) || cpu_.cycles() + cpu_.nextCycles() > limit)
        return false;
    stepPc_ = cpu_.regs().pc;
    cpu_.step();
    return true;
}

void Gp32::idleTo(Cycles at)
{
    if (!cpuRunning() && cpu_.cycles() < at)
        cpu_.setCycles(at);
}

void Gp32::runUntil(Cycles limit)
{
    while (stepWithin(limit)) { }
    idleTo(limit);
}

}  // namespace sim
