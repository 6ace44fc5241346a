#include "link/LowLatency.h"

#ifdef __linux__
#include <cerrno>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace serial {

LowLatencyResult requestLowLatency([[maybe_unused]] int fd)
{
#ifdef __linux__
    if (fd < 0)
        return {false, QStringLiteral("no device handle")};
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0)
        return {false, QString::fromLocal8Bit(std::strerror(errno))};
    info.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &info) != 0)
        return {false, QString::fromLocal8Bit(std::strerror(errno))};
    return {true, {}};
#else
    return {false, QStringLiteral("not offered on this system")};
#endif
}

QString lowLatencyNote(const LowLatencyResult& result)
{
    return result.on ? QStringLiteral("Low latency mode on")
                     : QStringLiteral("Low latency mode not available - ") + result.reason;
}

}  // namespace serial
