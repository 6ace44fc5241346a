#include "srec/ImageWrite.h"
#include "part/Part.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace srec {

namespace {

// The most data bytes in one record; count, address and checksum come on top.
constexpr int RecordBytes = 32;
constexpr int ListingBytes = 16;

using Chunk = std::span<const std::uint8_t>;

// Calls `out` for every piece of up to `step` bytes of the flash ranges, in address order.
void forEachChunk(const FlashImage& image, int step, bool skipBlank, const std::function<void(int address, Chunk)>& out)
{
    for (const part::Range& range : part::loadRanges(image.part())) {
        const int end = range.last + 1;
        for (int address = range.first; address < end; address += step) {
            const int size = std::min(step, end - address);
            const Chunk chunk(image.bytes().data() + (address - image.base()), std::size_t(size));
            if (skipBlank && std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t b) { return b == 255; }))
                continue;
            out(address, chunk);
        }
    }
}

void appendHex(QByteArray& out, unsigned value, int digits)
{
    // Padding only lengthens: 10 with two digits gives "0A", while a value too long for the width
    // would keep all its digits.
    out.append(QByteArray::number(value, 16).toUpper().rightJustified(digits, '0'));
}

// One S-record or Intel HEX line: the fields before the data, the data, the checksum.
// `sum` of every byte counted; S-records take its complement, Intel HEX its negative.
QByteArray recordLine(const char* start, std::span<const std::uint8_t> head, Chunk data,
                      std::uint8_t (*checksum)(unsigned sum))
{
    // The start text is not part of the sum; the head and data bytes are.
    QByteArray line(start);
    unsigned sum = 0;
    for (const std::uint8_t b : head) {
        appendHex(line, b, 2);
        sum += b;
    }
    for (const std::uint8_t b : data) {
        appendHex(line, b, 2);
        sum += b;
    }
    appendHex(line, checksum(sum), 2);
    return line + '\n';
}

// The S9 line sums to 3, which gives $FC: "S9030000FC".
std::uint8_t onesComplement(unsigned sum) { return std::uint8_t(~sum & 0xFF); }
// The Intel HEX end record sums to 1, which gives $FF: ":00000001FF". The outer mask turns the
// $100 of a sum with low byte 0 into 0.
std::uint8_t twosComplement(unsigned sum) { return std::uint8_t((0x100 - (sum & 0xFF)) & 0xFF); }

std::uint8_t high(int address) { return std::uint8_t(address >> 8); }
std::uint8_t low(int address) { return std::uint8_t(address & 0xFF); }

QByteArray sRecords(const FlashImage& image, bool skipBlank)
{
    static constexpr std::array<std::uint8_t, 6> Header{'h', 'c', '0', '8', 'd', 'l'};
    // An S-record's count covers the address and the checksum as well as the data: 6 + 2 + 1 = 9
    // here.
    QByteArray out = recordLine("S0", std::array<std::uint8_t, 3>{Header.size() + 3, 0, 0}, Header, onesComplement);
    forEachChunk(image, RecordBytes, skipBlank, [&](int address, Chunk data) {
        // 32 data bytes give a count of 35, written as 23.
        const std::array<std::uint8_t, 3> head{std::uint8_t(data.size() + 3), high(address), low(address)};
        out += recordLine("S1", head, data, onesComplement);
    });
    return out + recordLine("S9", std::array<std::uint8_t, 3>{3, 0, 0}, {}, onesComplement);
}

QByteArray intelHex(const FlashImage& image, bool skipBlank)
{
    QByteArray out;
    forEachChunk(image, RecordBytes, skipBlank, [&](int address, Chunk data) {
        // Intel HEX counts the data alone, so 32 bytes are written as 20. The final 0 is the
        // record type for data.
        const std::array<std::uint8_t, 4> head{std::uint8_t(data.size()), high(address), low(address), 0};
        out += recordLine(":", head, data, twosComplement);
    });
    return out + recordLine(":", std::array<std::uint8_t, 4>{0, 0, 0, 1}, {}, twosComplement);
}

QByteArray binary(const FlashImage& image)
{
    QByteArray out(image.size(), char(0xFF));
    forEachChunk(image, RecordBytes, false, [&](int address, Chunk data) {
        std::copy(data.begin(), data.end(), out.begin() + (address - image.base()));
    });
    return out;
}

QByteArray listing(const FlashImage& image, bool skipBlank)
{
    QByteArray out;
    // Pieces hold at most 16 bytes, so hexListing makes one line of each, and a new range starts a
    // new line at its own address.
    forEachChunk(image, ListingBytes, skipBlank, [&](int address, Chunk data) { out += hexListing(address, data); });
    return out;
}

}  // namespace

std::optional<OutputFormat> outputFormatOf(const QString& path)
{
    // Tested first, because "-" has no suffix to look up.
    if (path == QLatin1String("-"))
        return OutputFormat::Listing;
    static const std::map<QString, OutputFormat> bySuffix{
        {QStringLiteral("s19"), OutputFormat::SRecord},  {QStringLiteral("srec"), OutputFormat::SRecord},
        {QStringLiteral("mot"), OutputFormat::SRecord},  {QStringLiteral("hex"), OutputFormat::IntelHex},
        {QStringLiteral("ihx"), OutputFormat::IntelHex}, {QStringLiteral("bin"), OutputFormat::Binary},
    };
    const auto it = bySuffix.find(QFileInfo(path).suffix().toLower());
    return it == bySuffix.end() ? std::nullopt : std::optional(it->second);
}

QByteArray writeImage(const FlashImage& image, OutputFormat format, bool skipBlank)
{
    switch (format) {
    case OutputFormat::SRecord:
        return sRecords(image, skipBlank);
    case OutputFormat::IntelHex:
        return intelHex(image, skipBlank);
    case OutputFormat::Binary:
        return binary(image);
    case OutputFormat::Listing:
        return listing(image, skipBlank);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QByteArray hexListing(std::int64_t address, std::span<const std::uint8_t> bytes)
{
    QByteArray out;
    for (std::size_t at = 0; at < bytes.size(); at += ListingBytes) {
        // Four digits are the least: a higher address widens the column and is not cut.
        out += QByteArray::number(address + qint64(at), 16).toUpper().rightJustified(4, '0') + ':';
        for (const std::uint8_t b : bytes.subspan(at, std::min<std::size_t>(ListingBytes, bytes.size() - at))) {
            out += ' ';
            appendHex(out, b, 2);
        }
        out += '\n';
    }
    return out;
}

}  // namespace srec
