#pragma once

#include "srec/SRecordLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srec {

// The two address bytes and the checksum, counted in ByteCount besides the data.
inline constexpr int FramingBytes = 3;

// One S1 record: the count field, the 16-bit load address of Data[0], and ByteCount - 3
// data bytes. Data[k] belongs at Address + k.
struct S1Record {
    int ByteCount = 0;
    std::int32_t Address = 0;
    std::vector<std::uint8_t> Data;
};

// The S1 record of a line (without its line end), read as decodeSRecord reads it.
// Nothing when the line is blank, another record type or faulty.
std::optional<S1Record> ParseS1Line(std::string_view line);

// The line as messages show it: without the blanks at both ends, at most LongestRecord
// characters.
std::string HeldLine(std::string_view line);

}  // namespace srec
