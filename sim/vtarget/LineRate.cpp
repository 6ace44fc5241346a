// On Linux the host's own reading of termios2 (link/LineRate.h) serves;
// elsewhere the standard rates of termios.
#include "sim/vtarget/LineRate.h"

#ifdef __linux__
#include "link/LineRate.h"
#else
#include <termios.h>
#include <utility>
#endif

namespace vtarget {

#ifdef __linux__

std::optional<long> terminalBaud(int fd) { return serial::lineRate(fd); }

#else

std::optional<long> terminalBaud(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return std::nullopt;
    // clang-format off
    static const std::pair<speed_t, long> Rates[] = {
        {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
        {B57600, 57600}, {B115200, 115200},
    };
    // clang-format on
    for (const auto& [speed, baud] : Rates)
        if (cfgetospeed(&t) == speed)
            return baud;
    return std::nullopt;
}

#endif

}  // namespace vtarget
