#pragma once

#include "link/SerialPort.h"
#include "sim/VirtualClock.h"
#include "sim/Wire.h"

#include <deque>
#include <optional>
#include <vector>

namespace sim {

// The host's serial port on the simulated wire, on the virtual clock.
// open() powers the target on; write() puts a byte on the wire at the
// clock's now (after the host's previous byte); read() and hasByte() give
// the bytes that have arrived by the clock's now. As the clock's source it
// runs the wire to the next byte that becomes readable.
class InProcessPort : public serial::SerialPort, public VirtualClock::Source {
public:
    InProcessPort(VirtualClock& clock, Wire& wire);

    // Only this device name opens; any other fails with "No such device".
    // Empty (the default): every name opens.
    void setDeviceName(const QString& name) { deviceName_ = name; }

    // The port fails once the host has written this many bytes over the
    // wire's life: from then on every read and write fails with a port
    // error, and opening fails, until reconnect().
    void setFailAfter(std::optional<long> bytes) { failAfter_ = bytes; }
    bool failed() const { return failed_; }
    void reconnect()
    {
        failed_ = false;
        failAfter_.reset();
    }

    std::optional<serial::PortError> open(const QString& device) override;
    void close() override;
    bool isOpen() const override { return open_; }
    std::optional<serial::PortError> write(int value) override;
    serial::ReadResult read() override;
    bool hasByte() const override;

    // The port's rate from now on (9600 after an opening, as for the
    // program's port), as a bit time at the target's bus: a rate other than
    // the monitor's (bus / 256) garbles the bytes both ways. Fails for a
    // rate the model does not take (below 1200 or above 115200).
    std::optional<serial::PortError> setBaudRate(int baud) override;
    int baud() const { return baud_; }
    static constexpr int OpeningBaud = 9600;

    Cycles advance(Cycles limit) override;

    // A board whose reset is wired to a modem line: while `line` is at
    // `active` the target is held in reset, and it starts (powers on) when
    // the line leaves that level. An opening then starts nothing; it
    // asserts both lines, as a terminal's opening does.
    void wireReset(serial::ModemLine line, bool active) { reset_ = Reset{line, active}; }
    std::optional<serial::PortError> setModemLine(serial::ModemLine line, bool on) override;

    // Every level the host set a modem line to, with when.
    struct ModemChange {
        Cycles at;
        serial::ModemLine line;
        bool on;
    };
    const std::vector<ModemChange>& modemChanges() const { return modemChanges_; }

private:
    void pull() const;          // takes in what has arrived by now
    bool checkFailure() const;  // true once the port has failed
    static serial::PortError notOpen();
    static serial::PortError gone();

    VirtualClock& clock_;
    Wire& wire_;
    QString deviceName_;
    std::optional<long> failAfter_;
    mutable bool failed_ = false;
    bool open_ = false;
    int baud_ = OpeningBaud;
    mutable std::deque<Arrival> inbox_;
    struct Reset {
        serial::ModemLine line;
        bool active;
    };
    std::optional<Reset> reset_;
    bool lines_[2] = {false, false};  // DTR, RTS
    std::vector<ModemChange> modemChanges_;
};

}  // namespace sim
