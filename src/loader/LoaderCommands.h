#pragma once

#include "link/ByteExchange.h"
#include "part/Part.h"
#include "session/Session.h"

#include <cstdint>
#include <span>

// The flash loader's commands. Every byte goes through Sendit; each command
// stops at the first byte that ran out of time and then returns false, with
// `reach` (when given) saying whether the frame's last byte went out.
namespace loader {

namespace Cmd {
inline constexpr int Read = 0x04;            // + address, mode; 64 bytes back
inline constexpr int ProgramRow = 0x44;      // + address, $40, 64 bytes; 64 bytes back
inline constexpr int ProgramVectors = 0x28;  // + $FF $DC $24, 36 bytes; nothing back
}  // namespace Cmd

namespace Mode {
inline constexpr int Read = 0x00;
inline constexpr int Erase = 0x80;
}  // namespace Mode

inline constexpr int ReplySize = 64;
inline constexpr std::int32_t EraseAddress = part::Gp32.userFlash.first;
inline constexpr std::int32_t VectorAddress = part::Gp32.vectors.first;

bool LoaderRead(serial::ByteExchange& x, std::int32_t address, int mode, session::FrameReach* reach = nullptr);
bool LoaderProgramRow(serial::ByteExchange& x, std::int32_t address, std::span<const std::uint8_t, 64> data,
                      session::FrameReach* reach = nullptr);
bool LoaderProgramVectors(serial::ByteExchange& x, std::span<const std::uint8_t, 36> data,
                          session::FrameReach* reach = nullptr);

// Reads the 64 bytes of a reply and drops them; false at a time-out.
bool skipReply(serial::ByteExchange& x);

}  // namespace loader
