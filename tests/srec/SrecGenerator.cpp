#include "SrecGenerator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// std::mt19937 output is fixed by the standard; distributions are not, so ranges are
// taken by hand to keep a seed's file the same everywhere.
class Dice {
public:
    explicit Dice(std::uint32_t seed)
        : rng_(seed)
    { }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

private:
    std::mt19937 rng_;
};

std::string record(char type, std::uint32_t address, const std::vector<std::uint8_t>& data, bool lowerCase)
{
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(data.size() + 3), static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address & 0xFF)};
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : body)
        sum += b;
    body.push_back(static_cast<std::uint8_t>(~sum & 0xFF));

    std::string text{'S', type};
    const char* format = lowerCase ? "%02x" : "%02X";
    for (const std::uint8_t b : body) {
        std::array<char, 3> digits{};
        std::snprintf(digits.data(), digits.size(), format, b);
        text += digits.data();
    }
    return text;
}

std::uint32_t pickAnyAddress(Dice& dice, std::uint32_t length, std::uint32_t previous)
{
    const std::uint32_t highest = 0x10000 - length;
    const std::uint32_t again = std::min(previous, highest);
    switch (dice.below(6)) {
    case 0:
        return 0x8000;
    case 1:
        return highest;  // last byte at $FFFF
    case 2:
        return again;  // the same address again
    case 3: {          // overlapping the previous record
        const std::uint32_t near = previous - 16 + dice.below(48);
        return near >= 0x8000 && near <= highest ? near : again;
    }
    default:
        return 0x8000 + dice.below(highest - 0x8000 + 1);
    }
}

// Where the GP32 has no flash in $8000-$FFFF (registers, monitor ROM, unused) or no
// programming writes ($FFC0-$FFDB); FLBPR at $FF7E is flash. A record there is
// refused by the reader, so none is written.
bool holdsNoFlash(std::uint32_t address, std::uint32_t length)
{
    for (std::uint32_t a = address; a < address + length; ++a)
        if (a >= 0xFE00 && a <= 0xFFDB && a != 0xFF7E)
            return true;
    return false;
}

std::uint32_t pickAddress(Dice& dice, std::uint32_t length, std::uint32_t previous)
{
    const std::uint32_t address = pickAnyAddress(dice, length, previous);
    return holdsNoFlash(address, length) ? 0xFE00 - length : address;
}

// An address that a record gave a byte keeps it: a later record over it
// repeats that byte, since two values for one address are refused.
using Given = std::vector<int>;

std::vector<std::uint8_t> pickData(Dice& dice, std::uint32_t address, std::uint32_t length, Given& given)
{
    std::vector<std::uint8_t> data(length);
    const bool sparse = dice.below(4) == 0;  // many $FF bytes, which read as "no data"
    for (std::uint32_t k = 0; k < length; ++k) {
        int& value = given[address + k];
        if (value < 0)
            value = sparse && dice.below(2) ? 0xFF : static_cast<int>(dice.below(256));
        data[k] = static_cast<std::uint8_t>(value);
    }
    return data;
}

}  // namespace

GeneratedFile generateSrecFile(std::uint32_t seed)
{
    static const char* const Ends[] = {"\r\n", "\n", "\r"};
    Dice dice(seed);
    const std::uint32_t style = dice.below(4);  // one of Ends, or 3: a mix
    const bool lowerCase = dice.below(5) == 0;

    std::vector<std::string> lines{record('0', 0, {'H', 'D', 'R'}, lowerCase)};
    const std::uint32_t records = 1 + dice.below(120);
    std::uint32_t previous = 0x8000;
    Given given(0x10000, -1);
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::uint32_t length = 1 + dice.below(64);
        const std::uint32_t address = pickAddress(dice, length, previous);
        lines.push_back(record('1', address, pickData(dice, address, length, given), lowerCase));
        previous = address;
    }
    lines.push_back(record('9', 0, {}, lowerCase));

    GeneratedFile file;
    for (const std::string& line : lines) {
        const std::uint32_t end = style < 3 ? style : dice.below(3);
        file.text += line + Ends[end];
        file.lfText += line + "\n";
        file.hasLoneCr = file.hasLoneCr || end == 2;
    }
    return file;
}
