#pragma once

namespace session {

// num * 100 / den to the nearest whole number, a half going to the even
// neighbour (12.5 gives 12, 37.5 gives 38). den > 0.
constexpr int percentHalfEven(long long num, long long den)
{
    const long long scaled = num * 100;
    long long q = scaled / den;
    const long long twiceRest = 2 * (scaled % den);
    if (twiceRest > den || (twiceRest == den && q % 2 != 0))
        ++q;
    return int(q);
}

}  // namespace session
