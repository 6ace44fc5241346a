#pragma once

#include "sim/SimTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A breach of the loader's protocol by the host, recorded for tests.
struct Violation {
    enum class Kind {
        ByteWhileSending,  // a host byte began while the loader still had bytes to send
        FrameCutOff,       // a frame stalled longer than the frame time-out, then went on
        UnknownCommand,    // a first byte that is no command
        BadFrame,          // a header with a mode, count or address the protocol does not use
    };
    Kind kind;
    Cycles at;             // start of the offending host byte
    std::uint8_t byte;     // the offending host byte
    std::string text;      // for a reader: what happened
};

using Violations = std::vector<Violation>;

const char* kindName(Violation::Kind kind);

}  // namespace sim
