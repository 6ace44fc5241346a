#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// The SDCC tools the CPU tests use: sdas6808 assembles a test program,
// sdld6808 links it into an Intel hex image, and the assembler's listing
// gives each instruction's bus cycles.
namespace hc08test {

// Path of a tool on PATH, or an empty string.
QString findTool(const QString& name);

struct Assembled {
    std::map<std::uint16_t, std::uint8_t> image;  // address -> byte, from the hex file
    std::map<std::uint16_t, int> listingCycles;   // instruction address -> cycles, from the listing
    QByteArray hexFile;                           // the linked image as Intel hex
};

// Assembles and links `source` (an absolute path). On failure returns nothing
// and puts the tools' output into `error`.
std::optional<Assembled> assemble(const QString& source, QString* error);

}  // namespace hc08test
