// Arbitrary bytes through the S-record path: line splitting (all at once and in pieces
// of 1 to 16 bytes), the S1 decoder, CHex and the image load. Besides the sanitizers'
// checks, each step's result is held against what its contract allows.
#include "srec/Hex.h"
#include "srec/ImageLoad.h"

#include <QBuffer>
#include <QByteArray>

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

void checkRecord(const std::string& line)
{
    const std::string held = srec::HeldLine(line);
    require(held.size() <= 255);
    const bool marked = held.size() >= 2 && held[0] == 'S' && held[1] == '1';
    const std::optional<srec::S1Record> rec = srec::ParseS1Line(line);
    require(rec.has_value() == marked);
    if (!rec)
        return;
    require(rec->ByteCount >= 0 && rec->ByteCount <= 255);
    require(rec->Address >= 0 && rec->Address <= 0xFFFF);
    require(rec->Data.size() == static_cast<std::size_t>(rec->ByteCount > 3 ? rec->ByteCount - 3 : 0));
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

    require(load.outcome != srec::ImageLoad::ReadError);
    if (load.outcome == srec::ImageLoad::Ok) {
        require(static_cast<std::size_t>(load.lineNumber) == lines.size());
        require(calls == lines.size());
        return;
    }
    require(load.lineNumber >= 1 && static_cast<std::size_t>(load.lineNumber) <= lines.size());
    require(calls == static_cast<std::size_t>(load.lineNumber) - 1);
    const std::string& line = lines[static_cast<std::size_t>(load.lineNumber) - 1];
    require(load.line == srec::HeldLine(line));
    require(load.address == srec::ParseS1Line(line)->Address);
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
