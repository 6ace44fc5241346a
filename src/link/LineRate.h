#pragma once

#include <QString>

#include <optional>

namespace serial {

// The rate the line of the open device `fd` runs at, as its driver reports
// it (Linux: the termios2 speed, which an adapter's driver rounds to what
// its divisor makes). Nothing where the driver does not say.
std::optional<long> lineRate(int fd);

// A port must make the rate asked for within 2 % (the loaders and the
// monitor sample a bit in its middle): nothing when `made` is close enough
// or not known, otherwise the reason, naming both rates.
std::optional<QString> rateRefusal(long asked, std::optional<long> made);

}  // namespace serial
