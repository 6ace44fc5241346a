#pragma once

#include <QString>

namespace cli {

// The lines that end a failed run with what to do, and the other fixed
// texts of the command line.
enum class Say {
    NoAnswer,          // a monitor command got no answer
    NoAnswerAtEntry,   // nothing came back from the security entry; %1 the clock
    StoppedAnswering,  // the target went quiet in a run
    EchoDamaged,       // an echo came back wrong
    PortFailed,
    LineUnfit,      // the loader's frames do not get through whole
    LoaderSilent,   // the loader did not start
    SecuredErased,  // program on a part whose code was not accepted
    EntryDamaged,
    StatusUnread,
    CannotWriteOut,  // followed by the reason
    WrongCode,
    Secured,
    ErasedAsSecured,       // erase of a part whose code was not accepted
    EraseNotTaken,         // the erase did not take
    RowWrongAsProgrammed,  // a row read back wrong as it was programmed
    Stopped,               // a sequence that a stop ended
    NoResetVector,         // run of a part whose reset vector is erased
    KeepLocked,            // --keep on a part whose code was not accepted
    KeepUnsteady,          // the bytes to keep read differently twice; %1 the range
};

QString text(Say what);

}  // namespace cli
