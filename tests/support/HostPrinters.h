#pragma once

#include "PrintNames.h"
#include "QtPrinters.h"
#include "flow/WizardFlow.h"
#include "link/PortNames.h"
#include "link/StatusLog.h"
#include "session/Outcome.h"

// The host's values above the files in failure messages: the link's, the
// session's and the wizard's (see PrintNames.h).
namespace serial {

inline void PrintTo(Level l, std::ostream* os)
{
    testing_support::printName<Level::All>(l, {"None", "Normal", "All"}, os);
}

inline void PrintTo(const PortItem& p, std::ostream* os)
{
    ::PrintTo(p.name, os);
    if (!p.pointsTo.isEmpty()) {
        *os << " -> ";
        ::PrintTo(p.pointsTo, os);
    }
}

}  // namespace serial

namespace session {

inline void PrintTo(Outcome o, std::ostream* os)
{
    testing_support::printName<Outcome::Stopped>(o,
                                                 {"Ok", "NoAnswer", "NotOpened", "Locked", "EntryDamaged",
                                                  "StatusUnread", "BadInput", "BadFile", "Refused", "Mismatch",
                                                  "Stopped"},
                                                 os);
}

}  // namespace session

namespace flow {

inline void PrintTo(WizardMessage m, std::ostream* os)
{
    testing_support::printName<WizardMessage::ClockProblem>(
        m,
        {"Instructions", "ReadProblem", "Starting", "PortProblem", "Loading", "NotStarted", "NoHandshake", "Erasing",
         "ErasedWhileSecured", "Programming", "Programmed", "ProgrammingProblem", "Verifying", "Verified",
         "VerifyProblem", "ClockProblem"},
        os);
}

inline void PrintTo(FlashState f, std::ostream* os)
{
    testing_support::printName<FlashState::Verified>(
        f, {"Untouched", "MaybeErased", "Erased", "PartlyProgrammed", "Programmed", "Verified"}, os);
}

}  // namespace flow
