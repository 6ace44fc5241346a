#include "sim/cpu/Gp32.h"

namespace sim {

namespace {
constexpr std::uint8_t Pta0 = 0x01;
}  // namespace

Gp32::Gp32() : cpu_(*this)
{
    flash_.setBlockProtectBypass(true);  // monitor mode is entered with VTST on IRQ
    powerOn(0);
}

void Gp32::powerOn(Cycles now)
{
    cpu_.regs() = Cpu08Registers{};
    cpu_.setCycles(now);
    held_ = true;
    io_.fill(0);
    ram_.fill(0);
    registers_.fill(0);
    flash_.powerOn();
    pin_.reset(now);
}

std::uint8_t Gp32::readPortA(Cycles at)
{
    // Output bits read their latch, input bits their pin; only PTA0 has
    // something on it, the other pins read high.
    const std::uint8_t ddra = io_[DdraAddress];
    const std::uint8_t pins = std::uint8_t(0xFE | (pin_.hostLevel(at) ? Pta0 : 0));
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
    if (address < RamFirst)
        return io_[address];
    if (address <= RamLast)
        return ram_[address - RamFirst];
    if (address < FlashController::Base)
        return 0x00;
    if (address >= RegisterWindowFirst && address <= RegisterWindowLast)
        return address == FlashController::FlcrAddress ? flash_.readFlcr() : registers_[address - RegisterWindowFirst];
    return flash_.readArray(address, at);
}

void Gp32::write(std::uint16_t address, std::uint8_t value, Cycles at)
{
    if (address < RamFirst) {
        io_[address] = value;
        if (address == PtaAddress || address == DdraAddress)
            drivePin(at);
    } else if (address <= RamLast) {
        ram_[address - RamFirst] = value;
    } else if (address < FlashController::Base) {
        // unimplemented
    } else if (address == FlashController::FlcrAddress) {
        flash_.writeFlcr(value, at);
    } else if (address >= RegisterWindowFirst && address <= RegisterWindowLast) {
        registers_[address - RegisterWindowFirst] = value;
    } else {
        flash_.writeArray(address, value, at);
    }
}

std::uint8_t Gp32::peek(std::uint16_t address) const
{
    if (address < RamFirst)
        return io_[address];
    if (address <= RamLast)
        return ram_[address - RamFirst];
    if (address < FlashController::Base)
        return 0x00;
    if (address >= RegisterWindowFirst && address <= RegisterWindowLast)
        return address == FlashController::FlcrAddress ? flash_.readFlcr() : registers_[address - RegisterWindowFirst];
    return flash_.peek(address);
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
}

bool Gp32::cpuRunning() const
{
    return !held_ && cpu_.state() == Cpu08State::Running;
}

bool Gp32::stepWithin(Cycles limit)
{
    if (!cpuRunning() || cpu_.cycles() + cpu_.nextCycles() > limit)
        return false;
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
    while (stepWithin(limit)) {
    }
    idleTo(limit);
}

}  // namespace sim
