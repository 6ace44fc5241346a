#pragma once

#include <optional>

namespace vtarget {

// The baud rate the host set on a terminal (the master of a pseudo-terminal
// sees its slave's settings): on Linux any rate, read as termios2 with
// BOTHER (15625, 62500); elsewhere the standard rates. Nothing when it
// cannot be read.
std::optional<long> terminalBaud(int fd);

}  // namespace vtarget
