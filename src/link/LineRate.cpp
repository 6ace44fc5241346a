// The termios2 calls live here alone: <asm/termbits.h> clashes with
// <termios.h>, which Qt's headers may bring in.
#include "link/LineRate.h"

#include <cstdlib>

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace serial {

std::optional<long> lineRate(int fd)
{
#ifdef __linux__
    struct termios2 t { };
    if (fd < 0 || ioctl(fd, TCGETS2, &t) != 0 || t.c_ospeed == 0)
        return std::nullopt;
    return long(t.c_ospeed);
#else
    (void)fd;
    return std::nullopt;
#endif
}

std::optional<QString> rateRefusal(long asked, std::optional<long> made)
{
    if (!made || std::labs(*made - asked) * 50 <= asked)
        return std::nullopt;
    return QStringLiteral("the port cannot make %1 baud: it runs at %2 baud, more than 2 % off").arg(asked).arg(*made);
}

}  // namespace serial
