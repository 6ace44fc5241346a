/*
 * Prepares S-record text for its users: HeldLine trims blanks and limits the length, and
 * ParseS1Line narrows the general decoder to S1 records.
 */
#include "srec/S1Record.h"

#include <algorithm>

namespace srec {

std::string HeldLine(std::string_view line)
{
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const std::size_t end = line.find_last_not_of(" \t");
    // The length is limited after trimming, so leading blanks use up none of it.
    return std::string(line.substr(begin, std::min(end - begin + 1, LongestRecord)));
}

std::optional<S1Record> ParseS1Line(std::string_view line)
{
    DecodedLine decoded = decodeSRecord(line);
    // Valid records of other types are turned away just like faulty lines.
    if (decoded.kind != DecodedLine::Record || decoded.record.type != '1')
        return std::nullopt;
    S1Record rec;
    rec.ByteCount = static_cast<int>(decoded.record.data.size()) + FramingBytes;
    rec.Address = static_cast<std::int32_t>(decoded.record.address);
    rec.Data = std::move(decoded.record.data);
    return rec;
}

}  // namespace srec
