#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srec {

// The decoder holds a line in a buffer of this many characters; the rest of a
// longer line is never looked at.
inline constexpr std::size_t HeldLength = 255;

// The two address bytes and the checksum, counted in ByteCount besides the data.
inline constexpr int FramingBytes = 3;

// One decoded S1 line: the count field, the 16-bit load address of Data[0], and
// ByteCount - 3 data bytes (none when ByteCount is 3 or less). Data[k] belongs at
// Address + k.
struct S1Record {
    int ByteCount = 0;
    std::int32_t Address = 0;
    std::vector<std::uint8_t> Data;
};

// Decodes one line (without its line end). Gives nothing when the line is not an S1
// record. The decoding is lenient: fields are read by fixed position from the line as
// held in a 255-character buffer filled up with spaces, non-digits read as 0, and
// neither the checksum nor the line length is checked.
std::optional<S1Record> ParseS1Line(std::string_view line);

// The line as the decoder holds it: its first 255 characters, without leading and
// trailing spaces (spaces only; tabs stay).
std::string HeldLine(std::string_view line);

}  // namespace srec
