// Arbitrary bytes as an Intel HEX file through loadAnyImage, the path a user's .hex file
// takes. Besides the sanitizers' checks: the result holds to its contract, and an image
// read whole comes back the same through each format it can be written out in.
#include "FuzzFile.h"

#include "part/Part.h"
#include "srec/ImageFiles.h"
#include "srec/ImageWrite.h"
#include "srec/LineSplitter.h"
#include "srec/S1Record.h"

#include <cstdint>
#include <string_view>

namespace {

using fuzz::require;
using srec::FlashImage;
using srec::ImageLoad;

// The default part's flash window, where every image here lies.
constexpr std::int64_t Base = part::DefaultPart.imageWindow.first;
constexpr std::int64_t End = Base + part::DefaultPart.imageWindow.size();

// The image written out in `format` and read back in again.
void checkRoundTrip(const FlashImage& image, srec::OutputFormat format, const QString& name)
{
    const QByteArray written = srec::writeImage(image, format);
    const QString path = fuzz::writeFile(name, std::string_view(written.constData(), std::size_t(written.size())));
    FlashImage again;
    const ImageLoad load = srec::loadAnyImage(path, std::uint32_t(Base), again);
    require(load.outcome == ImageLoad::Ok);
    require(again.bytes() == image.bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = fuzz::writeFile(QStringLiteral("input.hex"), bytes);
    FlashImage image;
    int calls = 0;
    const ImageLoad load = srec::loadAnyImage(path, 0, image, [&](std::int32_t address) {
        require(address >= Base && address <= End);
        ++calls;
    });

    switch (load.outcome) {
    case ImageLoad::Ok:
        require(calls == load.records);
        checkRoundTrip(image, srec::OutputFormat::IntelHex, QStringLiteral("again.hex"));
        checkRoundTrip(image, srec::OutputFormat::SRecord, QStringLiteral("again.s19"));
        checkRoundTrip(image, srec::OutputFormat::Binary, QStringLiteral("again.bin"));
        break;
    case ImageLoad::InvalidAddress:
    case ImageLoad::PastEnd: {
        // Stopped at a record: the ones before it were handled, and the line is its own.
        require(calls == load.records - 1);
        const std::vector<std::string> lines = srec::splitLines(bytes);
        require(load.lineNumber >= 1 && std::size_t(load.lineNumber) <= lines.size());
        require(load.line == srec::HeldLine(lines[std::size_t(load.lineNumber) - 1]));
        break;
    }
    case ImageLoad::ReadError:
        require(!load.detail.empty());
        break;
    }
    return 0;
}
