#include "srec/Hex.h"

#include <array>
#include <limits>

namespace srec {

namespace {

struct DigitRange {
    std::int16_t first;
    std::int16_t last;
    std::int16_t offset;  // subtracted from the code to give the digit value
};

constexpr std::array<DigitRange, 3> DigitRanges{{
    {48, 57, 48},   // "0" to "9"
    {65, 70, 55},   // "A" to "F"
    {97, 102, 87},  // "a" to "f"
}};

}  // namespace

std::int16_t CHexd(std::int16_t val)
{
    for (const DigitRange& range : DigitRanges) {
        if (val >= range.first && val <= range.last)
            return static_cast<std::int16_t>(val - range.offset);
    }
    return 0;
}

std::optional<std::int32_t> CHex(std::string_view xstr)
{
    // The result stays at most the largest 32-bit value before each step, so one more
    // digit always fits the 64-bit accumulator.
    std::int64_t result = 0;
    for (const char c : xstr) {
        const auto code = static_cast<std::int16_t>(static_cast<unsigned char>(c));
        result = result * 16 + CHexd(code);
        if (result > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::int32_t>(result);
}

QString hex(std::int64_t v) { return QString::number(v, 16).toUpper(); }

}  // namespace srec
