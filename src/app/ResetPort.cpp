#include "ResetPort.h"

namespace cli {

std::optional<serial::PortError> ResetPort::open(const QString& device)
{
    if (auto error = port_.open(device))
        return error;
    const QString name = reset_.line == serial::ModemLine::Dtr ? QStringLiteral("DTR") : QStringLiteral("RTS");
    for (const bool level : {reset_.active, !reset_.active}) {
        if (auto error = port_.setModemLine(reset_.line, level)) {
            port_.close();
            return serial::PortError{serial::PortErrorNo::OpenFailed,
                                     QStringLiteral("cannot set ") + name + QStringLiteral(": ") + error->description};
        }
        wait(level == reset_.active ? Hold : Start);
    }
    return std::nullopt;
}

// Blocks in the event loop, tick by tick.
void ResetPort::wait(std::chrono::milliseconds d)
{
    const auto until = pump_.elapsed() + d;
    while (pump_.elapsed() < until)
        pump_.yield(true);
}

}  // namespace cli
