#pragma once

#include <QString>

namespace serial {

// What the driver said to the low-latency request.
struct LowLatencyResult {
    bool on = false;
    QString reason;  // why not, when it is not on
};

// Asks the serial driver to hand received bytes on at once instead of
// holding them (USB adapters on Linux hold them up to 16 ms by default,
// which every echoed byte would wait for). Devices that refuse, such as a
// pseudo-terminal, are left as they are.
LowLatencyResult requestLowLatency(int fd);

// The line for the log: "Low latency mode on" or why it is not.
QString lowLatencyNote(const LowLatencyResult& result);

}  // namespace serial
