#pragma once

// Sets a terminal's rate to any baud (termios2 with BOTHER on Linux), as a
// host's port driver does for a non-standard rate. False if it cannot.
bool setTerminalBaud(int fd, long baud);
