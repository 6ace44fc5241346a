#pragma once

#include "part/Part.h"

#include <QString>

namespace cli {

// One line of --list-parts: the name, the short name, how the part is
// programmed, the flash a file may fill and the RAM, in hexadecimal,
// "MC68HC908GP32 GP32 loader flash=8000-FDFF,FF7E,FFDC-FFFF ram=0040-023F".
QString partLine(const part::Part& p);

// The part that --part NAME names (as part::findPart reads names); a
// UsageError that lists the known parts for any other.
const part::Part& partNamed(const QString& name);

}  // namespace cli
