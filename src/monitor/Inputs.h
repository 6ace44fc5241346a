#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Typed text that the monitor utilities and the loader read: what a field
// holds as a number, or nothing when it cannot be used.
namespace monitor {

// Hexadecimal (as CHex reads it) giving an address of at most $FFFF.
std::optional<std::int32_t> parseAddress(const QString& text);
// A decimal count of at most 32767 bytes that stays within $FFFF from `from`.
std::optional<int> parseCount(const QString& text, std::int32_t from);
// Hexadecimal data of at most 32767 (the low 8 bits are written).
std::optional<std::int16_t> parseData(const QString& text);

}  // namespace monitor
