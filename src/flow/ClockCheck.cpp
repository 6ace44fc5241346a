#include "flow/ClockCheck.h"

#include "loader/Delays.h"
#include "session/ClockText.h"
#include "session/Session.h"

namespace flow {

std::optional<QString> busRefusal(const part::TargetClock& c)
{
    if (c.busHz() >= LowestBusHz && c.busHz() <= HighestBusHz)
        return std::nullopt;
    return QStringLiteral(
               "The clock %1 gives a bus of %2: the bus must be 1 to 8 MHz "
               "(OSC1 2 to 16 MHz with / 512, 4 to 32 MHz with / 1024)")
        .arg(session::clockText(c), session::frequencyText(c.busHz()));
}

std::optional<QString> clockRefusal(const session::Session& s, const QString& loaderFile)
{
    if (auto refusal = busRefusal(s.clock()))
        return refusal;
    return loader::checkClockFor(loaderFile, s.programDir(), s.clock(), s.part());
}

}  // namespace flow
