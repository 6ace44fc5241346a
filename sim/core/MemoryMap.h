#pragma once

#include "part/Part.h"

#include <cstdint>

namespace sim {

// The memory map of the MC68HC908GP32 (the data sheet's memory map figure).
//
//   $0000-$003F  I/O registers
//   $0040-$023F  RAM
//   $0240-$7FFF  unimplemented
//   $8000-$FDFF  user flash (32,256 bytes)
//   $FE00-$FE0F  SIM, break and flash registers (FLCR at $FE08)
//   $FE10-$FE1F  unimplemented
//   $FE20-$FF52  monitor ROM
//   $FF53-$FF7D  unimplemented
//   $FF7E        FLBPR, the flash block protect register (a flash byte)
//   $FF7F-$FFDB  unimplemented
//   $FFDC-$FFFF  flash vectors
namespace map {
inline constexpr std::uint16_t IoLast = part::Gp32.io.last;
inline constexpr std::uint16_t RamFirst = part::Gp32.ram.first;
inline constexpr std::uint16_t RamLast = part::Gp32.ram.last;
inline constexpr std::uint16_t UserFlashFirst = part::Gp32.userFlash.first;
inline constexpr std::uint16_t UserFlashLast = part::Gp32.userFlash.last;
inline constexpr std::uint16_t RegistersFirst = part::Gp32.registers.first;
inline constexpr std::uint16_t RegistersLast = part::Gp32.registers.last;
inline constexpr std::uint16_t RomFirst = part::Gp32.rom.first;
inline constexpr std::uint16_t RomLast = part::Gp32.rom.last;
inline constexpr std::uint16_t Flbpr = part::Gp32.flbpr;
inline constexpr std::uint16_t VectorsFirst = part::Gp32.vectors.first;

// In monitor mode the SWI and reset vectors are fetched from $FEFC-$FEFF,
// in the ROM, instead of $FFFC-$FFFF.
inline constexpr std::uint16_t MonitorVectorOffset = 0x0100;
// Where the ROM's vectors lead: the model's monitor takes over there.
inline constexpr std::uint16_t MonitorEntry = part::Gp32.rom.first;
}  // namespace map

enum class Region { Io, Ram, Flash, Registers, MonitorRom, Unimplemented };

constexpr Region regionOf(std::uint16_t a)
{
    using namespace map;
    if (a <= IoLast)
        return Region::Io;
    if (a <= RamLast)
        return Region::Ram;
    if (a < UserFlashFirst)
        return Region::Unimplemented;
    if (a <= UserFlashLast || a == Flbpr || a >= VectorsFirst)
        return Region::Flash;
    if (a <= RegistersLast)
        return Region::Registers;
    if (a >= RomFirst && a <= RomLast)
        return Region::MonitorRom;
    return Region::Unimplemented;
}

constexpr bool isFlashByte(std::uint16_t a) { return regionOf(a) == Region::Flash; }

// What the monitor ROM reads as. The model does not hold the ROM's code
// (its monitor is a behavioural one), so the ROM reads a fixed pattern,
// never $FF or $00, with the monitor-mode vectors at $FEFC-$FEFF pointing
// at MonitorEntry.
constexpr std::uint8_t monitorRomByte(std::uint16_t a)
{
    if (a >= 0xFEFC && a <= 0xFEFF)
        return (a & 1) ? std::uint8_t(map::MonitorEntry) : std::uint8_t(map::MonitorEntry >> 8);
    return std::uint8_t(0x80 | (a & 0x3F));
}

}  // namespace sim
