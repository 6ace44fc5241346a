#include "CliMessages.h"

namespace cli {

namespace {

struct Line {
    Say what;
    const char* text;
};

// clang-format off
const Line Lines[] = {
    {Say::NoAnswer, "no answer from the target: check the port, the cable and that the target is in monitor mode"},
    {Say::NoAnswerAtEntry,
     "no answer from the target: check the port, the cable, that the target is in monitor mode and that its clock "
     "is %1"},
    {Say::StoppedAnswering, "the target stopped answering: power it off and on, then run again"},
    {Say::EchoDamaged,
     "the target's echo of a byte came back wrong, damaged on the line: power it off and on, then run again"},
    {Say::PortFailed,
     "the port failed: check the adapter and its cable, then power the target off and on and run again"},
    {Say::LineUnfit,
     "the line damages the loader's frames, nothing was erased: check the cable and the target's clock, then run "
     "again"},
    {Say::LoaderSilent, "the loader did not start: power the target off and on, then run again"},
    {Say::SecuredErased, "the part is secured and was erased: power it off and on, then run again"},
    {Say::EntryDamaged, "the security entry was damaged on the line: power the target off and on, then run again"},
    {Say::StatusUnread,
     "the line failed while the security status was read, nothing was erased: check the cable, then run again"},
    {Say::CannotWriteOut, "the result could not be written to standard output: "},
    {Say::WrongCode, "security code not accepted: the part stays locked"},
    {Say::Secured, "the part is secured: give its code with --security or --security-from, or erase it"},
    {Say::ErasedAsSecured, "; the part was secured: power it off and on before the next run"},
    {Say::EraseNotTaken, "the erase did not take: the flash is as it was"},
    {Say::RowWrongAsProgrammed, "a row read back wrong as it was programmed"},
    {Say::Stopped, "stopped"},
    {Say::NoResetVector,
     "the reset vector at $FFFE holds $FFFF, the flash holds no program: program one, or give the address to run"},
    {Say::KeepLocked,
     "the part is secured, so the bytes of --keep cannot be read, nothing was erased: give its code with --security "
     "or --security-from, or program without --keep"},
    {Say::KeepUnsteady,
     "the bytes of --keep %1 read differently twice, nothing was erased: check the cable, then run again"},
};
// clang-format on

}  // namespace

QString text(Say what)
{
    for (const Line& line : Lines)
        if (line.what == what)
            return QString::fromUtf8(line.text);
    return {};
}

}  // namespace cli
