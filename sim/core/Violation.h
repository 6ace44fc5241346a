#pragma once

#include "sim/core/SimTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A breach of the loader's protocol by the host, or of a rule of the chip by
// the code it runs, recorded for tests.
struct Violation {
    enum class Kind {
        ByteWhileSending,  // a host byte began while the loader still had bytes to send
        MonitorTooSoon,    // a host byte began while the monitor sent, or within a bit time after
        MonitorStack,      // a monitor write into the monitor's working stack
        FrameCutOff,       // a frame stalled longer than the frame time-out, then went on
        UnknownCommand,    // a first byte that is no command
        BadFrame,          // a header with a mode, count or address the protocol does not use
        FlashRule,         // a step the flash would not take as the data sheet describes it
        ChipRule,          // another rule of the chip broken (CONFIG1 written twice, ...)
        Reset,             // the code made the chip reset (illegal address, COP)
    };
    Kind kind;
    Cycles at;          // start of the offending host byte
    std::uint8_t byte;  // the offending host byte (0 for the chip's rules)
    std::string text;   // for a reader: what happened
};

using Violations = std::vector<Violation>;

const char* kindName(Violation::Kind kind);

}  // namespace sim
