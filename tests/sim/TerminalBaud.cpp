// termios2 lives in asm/termbits.h, which clashes with termios.h: nothing
// else is included here.
#include "TerminalBaud.h"

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool setTerminalBaud(int fd, long baud)
{
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag = (t.c_cflag & ~tcflag_t(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    return ioctl(fd, TCSETS2, &t) == 0;
}

#else

bool setTerminalBaud(int, long) { return false; }

#endif
