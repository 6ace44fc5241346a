#pragma once

#include "part/Part.h"

#include <QString>

namespace cli {

// The part that --part NAME names (as part::findPart reads names); a
// UsageError that lists the known parts for any other.
const part::Part& partNamed(const QString& name);

}  // namespace cli
