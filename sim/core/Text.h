#pragma once

#include "sim/core/SimTime.h"

#include <cstdio>
#include <string>

// How the virtual target's reports show bytes, addresses and times.
namespace sim {

inline std::string hex2(unsigned v)  // "$1F"
{
    char b[8];
    std::snprintf(b, sizeof b, "$%02X", v & 0xFF);
    return b;
}

inline std::string hex4(unsigned v)  // "$8000"
{
    char b[8];
    std::snprintf(b, sizeof b, "$%04X", v & 0xFFFF);
    return b;
}

inline std::string millis(Cycles c, const BusClock& bus = StandardBus)  // "12.345 ms"
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3f ms", bus.seconds(c) * 1000.0);
    return b;
}

}  // namespace sim
