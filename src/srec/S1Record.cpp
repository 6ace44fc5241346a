#include "srec/S1Record.h"

#include "srec/Hex.h"

namespace srec {

namespace {

constexpr std::size_t BufferSize = HeldLength;

// Fields of an S1 line by 1-based character position in the buffer.
constexpr std::size_t CountAt = 3;
constexpr std::size_t CountDigits = 2;
constexpr std::size_t AddressAt = 5;
constexpr std::size_t AddressDigits = 4;
constexpr std::size_t DataAt = 9;
constexpr std::size_t ByteDigits = 2;

// The value of the field at 1-based position `first`, cut at the end of the buffer;
// a field starting past the end is empty and reads as 0.
std::int32_t fieldValue(std::string_view buffer, std::size_t first, std::size_t digits)
{
    if (first > buffer.size())
        return 0;
    // At most four digits, which always fit: the fallback is never taken.
    return CHex(buffer.substr(first - 1, digits)).value_or(0);
}

}  // namespace

std::string HeldLine(std::string_view line)
{
    line = line.substr(0, BufferSize);
    const std::size_t begin = line.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    const std::size_t end = line.find_last_not_of(' ');
    return std::string(line.substr(begin, end - begin + 1));
}

std::optional<S1Record> ParseS1Line(std::string_view line)
{
    std::string buffer = HeldLine(line);
    buffer.resize(BufferSize, ' ');
    if (buffer[0] != 'S' || buffer[1] != '1')
        return std::nullopt;

    S1Record rec;
    rec.ByteCount = fieldValue(buffer, CountAt, CountDigits);
    rec.Address = fieldValue(buffer, AddressAt, AddressDigits);
    for (int k = 0; k < rec.ByteCount - FramingBytes; ++k) {
        const std::size_t at = DataAt + ByteDigits * static_cast<std::size_t>(k);
        rec.Data.push_back(static_cast<std::uint8_t>(fieldValue(buffer, at, ByteDigits)));
    }
    return rec;
}

}  // namespace srec
