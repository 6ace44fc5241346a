#pragma once

#include "ResetPort.h"
#include "link/StatusLog.h"
#include "part/Clock.h"
#include "part/Part.h"
#include "session/Session.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace cli {

// Addresses FIRST to LAST, both included.
struct AddressRange {
    std::uint32_t first;
    std::uint32_t last;
    bool holds(std::uint32_t at) const { return at >= first && at <= last; }
    bool meets(const AddressRange& other) const { return first <= other.last && other.first <= last; }
};

// What the command line was asked to do.
struct Options {
    QStringList ports;  // -p/--port, else $HC08DL_PORT, else 1; more than one programs every target at once
    QString algorithm;  // -a/--algorithm
    serial::Level level = serial::Level::Normal;
    bool verify = true;                                                        // program verifies unless --no-verify
    bool skipBlank = false;                                                    // read: leave out rows that are all $FF
    std::uint32_t offset = part::Gp32.imageWindow.first;                       // where a .bin input file starts
    std::optional<session::Session::SecurityCode> security;                    // --security
    QString securityFrom;                                                      // --security-from FILE
    enum class Protocol { Best, Classic, Checked } protocol = Protocol::Best;  // --protocol
    part::TargetClock clock;                                                   // --clock, --divide
    int baud = 0;                    // --baud: the checked frames' fastest line; 0 the fastest the loader takes
    bool verifyRead = false;         // --verify-read: verify by reading back, not by CRC
    bool milliseconds = false;       // --milliseconds: log stamps to the millisecond
    std::optional<ResetLine> reset;  // --reset: the line pulsed before each entry
    QList<AddressRange> keep;        // --keep: ranges program reads first and programs back
    const part::Part* part = &part::DefaultPart;  // --part
    QStringList words;                            // the command and its arguments
    bool help = false;
    bool version = false;
    bool listPorts = false;  // --list-ports
    bool listParts = false;  // --list-parts
};

// A command line that cannot be used; the message says why.
struct UsageError {
    QString message;
};

// The environment variable that names the port when no -p is given.
inline constexpr char PortVariable[] = "HC08DL_PORT";

// Reads the arguments (without the program name); without -p the port is
// `defaultPort` (the variable's value), or port 1 when that is empty.
// Throws UsageError.
Options parseOptions(const QStringList& args, const QString& defaultPort);
Options parseOptions(const QStringList& args);  // the default port from the environment

// Hexadecimal text as a number: digits only, at most `digits` of them.
std::optional<std::uint32_t> hexNumber(const QString& text, int digits);

// "FIRST-LAST" in hexadecimal, within the flash's $8000-$FFFF, FIRST not
// after LAST.
std::optional<AddressRange> flashRange(const QString& text);

extern const char* const UsageText;

}  // namespace cli
