#include "link/QtSerialPort.h"

#include "link/LatencyTimer.h"
#include "link/LineRate.h"
#include "link/LowLatency.h"
#include "part/Part.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace serial {

namespace {

class QtSerialPort final : public SerialPort {
public:
    explicit QtSerialPort(const QString& usbSerialRoot)
        : latencyTimer_(usbSerialRoot)
    { }
    ~QtSerialPort() override { close(); }
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    std::optional<PortError> open(const QString& device) override
    {
        close();
        port_.setPortName(device);
        if (!port_.open(QIODevice::ReadWrite))
            return PortError{PortErrorNo::OpenFailed, port_.errorString()};
        const bool ok = port_.setBaudRate(part::Gp32.monitorBaud) && port_.setDataBits(QSerialPort::Data8)
                        && port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop)
                        && port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!ok) {
            PortError e{PortErrorNo::OpenFailed, port_.errorString()};
            port_.close();
            return e;
        }
        if (const auto refusal = rateRefusal(part::Gp32.monitorBaud, lineRate(int(port_.handle())))) {
            port_.close();
            return PortError{PortErrorNo::OpenFailed, *refusal};
        }
        tune(device);
        port_.clear();
        return std::nullopt;
    }

    // Qt sets a rate that is no standard one through the driver's
    // arbitrary-rate setting (termios2 on Linux); what the driver made of
    // it is read back, and a rate more than 2 % off is not kept.
    std::optional<PortError> setModemLine(ModemLine line, bool on) override
    {
        const bool ok = line == ModemLine::Dtr ? port_.setDataTerminalReady(on) : port_.setRequestToSend(on);
        if (ok)
            return std::nullopt;
        return PortError{PortErrorNo::Write, port_.errorString()};
    }

    std::optional<PortError> setBaudRate(int baud) override
    {
        const qint32 before = port_.baudRate();
        if (!port_.setBaudRate(baud)) {
            PortError e{PortErrorNo::Write, port_.errorString()};
            port_.setBaudRate(before);
            return e;
        }
        if (const auto refusal = rateRefusal(baud, lineRate(int(port_.handle())))) {
            port_.setBaudRate(before);
            return PortError{PortErrorNo::Write, *refusal};
        }
        return std::nullopt;
    }

    void close() override
    {
        if (port_.isOpen())
            port_.close();
        latencyTimer_.restore();
        port_.clearError();
        failure_.reset();
    }

    bool isOpen() const override { return port_.isOpen(); }
    LineTuning tuning() const override { return tuning_; }

    std::optional<PortError> write(int value) override
    {
        if (!port_.isOpen())
            return notOpen();
        if (value < 0 || value > 255)
            return PortError{PortErrorNo::NotByte, QStringLiteral("Invalid property value")};
        if (auto e = lineFailure())
            return e;
        if (writeDirect(std::uint8_t(value)))
            return std::nullopt;
        if (!port_.putChar(char(value)))
            return PortError{PortErrorNo::Write, port_.errorString()};
        port_.flush();  // out now rather than at the next event-loop round
        return std::nullopt;
    }

    ReadResult read() override
    {
        if (!port_.isOpen())
            return {std::nullopt, notOpen()};
        if (port_.bytesAvailable() > 0) {
            char c = 0;
            if (port_.getChar(&c))
                return {std::uint8_t(c), std::nullopt};
        }
        if (auto e = lineFailure())
            return {std::nullopt, e};
        return {};
    }

    bool hasByte() const override { return port_.isOpen() && port_.bytesAvailable() > 0; }

private:
    // Both ways to have received bytes handed on at once: the driver's
    // low-latency flag, and an FTDI adapter's latency timer at 1 ms.
    void tune(const QString& device)
    {
        tuning_ = {};
        tuning_.notes << lowLatencyNote(requestLowLatency(int(port_.handle())));
        const auto timer = latencyTimer_.lower(device);
        if (!timer.note.isEmpty())
            tuning_.notes << timer.note;
        tuning_.latencyTimerSet = timer.set;
    }

    std::optional<PortError> writeAll(std::span<const std::uint8_t> bytes) override
    {
        if (!port_.isOpen())
            return notOpen();
        if (auto e = lineFailure())
            return e;
        const auto data = reinterpret_cast<const char*>(bytes.data());
#ifdef Q_OS_UNIX
        // In one write straight to the device, as one byte goes.
        if (port_.bytesToWrite() == 0 && ::write(int(port_.handle()), data, bytes.size()) == ssize_t(bytes.size()))
            return std::nullopt;
#endif
        if (port_.write(data, qint64(bytes.size())) != qint64(bytes.size()))
            return PortError{PortErrorNo::Write, port_.errorString()};
        port_.flush();
        return std::nullopt;
    }

    // One byte straight to the device, bypassing the port's write buffer:
    // it goes out at once and costs the event loop no extra round. False
    // when the device would not take it now; the buffered path then does.
    bool writeDirect(std::uint8_t byte)
    {
#ifdef Q_OS_UNIX
        return port_.bytesToWrite() == 0 && ::write(int(port_.handle()), &byte, 1) == 1;
#else
        Q_UNUSED(byte);
        return false;
#endif
    }

    static PortError notOpen() { return {PortErrorNo::NotOpen, QStringLiteral("Port is not open")}; }

    // A device that went away or failed while open. It stays failed until
    // the port is closed, so a retry meets the same failure.
    std::optional<PortError> lineFailure()
    {
        if (failure_)
            return failure_;
        const auto error = port_.error();
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return std::nullopt;
        failure_ = PortError{error == QSerialPort::ResourceError ? PortErrorNo::Gone : PortErrorNo::Read,
                             port_.errorString()};
        return failure_;
    }

    QSerialPort port_;
    std::optional<PortError> failure_;
    LatencyTimer latencyTimer_;
    LineTuning tuning_;
};

}  // namespace

std::unique_ptr<SerialPort> makeQtSerialPort() { return makeQtSerialPort(LatencyTimer::systemRoot()); }

std::unique_ptr<SerialPort> makeQtSerialPort(const QString& usbSerialRoot)
{
    return std::make_unique<QtSerialPort>(usbSerialRoot);
}

}  // namespace serial
