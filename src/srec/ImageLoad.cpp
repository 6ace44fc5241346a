#include "srec/ImageLoad.h"

namespace srec {

namespace {

// Where the load stands after a stored record: just past its last data byte.
std::int32_t loadAddressAfter(const S1Record& rec)
{
    return rec.ByteCount > FramingBytes ? rec.Address + rec.ByteCount - FramingBytes : rec.Address;
}

ImageLoad stopped(ImageLoad::Outcome outcome, int lineNumber, std::string_view line, const S1Record& rec, int records)
{
    ImageLoad result;
    result.outcome = outcome;
    result.lineNumber = lineNumber;
    result.line = HeldLine(line);
    result.address = rec.Address;
    result.records = records;
    return result;
}

}  // namespace

ImageLoad loadImage(LineReader& reader, FlashImage& image, const std::function<void(std::int32_t loadAddress)>& perLine)
{
    image.fill(255);
    int lineNumber = 0;
    std::int32_t loadAddress = 0;
    int records = 0;
    std::string line;
    while (reader.next(line)) {
        ++lineNumber;
        if (const std::optional<S1Record> rec = ParseS1Line(line)) {
            ++records;
            switch (image.store(*rec)) {
            case FlashImage::Store::BelowBase:
            case FlashImage::Store::NoFlash:
                return stopped(ImageLoad::InvalidAddress, lineNumber, line, *rec, records);
            case FlashImage::Store::PastEnd:
                return stopped(ImageLoad::PastEnd, lineNumber, line, *rec, records);
            case FlashImage::Store::Ok:
                loadAddress = loadAddressAfter(*rec);
                break;
            }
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
