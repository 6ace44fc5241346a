// Arbitrary bytes as a binary file through loadAnyImage: the first two bytes of the input
// give the offset (big-endian), the rest is the file. Where each byte goes follows from
// the offset alone, so the outcome is held against a plain reading of the bytes.
#include "FuzzFile.h"

#include "part/Part.h"
#include "srec/ImageFiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using fuzz::require;
using srec::FlashImage;
using srec::ImageLoad;

// The default part's flash window, where the image lies.
constexpr std::int64_t Base = part::DefaultPart.imageWindow.first;
constexpr std::int64_t End = Base + part::DefaultPart.imageWindow.size();

// The first byte that the image refuses where the flash window holds it.
std::optional<std::int64_t> firstRefused(const FlashImage& image, std::int64_t offset, std::string_view file)
{
    for (std::size_t k = 0; k < file.size() && offset + std::int64_t(k) < End; ++k)
        if (std::uint8_t(file[k]) != 255 && image.refusedAt(offset + std::int64_t(k)))
            return offset + std::int64_t(k);
    return std::nullopt;
}

void checkOk(const FlashImage& image, std::int64_t offset, std::string_view file)
{
    for (int k = 0; k < image.size(); ++k) {
        const std::int64_t at = Base + k - offset;
        const bool inFile = at >= 0 && at < std::int64_t(file.size());
        require(image.at(k) == (inFile ? std::uint8_t(file[std::size_t(at)]) : 255));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::int64_t offset = data[0] << 8 | data[1];
    const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
    const QString path = fuzz::writeFile(QStringLiteral("input.bin"), file);
    FlashImage image;
    int calls = 0;
    const ImageLoad load = srec::loadAnyImage(path, std::uint32_t(offset), image, [&](std::int32_t) { ++calls; });

    // No lines in a binary file.
    require(load.lineNumber == 0 && load.line.empty());
    // A load that stops does so at a piece, after the pieces before it were handled.
    require(load.outcome == ImageLoad::Ok || calls == load.records - 1);
    const bool pastEnd = offset + std::int64_t(file.size()) > End;
    const std::optional<std::int64_t> refused = firstRefused(image, offset, file);
    if (file.empty()) {
        require(load.outcome == ImageLoad::Ok && load.records == 0);
    } else if (offset < Base) {
        require(load.outcome == ImageLoad::InvalidAddress && load.address == offset);
    } else if (load.outcome == ImageLoad::Ok) {
        require(!pastEnd && !refused);
        require(calls == load.records && load.records >= 1);
        checkOk(image, offset, file);
    } else if (load.outcome == ImageLoad::InvalidAddress) {
        require(refused && load.address == *refused);
    } else {
        // Where the reader's pieces end decides whether a refused byte or the end of
        // the window comes first; either way the end is that of the window.
        require(load.outcome == ImageLoad::PastEnd && pastEnd && load.address == std::max(offset, End));
    }
    return 0;
}
