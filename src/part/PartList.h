#pragma once

#include "part/Part.h"

#include <cstdio>
#include <string>

// The parts as the programs list them, for users and for scripts.
namespace part {

// "8000-FDFF" in hexadecimal, "FF7E" for a single address.
inline std::string rangeText(const Range& r)
{
    char text[10];
    if (r.first == r.last)
        std::snprintf(text, sizeof text, "%04X", unsigned(r.first));
    else
        std::snprintf(text, sizeof text, "%04X-%04X", unsigned(r.first), unsigned(r.last));
    return text;
}

// One line of a part list: the name, the short name, the method, the flash
// a file may fill and the RAM, separated by blanks,
// "MC68HC908GP32 GP32 loader flash=8000-FDFF,FF7E,FFDC-FFFF ram=0040-023F".
inline std::string listLine(const Part& p)
{
    std::string flash;
    for (const Range& r : loadRanges(p))
        flash += (flash.empty() ? "" : ",") + rangeText(r);
    return std::string(p.name) + ' ' + std::string(p.shortName) + ' ' + std::string(methodName(p.method))
           + " flash=" + flash + " ram=" + rangeText(p.ram);
}

// The full names of every part, separated by ", ".
inline std::string knownNames()
{
    std::string names;
    for (const Part& p : Parts)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

}  // namespace part
