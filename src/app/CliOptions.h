#pragma once

#include "link/StatusLog.h"
#include "session/Session.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace cli {

// What the command line was asked to do.
struct Options {
    QStringList ports;  // -p/--port; more than one programs every target at once
    QString algorithm;  // -a/--algorithm
    serial::Level level = serial::Level::Normal;
    bool verify = true;                                                        // program verifies unless --no-verify
    bool skipBlank = false;                                                    // read: leave out rows that are all $FF
    std::uint32_t offset = 0x8000;                                             // where a .bin input file starts
    std::optional<session::Session::SecurityCode> security;                    // --security
    QString securityFrom;                                                      // --security-from FILE
    enum class Protocol { Best, Classic, Checked } protocol = Protocol::Best;  // --protocol
    int baud = 38400;                                                          // --baud: the checked frames' line rate
    bool verifyRead = false;  // --verify-read: verify by reading back, not by CRC
    QStringList words;        // the command and its arguments
    bool help = false;
    bool version = false;
};

// A command line that cannot be used; the message says why.
struct UsageError {
    QString message;
};

// Reads the arguments (without the program name). Throws UsageError.
Options parseOptions(const QStringList& args);

// Hexadecimal text as a number: digits only, at most `digits` of them.
std::optional<std::uint32_t> hexNumber(const QString& text, int digits);

extern const char* const UsageText;

}  // namespace cli
