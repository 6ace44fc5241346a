#pragma once

#include "session/Outcome.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace session {
class Session;
}

// The operations done through the target's ROM monitor. Each runs to its end
// on the calling thread, reports through the session's log and captions,
// and returns how it ended. Callers run them inside Session::runExclusive.
namespace monitor {

using session::Outcome;
using session::Session;

// Opens `port` (a number or a device name), sends the security entry and
// reads the lock state: Ok, or Locked when the code was not accepted (the
// port stays open: a mass erase still works). A status read that went wrong
// is read again; StatusUnread when none came back clean (shown as locked,
// the port open). NoAnswer when the first byte of the code got no answer,
// EntryDamaged when a later one or a wrong answer broke the entry off (the
// port is closed in both).
Outcome openPort(Session& s, const QString& port);
void closePort(Session& s);

// The frame step: reads the stacked registers and points the stacked PC at
// the loader's entry. Stops at the first exchange that failed.
Outcome setStack(Session& s);

// READSP, quietly: `frame` is the address of the stacked register frame
// (the monitor's SP + 1). NoAnswer when an exchange failed.
Outcome readFrameAddress(Session& s, std::int32_t& frame);

// RUN: the target leaves the monitor for the code at the stacked PC.
Outcome run(Session& s);

// What RUN's echo sets off: its log line, the captions and the states of
// the buttons. For a host that found the loader running although RUN's echo
// went wrong.
void started(Session& s);

// After an echo that went wrong inside a command, the monitor may still
// wait for its last bytes: once the line is silent, three $FF complete
// whatever it waits for (as an address byte $FF reads or writes $xxFF; as a
// command it is none, echoed and ignored), each let pass with whatever
// answer it brings, so that none meets the next byte. For a host that then
// takes its commands again from the first.
void resync(Session& s);

// Points the stacked PC at `pc` and sends RUN, quietly: for the short
// programs that the loader's download runs on the way.
Outcome runAt(Session& s, std::uint16_t pc);

// Reads COUNT bytes from ADDRESS, handing each to `each`: READ for the first,
// then IREAD, two bytes a command. A command that failed is taken again
// once, from READ, after the line was settled (resync); a byte that fails
// twice, or a failed port, ends the run (NoAnswer; `stoppedAt` is its
// address). A stop takes effect between commands.
Outcome readMemory(Session& s, std::int32_t address, int count,
                   const std::function<void(std::int32_t address, std::uint8_t value)>& each,
                   std::int32_t* stoppedAt = nullptr);

// Dump COUNT (decimal) bytes from ADDRESS (hexadecimal) into the log, and
// write DATA (hexadecimal) at ADDRESS. Text that cannot be used is refused.
Outcome dump(Session& s, const QString& address, const QString& count);
Outcome write(Session& s, const QString& address, const QString& data);

}  // namespace monitor
