// The loaders' flash delays at the target's bus.
#include "loader/Delays.h"

namespace loader {

std::optional<QString> checkClockFor(const QString&, const QString&, const part::TargetClock&)
{
    return std::nullopt;
}

}  // namespace loader
