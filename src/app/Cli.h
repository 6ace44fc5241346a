#pragma once

#include <QStringList>

#include <cstdio>

namespace serial {
class EventPump;
class SerialPort;
}  // namespace serial

namespace cli {

// Exit statuses of the command line.
inline constexpr int Ok = 0;
inline constexpr int Failed = 1;
inline constexpr int Usage = 2;    // or a file that cannot be used: nothing was opened
inline constexpr int Differs = 3;  // the verify found a difference

// Runs `hc08dl-cli` with its arguments (without the program name). Results
// (a closing line, the data of dump and read) go to `out`; the status log,
// the progress and what to do after a failure go to `err`.
int run(const QStringList& args, std::FILE* out, std::FILE* err);

// The same for one target, over `port` and `pump` instead of the serial port
// and the event loop: the virtual target on its clock, in tests.
int run(const QStringList& args, serial::SerialPort& port, serial::EventPump& pump, std::FILE* out, std::FILE* err);

}  // namespace cli
