#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// The two-byte message (high byte first, as one number) whose CRC-16 is
// `crc`. The CRC of a 2-byte message is a bijection of the 65536 messages
// (an affine map with an invertible matrix), so one table inverts it; it is
// built on first use, in 128 KB.
inline std::uint16_t crc16Message(std::uint16_t crc)
{
    static const std::vector<std::uint16_t> inverse = [] {
        std::vector<std::uint16_t> table(0x10000);
        for (unsigned m = 0; m < 0x10000; ++m) {
            const std::uint8_t message[] = {std::uint8_t(m >> 8), std::uint8_t(m)};
            table[crc16(message)] = std::uint16_t(m);
        }
        return table;
    }();
    return inverse[crc];
}

// The one-byte message whose CRC-16 is `crc`, if there is one (256 of the
// 65536 values are such CRCs).
inline std::optional<std::uint8_t> crc16Byte(std::uint16_t crc)
{
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::uint8_t message[] = {std::uint8_t(b)};
        if (crc16(message) == crc)
            return std::uint8_t(b);
    }
    return std::nullopt;
}

}  // namespace serial
