#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

namespace serial {

// A failure of the port. Numbers above 8000 are port errors (port not open,
// device gone, read or write error, cannot open), which the input poll
// retries once; a number of 8000 or less is no port error (for instance a
// value that is no byte) and counts as a poll in which nothing arrived.
struct PortError {
    int number = 0;
    QString description;

    bool isPortError() const { return number > 8000; }
};

// Port error numbers. The descriptions come from the backend.
namespace PortErrorNo {
inline constexpr int NotByte = 380;      // value to write is not 0..255
inline constexpr int NotOpen = 8002;     // port not open
inline constexpr int OpenFailed = 8005;  // cannot open (no such device, in use, no permission)
inline constexpr int Read = 8010;        // read failed
inline constexpr int Write = 8011;       // write failed
inline constexpr int Gone = 8012;        // device removed while open
}  // namespace PortErrorNo

struct ReadResult {
    std::optional<std::uint8_t> byte;  // the byte read, if one had arrived
    std::optional<PortError> error;    // set when the read failed
};

// What the last opening did to have received bytes handed on without
// delay: lines for the log (at the level All), and whether the adapter's
// latency timer is at 1 ms for this opening.
struct LineTuning {
    QStringList notes;
    bool latencyTimerSet = false;
};

// The modem control lines a host drives, which some boards wire to the
// target's reset or power.
enum class ModemLine { Dtr, Rts };

// The serial line to the target: the monitor's rate (9600 baud at the
// standard clock), no parity, 8 data bits, 1 stop bit, one byte at a time,
// never blocking.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the named device (already resolved, see portDeviceName) with the
    // line settings 9600,N,8,1 (another clock's rate follows through
    // setBaudRate). Returns the failure, if any.
    virtual std::optional<PortError> open(const QString& device) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // What the last successful open() did for low latency (nothing, for a
    // port that has no such settings).
    virtual LineTuning tuning() const { return {}; }

    // Writes one byte; `value` outside 0..255 fails with PortErrorNo::NotByte.
    virtual std::optional<PortError> write(int value) = 0;

    // Writes `bytes` back to back, in one piece where the device allows, so
    // that they follow each other on the line without a gap.
    virtual std::optional<PortError> writeAll(std::span<const std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            if (auto error = write(b))
                return error;
        return std::nullopt;
    }

    // Reads at most one byte without blocking.
    virtual ReadResult read() = 0;

    // True when a byte is waiting to be read (a read would return it).
    virtual bool hasByte() const = 0;

    // Changes the line's rate while the port is open (a loader that can run
    // faster than the monitor, a target clock other than the standard one).
    // A port without that, or one that cannot make the rate within 2 %,
    // fails and stays at the rate it had.
    virtual std::optional<PortError> setBaudRate(int baud)
    {
        return PortError{PortErrorNo::OpenFailed, QStringLiteral("rate %1 not available").arg(baud)};
    }

    // Asserts (`on`) or releases a modem line while the port is open. A
    // port without them fails.
    virtual std::optional<PortError> setModemLine(ModemLine line, bool on)
    {
        (void)line;
        (void)on;
        return PortError{PortErrorNo::Write, QStringLiteral("no modem lines")};
    }
};

}  // namespace serial
