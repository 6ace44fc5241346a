#include "flow/ClockCheck.h"

#include "loader/Delays.h"
#include "session/ClockText.h"
#include "session/Session.h"

namespace flow {

std::optional<QString> busRefusal(const part::Part& p, const part::TargetClock& c)
{
    const double highest = double(p.busMaxHz);
    if (c.busHz() >= LowestBusHz && c.busHz() <= highest)
        return std::nullopt;
    const auto mhz = [](double hz) { return QString::number(hz / 1e6); };
    return QStringLiteral(
               "The clock %1 gives a bus of %2: the bus must be %3 to %4 MHz "
               "(OSC1 %5 to %6 MHz with / 512, %7 to %8 MHz with / 1024)")
        .arg(session::clockText(c), session::frequencyText(c.busHz()), mhz(LowestBusHz), mhz(highest),
             mhz(2 * LowestBusHz), mhz(2 * highest), mhz(4 * LowestBusHz), mhz(4 * highest));
}

std::optional<QString> clockRefusal(const session::Session& s, const QString& loaderFile)
{
    if (auto refusal = busRefusal(s.part(), s.clock()))
        return refusal;
    return loader::checkClockFor(loaderFile, s.programDir(), s.clock(), s.part());
}

}  // namespace flow
