#pragma once

#include "link/EventPump.h"
#include "link/SerialPort.h"

#include <chrono>

namespace cli {

// The modem line a board's reset (or power switch) is wired to, and the
// level that holds the target in reset.
struct ResetLine {
    serial::ModemLine line;
    bool active;  // asserted holds it (dtr, rts), or released does (the inverted forms)
};

// A port whose every opening resets the target through a modem line before
// anything is sent: the line is held at its active level, released, and
// the monitor given time to start. Everything else goes to `port`.
class ResetPort final : public serial::SerialPort {
public:
    static constexpr std::chrono::milliseconds Hold{200};   // in reset (or off)
    static constexpr std::chrono::milliseconds Start{100};  // then until the first byte

    ResetPort(serial::SerialPort& port, serial::EventPump& pump, ResetLine reset)
        : port_(port)
        , pump_(pump)
        , reset_(reset)
    { }

    std::optional<serial::PortError> open(const QString& device) override;
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    serial::LineTuning tuning() const override { return port_.tuning(); }
    std::optional<serial::PortError> write(int value) override { return port_.write(value); }
    std::optional<serial::PortError> writeAll(std::span<const std::uint8_t> bytes) override
    {
        return port_.writeAll(bytes);
    }
    serial::ReadResult read() override { return port_.read(); }
    bool hasByte() const override { return port_.hasByte(); }
    std::optional<serial::PortError> setBaudRate(int baud) override { return port_.setBaudRate(baud); }
    std::optional<serial::PortError> setModemLine(serial::ModemLine line, bool on) override
    {
        return port_.setModemLine(line, on);
    }

private:
    void wait(std::chrono::milliseconds d);

    serial::SerialPort& port_;
    serial::EventPump& pump_;
    ResetLine reset_;
};

}  // namespace cli
