#pragma once

#include "link/ByteExchange.h"
#include "part/Part.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// The ROM monitor's commands, each byte through the byte exchange.
namespace monitor {

namespace Cmd {
inline constexpr int READ = 0x4A;
inline constexpr int WRITE = 0x49;
inline constexpr int IWRITE = 0x19;
inline constexpr int IREAD = 0x1A;
inline constexpr int READSP = 0x0C;
inline constexpr int RUN = 0x28;
}  // namespace Cmd

inline constexpr int SecurityByte = 0xFF;  // what an erased device accepts, eight times
inline constexpr int SecurityCount = part::Gp32.security.size();
// After a byte that the target left unanswered, how long the next may wait
// for its answer (ticks of 10 ms at the standard bus): a monitor that works
// echoes within a few milliseconds, so a silent target is given up after
// the one time-out.
inline constexpr int ProbeTicks = 20;

// High and low byte of a target address, high first on the wire.
constexpr std::pair<int, int> SplitAddress(std::int32_t address) { return {address / 256, address % 256}; }

// READ of one byte; 0 when any exchange ran out of time.
std::int16_t ReadVal(serial::ByteExchange& x, std::int32_t xadd);
// WRITE of one byte (the low 8 bits of `val`).
void WriteVal(serial::ByteExchange& x, std::int32_t xadd, std::int16_t val);
// IWRITE: the byte after the one last written.
void WriteNext(serial::ByteExchange& x, std::int16_t val);
// IREAD: the two bytes after the address the monitor last read or wrote,
// which it then holds the second of (the HC908 data sheets' monitor ROM
// chapter, the IREAD table: "next 2 bytes" from the last address accessed,
// over the whole 64 KB map). Nothing when any exchange ran out of time.
std::optional<std::array<std::uint8_t, 2>> ReadNext(serial::ByteExchange& x);

}  // namespace monitor
