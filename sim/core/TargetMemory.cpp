#include "sim/core/TargetMemory.h"

#include <algorithm>

namespace sim {

TargetMemory::TargetMemory() { flash_.fill(Erased); }

std::uint8_t TargetMemory::read(std::uint16_t a) const
{
    switch (regionOf(a)) {
    case Region::Ram:
        return ram_[a - RamStart];
    case Region::Flash:
        return locked_ ? LockedFlashRead : flash_[a - FlashStart];
    case Region::MonitorRom:
        return monitorRomByte(a);
    case Region::Io:
        return a == Config1Address ? config1_.value : 0;
    case Region::Registers:
    case Region::Unimplemented:
        return 0;
    }
    return 0;
}

void TargetMemory::write(std::uint16_t a, std::uint8_t v)
{
    if (isRam(a))
        ram_[a - RamStart] = v;
    if (a == Config1Address && !config1_.written)
        config1_ = {v, true};
}

bool TargetMemory::blockProtected(std::uint16_t a) const
{
    const std::uint8_t flbpr = flash_[map::Flbpr - FlashStart];
    if (bypass_ || flbpr == Erased)
        return false;
    return a >= (FlashStart | unsigned(flbpr) << 7);  // FLBPR holds address bits 14-7
}

void TargetMemory::massErase()
{
    // FLBPR lies in every block it protects.
    if (faults_.eraseFails || blockProtected(map::Flbpr))
        return;
    flash_.fill(Erased);  // the array's bytes where there is no flash stay $FF too
    rowHighVoltage_.fill(0);
    ++flashChanges_;
}

bool TargetMemory::program(std::uint16_t a, std::uint8_t v)
{
    if (!isFlash(a))
        return false;
    if (blockProtected(a))
        return true;  // the flash takes no high voltage there
    std::uint8_t& cell = flash_[a - FlashStart];
    cell = faults_.program(cell, v, programmed_);
    ++flashChanges_;
    return true;
}

void TargetMemory::clearRam() { ram_.fill(0); }

std::uint8_t TargetMemory::peek(std::uint16_t a) const
{
    if (isRam(a))
        return ram_[a - RamStart];
    if (a >= FlashStart)
        return flash_[a - FlashStart];
    return 0;
}

void TargetMemory::poke(std::uint16_t a, std::uint8_t v)
{
    if (isRam(a))
        ram_[a - RamStart] = v;
    if (a >= FlashStart) {
        flash_[a - FlashStart] = v;
        ++flashChanges_;
    }
}

void TargetMemory::loadFlash(std::span<const std::uint8_t, FlashSize> content)
{
    std::copy(content.begin(), content.end(), flash_.begin());
    ++flashChanges_;
}

SecurityBytes TargetMemory::securityBytes() const
{
    SecurityBytes b{};
    for (std::size_t i = 0; i < SecuritySize; ++i)
        b[i] = peek(std::uint16_t(SecurityStart + i));
    return b;
}

void TargetMemory::setSecurityBytes(const SecurityBytes& bytes)
{
    for (std::size_t i = 0; i < SecuritySize; ++i)
        poke(std::uint16_t(SecurityStart + i), bytes[i]);
}

}  // namespace sim
