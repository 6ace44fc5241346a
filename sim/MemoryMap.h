#pragma once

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
inline constexpr std::uint16_t IoLast = 0x003F;
inline constexpr std::uint16_t RamFirst = 0x0040;
inline constexpr std::uint16_t RamLast = 0x023F;
inline constexpr std::uint16_t UserFlashFirst = 0x8000;
inline constexpr std::uint16_t UserFlashLast = 0xFDFF;
inline constexpr std::uint16_t RegistersFirst = 0xFE00;
inline constexpr std::uint16_t RegistersLast = 0xFE0F;
inline constexpr std::uint16_t RomFirst = 0xFE20;
inline constexpr std::uint16_t RomLast = 0xFF52;
inline constexpr std::uint16_t Flbpr = 0xFF7E;
inline constexpr std::uint16_t VectorsFirst = 0xFFDC;

// In monitor mode the SWI and reset vectors are fetched from $FEFC-$FEFF,
// in the ROM, instead of $FFFC-$FFFF.
inline constexpr std::uint16_t MonitorVectorOffset = 0x0100;
// Where the ROM's vectors lead: the model's monitor takes over there.
inline constexpr std::uint16_t MonitorEntry = 0xFE20;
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
