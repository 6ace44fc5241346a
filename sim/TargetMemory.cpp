#include "sim/TargetMemory.h"

#include <algorithm>

namespace sim {

TargetMemory::TargetMemory()
{
    flash_.fill(Erased);
}

std::uint8_t TargetMemory::read(std::uint16_t a) const
{
    if (isFlash(a) && locked_)
        return LockedFlashRead;
    return peek(a);
}

void TargetMemory::write(std::uint16_t a, std::uint8_t v)
{
    if (isRam(a))
        ram_[a - RamStart] = v;
}

void TargetMemory::massErase()
{
    flash_.fill(Erased);
    ++flashChanges_;
}

void TargetMemory::program(std::uint16_t a, std::uint8_t v)
{
    if (!isFlash(a))
        return;
    flash_[a - FlashStart] &= v;
    ++flashChanges_;
}

void TargetMemory::clearRam()
{
    ram_.fill(0);
}

std::uint8_t TargetMemory::peek(std::uint16_t a) const
{
    if (isRam(a))
        return ram_[a - RamStart];
    if (isFlash(a))
        return flash_[a - FlashStart];
    return 0;
}

void TargetMemory::poke(std::uint16_t a, std::uint8_t v)
{
    if (isRam(a))
        ram_[a - RamStart] = v;
    if (isFlash(a)) {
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
