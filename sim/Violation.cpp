#include "sim/Violation.h"

namespace sim {

const char* kindName(Violation::Kind kind)
{
    switch (kind) {
    case Violation::Kind::ByteWhileSending: return "byte while sending";
    case Violation::Kind::FrameCutOff: return "frame cut off";
    case Violation::Kind::UnknownCommand: return "unknown command";
    case Violation::Kind::BadFrame: return "bad frame";
    }
    return "?";
}

}  // namespace sim
