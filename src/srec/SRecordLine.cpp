#include "srec/SRecordLine.h"

#include <array>
#include <cstdio>
#include <optional>

namespace srec {

namespace {

// Address bytes by record type; 0 for a type that does not exist (S4).
constexpr std::array<int, 10> AddressBytes{2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

constexpr std::string_view Blanks = " \t";

std::optional<int> digitOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

std::string hexByte(unsigned value)
{
    std::array<char, 3> text{};
    std::snprintf(text.data(), text.size(), "%02X", value & 0xFF);
    return text.data();
}

// A character as a message names it: itself when it prints, else its code.
std::string shown(char c)
{
    const auto code = static_cast<unsigned char>(c);
    if (code > 0x20 && code < 0x7F)
        return std::string("'") + c + "'";
    return "the character of code " + hexByte(code);
}

DecodedLine fault(std::string what)
{
    DecodedLine out;
    out.kind = DecodedLine::Fault;
    out.fault = std::move(what);
    return out;
}

std::string_view trimmed(std::string_view line)
{
    const std::size_t begin = line.find_first_not_of(Blanks);
    if (begin == std::string_view::npos)
        return {};
    return line.substr(begin, line.find_last_not_of(Blanks) - begin + 1);
}

}  // namespace

DecodedLine decodeSRecord(std::string_view line, bool overlong)
{
    const std::string_view text = trimmed(line);
    if (overlong || text.size() > LongestRecord)
        return fault("the line is longer than any S-record (" + std::to_string(LongestRecord) + " characters)");
    if (text.empty())
        return {};
    if ((text[0] != 'S' && text[0] != 's') || text.size() < 2)
        return fault("the line is no S-record");
    const char type = text[1];
    const int addressBytes = type >= '0' && type <= '9' ? AddressBytes[std::size_t(type - '0')] : 0;
    if (addressBytes == 0)
        return fault(std::string("S") + type + " is no S-record type");

    std::vector<std::uint8_t> bytes;  // the count, the address, the data, the checksum
    const std::string_view digits = text.substr(2);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::optional<int> digit = digitOf(digits[i]);
        if (!digit)
            return fault(shown(digits[i]) + " at character " + std::to_string(i + 3) + " is no hexadecimal digit");
        if (i % 2 == 0)
            bytes.push_back(std::uint8_t(*digit << 4));
        else
            bytes.back() = std::uint8_t(bytes.back() | *digit);
    }
    if (digits.size() < 2)
        return fault("the count is missing");
    const unsigned count = bytes[0];
    if (digits.size() != 2 + 2 * count)
        return fault("the count " + hexByte(count) + " says " + std::to_string(2 * count)
                     + " digits follow it, the line has " + std::to_string(digits.size() - 2));
    if (count < unsigned(addressBytes) + 1)
        return fault("the count " + hexByte(count) + " is too small for an S" + type + " record");
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    if (std::uint8_t(~sum) != bytes.back())
        return fault("the checksum is " + hexByte(bytes.back()) + ", the record's bytes give " + hexByte(~sum));

    DecodedLine out;
    out.kind = DecodedLine::Record;
    out.record.type = type;
    for (int k = 1; k <= addressBytes; ++k)
        out.record.address = out.record.address << 8 | bytes[std::size_t(k)];
    out.record.data.assign(bytes.begin() + 1 + addressBytes, bytes.end() - 1);
    return out;
}

}  // namespace srec
