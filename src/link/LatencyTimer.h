#pragma once

#include <QByteArray>
#include <QString>

namespace serial {

// The latency timer of an FTDI USB serial adapter: how long the adapter
// holds received bytes before it sends them over USB (16 ms by default).
// The ftdi_sio driver shows it in sysfs as
// <root>/<tty>/latency_timer, in milliseconds. lower() sets it to 1 ms for
// the run; restore() (and the destructor) puts the old value back. Only
// on Linux; elsewhere there is no such file and nothing is changed.
class LatencyTimer {
public:
    // Where the kernel lists the USB serial devices.
    static QString systemRoot() { return QStringLiteral("/sys/bus/usb-serial/devices"); }

    struct Result {
        bool set = false;  // the timer is at 1 ms now
        QString note;      // for the log; empty when the device has no timer
    };

    explicit LatencyTimer(QString root = systemRoot());
    ~LatencyTimer();
    LatencyTimer(const LatencyTimer&) = delete;
    LatencyTimer& operator=(const LatencyTimer&) = delete;

    // Sets the timer of `device` (a path such as /dev/ttyUSB0 or a link to
    // it) to 1 ms, restoring any earlier one first.
    Result lower(const QString& device);
    void restore();

private:
    QString root_;
    QString file_;       // the timer changed by lower(), until restored
    QByteArray before_;  // its value then
};

// The kernel's name of the tty behind `device`, links followed:
// /dev/serial/by-id/usb-FTDI_... gives ttyUSB0.
QString ttyName(const QString& device);

}  // namespace serial
