#pragma once

#include "sim/core/TargetMemory.h"

#include <string>

namespace vtarget {

// The flash $8000-$FFFF kept in a file of exactly 32768 bytes.
// Both return an error text, empty on success.
std::string loadFlash(const std::string& path, sim::TargetMemory& memory);  // a missing file is no error
std::string saveFlash(const std::string& path, const sim::TargetMemory& memory);

}  // namespace vtarget
