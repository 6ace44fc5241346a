#include "link/LowLatency.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace serial {

bool requestLowLatency([[maybe_unused]] int fd)
{
#ifdef __linux__
    if (fd < 0)
        return false;
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0)
        return false;
    info.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &info) == 0;
#else
    return false;
#endif
}

}  // namespace serial
