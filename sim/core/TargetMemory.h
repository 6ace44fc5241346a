#pragma once

#include "part/Part.h"
#include "sim/core/FlashFaults.h"
#include "sim/core/FlashTiming.h"
#include "sim/core/MemoryMap.h"

#include <array>
#include <cstdint>
#include <span>

namespace sim {

// The memory of the 68HC908GP32 as the model keeps it (see MemoryMap.h).
inline constexpr std::uint16_t RamStart = map::RamFirst;
inline constexpr std::uint16_t RamEnd = map::RamLast;
inline constexpr std::uint16_t FlashStart = part::Gp32.imageWindow.first;
inline constexpr std::size_t FlashSize = part::Gp32.imageWindow.size();    // the array kept for $8000-$FFFF
inline constexpr std::uint16_t SecurityStart = part::Gp32.security.first;  // eight bytes, $FFF6-$FFFD
inline constexpr std::size_t SecuritySize = part::Gp32.security.size();
inline constexpr std::uint8_t Erased = 0xFF;
inline constexpr std::size_t FlashRowSize = part::Gp32.rowSize;
inline constexpr std::size_t FlashRows = FlashSize / FlashRowSize;

// Configuration register 1: write-once after reset; COPD (bit 0) disables
// the COP, COPRS (bit 7) selects its short time-out.
inline constexpr std::uint16_t Config1Address = part::Gp32.config1;

// What a flash read gives while the security bytes were not matched: the
// data sheet says only that the data is invalid; a real GP32 was reported
// to read $AD.
inline constexpr std::uint8_t LockedFlashRead = 0xAD;

using SecurityBytes = std::array<std::uint8_t, SecuritySize>;

// RAM, flash, CONFIG1 and the security state, and what the flash has been
// through since its last erase. Other I/O registers read as 0 and ignore
// writes; the monitor ROM reads its fixed pattern, unimplemented addresses 0.
class TargetMemory {
public:
    struct Config1 {
        std::uint8_t value = 0;
        bool written = false;
    };

    TargetMemory();

    static bool isRam(std::uint16_t a) { return a >= RamStart && a <= RamEnd; }
    static bool isFlash(std::uint16_t a) { return isFlashByte(a); }
    static std::size_t rowIndex(std::uint16_t a) { return (a - FlashStart) / FlashRowSize; }

    // The processor's view, used by the monitor and by programs in RAM:
    // flash reads give LockedFlashRead while locked; writes reach RAM and
    // CONFIG1 (its first write after reset) only.
    std::uint8_t read(std::uint16_t a) const;
    void write(std::uint16_t a, std::uint8_t v);

    // The flash array: a mass erase sets every flash byte to $FF,
    // programming can only clear bits (new = old AND data); both as the
    // flash faults and the block protection allow. program() returns false
    // where there is no flash.
    void massErase();
    bool program(std::uint16_t a, std::uint8_t v);
    void setFlashFaults(const FlashFaults& faults) { faults_ = faults; }
    const FlashFaults& flashFaults() const { return faults_; }
    // Bytes programmed so far (see FlashFaults::program).
    long& programmedBytes() { return programmed_; }

    // Cumulative high voltage on each row since its last erase (tHV).
    Cycles rowHighVoltage(std::size_t row) const { return rowHighVoltage_[row]; }
    void setRowHighVoltage(std::size_t row, Cycles c) { rowHighVoltage_[row] = c; }

    // Block protection: FLBPR ($FF7E) other than $FF protects the flash from
    // the address it gives up to $FFFF, and no mass erase is taken while it
    // protects anything. The high voltage on IRQ (VTST) that enters monitor
    // mode bypasses it; an entry without it (off: tests and hc08-vtarget
    // --no-vtst) leaves it in force.
    void setBlockProtectBypass(bool bypass) { bypass_ = bypass; }
    bool blockProtectBypass() const { return bypass_; }
    bool blockProtected(std::uint16_t a) const;

    bool flashLocked() const { return locked_; }
    void setFlashLocked(bool locked) { locked_ = locked; }

    const Config1& config1() const { return config1_; }
    void setConfig1(const Config1& c) { config1_ = c; }

    // Power-on: RAM content is lost (the model starts it at 0).
    void clearRam();
    // Any reset: CONFIG1 can be written again.
    void reset() { config1_ = {}; }

    // Raw access for tests and the flash file, regardless of security and
    // of the memory map: RAM and the whole array $8000-$FFFF.
    std::uint8_t peek(std::uint16_t a) const;
    void poke(std::uint16_t a, std::uint8_t v);  // RAM or the array, no AND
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
    std::array<Cycles, FlashRows> rowHighVoltage_{};
    FlashFaults faults_;
    long programmed_ = 0;
    Config1 config1_;
    bool locked_ = true;
    bool bypass_ = true;
    unsigned long flashChanges_ = 0;
};

}  // namespace sim
