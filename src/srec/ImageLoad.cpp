#include "srec/ImageLoad.h"

#include "srec/Hex.h"

namespace srec {

namespace {

std::string hexOf(std::int64_t value) { return "$" + hex(value).toStdString(); }

ImageLoad stopped(ImageLoad::Outcome outcome, int lineNumber, std::string_view line, std::int64_t address, int records,
                  std::string detail = {})
{
    ImageLoad result;
    result.outcome = outcome;
    result.lineNumber = lineNumber;
    result.line = HeldLine(line);
    result.address = address;
    result.records = records;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

std::string reasonLine(const ImageLoad& load)
{
    if (load.detail.empty())
        return {};
    if (load.lineNumber > 0)
        return "Line " + std::to_string(load.lineNumber) + ": " + load.detail;
    // The detail is not empty here, so its first character exists. Only "a" to "z" is raised:
    // "permission denied" becomes "Permission denied".
    std::string line = load.detail;
    if (line[0] >= 'a' && line[0] <= 'z')
        line[0] = char(line[0] - 'a' + 'A');
    return line;
}

std::optional<std::string> GivenBytes::conflict(const FlashImage& image, std::int64_t address,
                                                std::span<const std::uint8_t> data) const
{
    const std::int64_t first = address - base_;
    for (std::size_t k = 0; k < data.size(); ++k) {
        const int index = static_cast<int>(first + std::int64_t(k));
        const int earlier = lineOf_[std::size_t(index)];
        if (earlier != 0 && image.at(index) != data[k])
            return hexOf(address + std::int64_t(k)) + " is given " + hexOf(data[k]) + " here and "
                   + hexOf(image.at(index)) + " on line " + std::to_string(earlier);
    }
    return std::nullopt;
}

void GivenBytes::mark(std::int64_t address, std::size_t size, int lineNumber)
{
    const std::int64_t first = address - base_;
    for (std::size_t k = 0; k < size; ++k)
        lineOf_[std::size_t(first + std::int64_t(k))] = lineNumber;
}

std::string noFlashDetail(const FlashImage& image, std::int64_t address)
{
    return "the " + std::string(image.part().shortName) + " has no flash at " + hexOf(address);
}

ImageLoad loadImage(LineReader& reader, FlashImage& image, const std::function<void(std::int32_t loadAddress)>& perLine)
{
    image.fill(255);
    GivenBytes given(image);
    const std::int64_t end = std::int64_t{image.base()} + image.size();
    int lineNumber = 0;
    std::int32_t loadAddress = 0;
    int records = 0;
    std::string line;
    while (reader.next(line)) {
        ++lineNumber;
        const DecodedLine decoded = decodeSRecord(line, reader.overlong());
        if (decoded.kind == DecodedLine::Fault)
            return stopped(ImageLoad::ReadError, lineNumber, line, 0, records, decoded.fault);
        const SRecord& rec = decoded.record;
        if (decoded.kind == DecodedLine::Record && rec.holdsData()) {
            ++records;
            const std::int64_t past = rec.address + std::int64_t(rec.data.size());
            if (rec.address < image.base())
                return stopped(ImageLoad::InvalidAddress, lineNumber, line, rec.address, records);
            if (past > end)
                return stopped(ImageLoad::PastEnd, lineNumber, line, rec.address, records);
            if (const auto at = image.firstRefused(rec.address, rec.data))
                return stopped(ImageLoad::InvalidAddress, lineNumber, line, rec.address, records,
                               noFlashDetail(image, *at));
            if (const auto clash = given.conflict(image, rec.address, rec.data))
                return stopped(ImageLoad::ReadError, lineNumber, line, rec.address, records, *clash);
            image.store(rec.address, rec.data);
            given.mark(rec.address, rec.data.size(), lineNumber);
            loadAddress = static_cast<std::int32_t>(past);
        }
        if (perLine)
            perLine(loadAddress);
    }
    ImageLoad result;
    result.outcome = reader.failed() ? ImageLoad::ReadError : ImageLoad::Ok;
    result.lineNumber = lineNumber;
    result.records = records;
    return result;
}

}  // namespace srec
