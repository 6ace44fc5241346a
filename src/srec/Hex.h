#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace srec {

// Digit value of one character code: 0-9 for "0"-"9", 10-15 for "A"-"F" and "a"-"f",
// and 0 for every other code.
std::int16_t CHexd(std::int16_t val);

// Reads a text as a hexadecimal number. Every character shifts the result by one digit,
// a character that is no hexadecimal digit counting as 0 ("1 2" is 0x102). The empty
// text gives 0. Gives nothing when the value does not fit a 32-bit signed integer.
std::optional<std::int32_t> CHex(std::string_view xstr);

// Upper-case hexadecimal without leading zeros: 255 gives "FF", 0 gives "0".
QString hex(std::int64_t v);

}  // namespace srec
