#pragma once

#include "part/Clock.h"

#include <QString>

#include <optional>

namespace session {
class Session;
}

namespace flow {

// The lowest bus the runs serve: the waits for the loaders' work are long
// enough down to 1 MHz. The highest is the part's (8 MHz on the GP32).
inline constexpr double LowestBusHz = 1'000'000;

// Whether `p` runs at `clock`: nothing when its bus is from the lowest
// above to the part's fastest, otherwise the line that says why not, with
// the range. Enough for the monitor's own commands.
std::optional<QString> busRefusal(const part::Part& p, const part::TargetClock& clock);

// Whether a run may start at the session's clock with LOADERFILE: nothing
// when it may, otherwise the line that says why not, with the range that
// is served. Asked before the port is opened, so that nothing reaches a
// target whose flash would be programmed with delays for another bus.
std::optional<QString> clockRefusal(const session::Session& s, const QString& loaderFile);

}  // namespace flow
