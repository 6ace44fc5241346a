#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace serial {

// CRC-16/CCITT-FALSE, the check of the loader's checked frames: polynomial
// $1021, initial value $FFFF, no reflection, no final XOR ("123456789"
// gives $29B1). Continue a CRC by passing the value so far as `crc`.
inline constexpr std::uint16_t CrcStart = 0xFFFF;

constexpr std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = CrcStart)
{
    for (std::uint8_t b : bytes) {
        crc = std::uint16_t(crc ^ (b << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace serial
