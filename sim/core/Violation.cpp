#include "sim/core/Violation.h"

namespace sim {

const char* kindName(Violation::Kind kind)
{
    switch (kind) {
    case Violation::Kind::ByteWhileSending:
        return "byte while sending";
    case Violation::Kind::MonitorTooSoon:
        return "monitor byte too soon";
    case Violation::Kind::MonitorStack:
        return "monitor stack written";
    case Violation::Kind::FrameCutOff:
        return "frame cut off";
    case Violation::Kind::UnknownCommand:
        return "unknown command";
    case Violation::Kind::BadFrame:
        return "bad frame";
    case Violation::Kind::FlashRule:
        return "flash rule";
    case Violation::Kind::ChipRule:
        return "chip rule";
    case Violation::Kind::Reset:
        return "reset";
    }
    return "?";
}

}  // namespace sim
