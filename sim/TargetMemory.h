#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sim {

// The memory map of the 68HC908GP32 as the model keeps it.
inline constexpr std::uint16_t RamStart = 0x0040;
inline constexpr std::uint16_t RamEnd = 0x023F;
inline constexpr std::uint16_t FlashStart = 0x8000;
inline constexpr std::size_t FlashSize = 0x8000;  // $8000-$FFFF
inline constexpr std::uint16_t SecurityStart = 0xFFF6;  // eight bytes, $FFF6-$FFFD
inline constexpr std::size_t SecuritySize = 8;
inline constexpr std::uint8_t Erased = 0xFF;

// What a flash read gives while the security bytes were not matched: the
// chip returns an invalid value instead of the content.
inline constexpr std::uint8_t LockedFlashRead = 0xAD;

using SecurityBytes = std::array<std::uint8_t, SecuritySize>;

// RAM, flash and the security state. Everything else reads as 0 and
// ignores writes (the model keeps no I/O registers).
class TargetMemory {
public:
    TargetMemory();

    static bool isRam(std::uint16_t a) { return a >= RamStart && a <= RamEnd; }
    static bool isFlash(std::uint16_t a) { return a >= FlashStart; }

    // The processor's view, used by the monitor and by programs in RAM:
    // flash reads give LockedFlashRead while locked; writes reach RAM only.
    std::uint8_t read(std::uint16_t a) const;
    void write(std::uint16_t a, std::uint8_t v);

    // The flash controller: a mass erase sets every flash byte to $FF,
    // programming can only clear bits (new = old AND data).
    void massErase();
    void program(std::uint16_t a, std::uint8_t v);

    bool flashLocked() const { return locked_; }
    void setFlashLocked(bool locked) { locked_ = locked; }

    // Power-on: RAM content is lost (the model starts it at 0).
    void clearRam();

    // Raw access for tests and the flash file, regardless of security.
    std::uint8_t peek(std::uint16_t a) const;
    void poke(std::uint16_t a, std::uint8_t v);  // RAM or flash, no AND
    std::span<const std::uint8_t, FlashSize> flash() const { return flash_; }
    void loadFlash(std::span<const std::uint8_t, FlashSize> content);
    SecurityBytes securityBytes() const;
    void setSecurityBytes(const SecurityBytes& bytes);

    // Grows by one with every change of the flash (erase, programming,
    // poke, load), so a caller can tell when to save it.
    unsigned long flashChanges() const { return flashChanges_; }

private:
    std::array<std::uint8_t, RamEnd - RamStart + 1> ram_{};
    std::array<std::uint8_t, FlashSize> flash_;
    bool locked_ = true;
    unsigned long flashChanges_ = 0;
};

}  // namespace sim
