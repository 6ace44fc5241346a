// Arbitrary bytes through the S-record path: line splitting (all at once and in pieces
// of 1 to 16 bytes), the record decoder, CHex and the image load. Besides the sanitizers'
// checks, each step's result is held against what its contract allows.
#include "srec/Hex.h"
#include "srec/ImageLoad.h"

#include <QBuffer>
#include <QByteArray>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// CHex against a plain reading: the value grows by one digit per character, and
// overflow is reported exactly when it passes the largest 32-bit signed value.
void checkCHex(std::string_view text)
{
    constexpr std::uint64_t Largest = std::numeric_limits<std::int32_t>::max();
    std::uint64_t value = 0;
    bool overflow = false;
    for (const char c : text) {
        value = value * 16 + static_cast<std::uint64_t>(srec::CHexd(static_cast<unsigned char>(c)));
        overflow = overflow || value > Largest;
        value = overflow ? 0 : value;
    }
    const std::optional<std::int32_t> got = srec::CHex(text);
    require(got.has_value() != overflow);
    require(!got || static_cast<std::uint64_t>(*got) == value);
}

// A record as the decoder gave it, written out again: the line it came from, in
// upper case and without the blanks at its ends.
std::string encoded(const srec::SRecord& rec)
{
    static const int AddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const int width = AddressBytes[rec.type - '0'];
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(rec.data.size() + std::size_t(width) + 1)};
    for (int k = width - 1; k >= 0; --k)
        bytes.push_back(static_cast<std::uint8_t>(rec.address >> (8 * k)));
    bytes.insert(bytes.end(), rec.data.begin(), rec.data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<std::uint8_t>(~sum));
    std::string out{'S', rec.type};
    static const char Digits[] = "0123456789ABCDEF";
    for (const std::uint8_t b : bytes) {
        out += Digits[b >> 4];
        out += Digits[b & 15];
    }
    return out;
}

void checkRecord(const std::string& line)
{
    const std::string held = srec::HeldLine(line);
    require(held.size() <= srec::LongestRecord);
    const srec::DecodedLine decoded = srec::decodeSRecord(line);
    const std::optional<srec::S1Record> rec = srec::ParseS1Line(line);
    require(rec.has_value() == (decoded.kind == srec::DecodedLine::Record && decoded.record.type == '1'));
    require((decoded.kind == srec::DecodedLine::Blank) == held.empty());
    require((decoded.kind == srec::DecodedLine::Fault) == !decoded.fault.empty());
    if (decoded.kind != srec::DecodedLine::Record)
        return;
    std::string upper = held;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    require(encoded(decoded.record) == upper);
    if (rec) {
        require(rec->Address == decoded.record.address);
        require(rec->Data == decoded.record.data);
    }
}

// The reader gives the same lines as the splitter whatever the piece size, so the load
// reaches exactly as far as the lines say.
void checkLoad(std::string_view bytes, std::size_t chunk, const std::vector<std::string>& lines)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    srec::LineReader reader(buffer, chunk);
    srec::FlashImage image;
    std::size_t calls = 0;
    const srec::ImageLoad load = srec::loadImage(reader, image, [&](std::int32_t) { ++calls; });

    // A buffer never fails a read: a ReadError is a line the reader refused, and says why.
    require(load.outcome != srec::ImageLoad::ReadError || !load.detail.empty());
    if (load.outcome == srec::ImageLoad::Ok) {
        require(static_cast<std::size_t>(load.lineNumber) == lines.size());
        require(calls == lines.size());
        return;
    }
    require(load.lineNumber >= 1 && static_cast<std::size_t>(load.lineNumber) <= lines.size());
    require(calls == static_cast<std::size_t>(load.lineNumber) - 1);
    const std::string& line = lines[static_cast<std::size_t>(load.lineNumber) - 1];
    require(load.line == srec::HeldLine(line));
    const srec::DecodedLine decoded = srec::decodeSRecord(line);
    if (load.outcome != srec::ImageLoad::ReadError)
        require(decoded.kind == srec::DecodedLine::Record && load.address == decoded.record.address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 16;

    checkCHex(bytes.substr(0, 20));
    const std::vector<std::string> lines = srec::splitLines(bytes);
    for (const std::string& line : lines)
        checkRecord(line);
    checkLoad(bytes, chunk, lines);
    return 0;
}
