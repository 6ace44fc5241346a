#pragma once

namespace session {

// How an operation ended. The windows show the captions the operation set;
// the command line and the sequences decide by this value.
enum class Outcome {
    Ok,
    NoAnswer,   // an exchange ran out of time or failed on the port (logged by the exchange)
    NotOpened,  // the port could not be opened
    Locked,     // the monitor answered but did not accept the security code
    // The security entry lost an echo after the target had answered: the
    // monitor took part of the code, and takes a code again only after a
    // power-on reset (the port is closed).
    EntryDamaged,
    // The monitor took the code, but its security status never read
    // cleanly: whether the part is locked is not known (the port stays open).
    StatusUnread,
    BadInput,  // typed text that cannot be used (refused with a line)
    BadFile,   // a file that cannot be read or used (refused with a line)
    Refused,   // not allowed now: a second programming without an erase
    Mismatch,  // the verify found a byte that differs
    Stopped,   // a stop was asked for and taken at a boundary
};

}  // namespace session
