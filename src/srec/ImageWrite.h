#pragma once

#include "srec/FlashImage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace srec {

// The formats the flash can be written out in.
enum class OutputFormat { SRecord, IntelHex, Binary, Listing };

// By the output's name: .s19, .srec and .mot are S-records, .hex and .ihx Intel HEX, .bin
// raw binary (extensions in any case), "-" the hex listing for standard output. Nothing
// for any other name.
std::optional<OutputFormat> outputFormatOf(const QString& path);

// The GP32's flash out of the image: user flash $8000-$FDFF, FLBPR $FF7E and the vectors
// $FFDC-$FFFF, in address order.
// - SRecord: an S0 header, S1 records of 32 bytes (fewer at the end of a range: FLBPR is
//   one record of 1 byte, the vectors 32 + 4), an S9 end.
// - IntelHex: the same records as type 00 with 16-bit addresses, then the end record.
// - Listing: lines of "AAAA: " and up to 16 bytes, split at the ends of the ranges.
// - Binary: 32768 bytes, byte k for $8000 + k; every address outside the three ranges
//   (registers, monitor ROM, $FFC0-$FFDB) is written as $FF, as the other formats leave
//   it out and a reader fills a gap with $FF.
// skipBlank leaves out the records (lines) whose bytes are all $FF; Binary ignores it.
// Line ends are LF.
QByteArray writeImage(const FlashImage& image, OutputFormat format, bool skipBlank = false);

// Lines of "AAAA: " and up to 16 bytes in hexadecimal, the first at `address`.
QByteArray hexListing(std::int64_t address, std::span<const std::uint8_t> bytes);

}  // namespace srec
