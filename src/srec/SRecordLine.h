#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace srec {

// The longest S-record: "S", its type, a count of $FF and the 255 bytes it counts.
inline constexpr std::size_t LongestRecord = 4 + 2 * 255;

// One record of a line: its type ('0' to '9'), its address (16, 24 or 32 bits by
// type) and the bytes between the address and the checksum.
struct SRecord {
    char type = 0;
    std::int64_t address = 0;
    std::vector<std::uint8_t> data;

    bool holdsData() const { return type == '1' || type == '2' || type == '3'; }
};

// A line read strictly: blank (nothing but blanks), a record, or what is wrong with it.
struct DecodedLine {
    enum Kind { Blank, Record, Fault } kind = Blank;
    SRecord record;
    std::string fault;  // for a Fault: what is wrong, e.g. "the checksum is 86, its bytes give 87"
};

// Decodes one line (without its line end). Blanks at both ends, a lower-case record mark
// and lower-case digits are the same data and are taken; a line that is no S-record, a
// type that does not exist, a character that is no hexadecimal digit, a count that
// disagrees with the line or is too small for the address, a wrong checksum and a line
// longer than any S-record are faults. `overlong`: the reader dropped characters of the
// line that were no blanks.
DecodedLine decodeSRecord(std::string_view line, bool overlong = false);

}  // namespace srec
