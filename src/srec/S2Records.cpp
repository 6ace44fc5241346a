#include "srec/S2Records.h"

#include "srec/ImageFiles.h"
#include "srec/LineReader.h"

#include <QFile>

namespace srec {

std::optional<std::map<std::int32_t, std::uint8_t>> readS2Records(const QString& path)
{
    QFile file(path);
    if (!unreadableReason(path).empty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    LineReader reader(file);
    std::map<std::int32_t, std::uint8_t> bytes;
    std::string line;
    while (reader.next(line)) {
        const DecodedLine decoded = decodeSRecord(line, reader.overlong());
        if (decoded.kind == DecodedLine::Fault)
            return std::nullopt;
        if (decoded.kind != DecodedLine::Record || decoded.record.type != '2')
            continue;
        const auto address = static_cast<std::int32_t>(decoded.record.address);
        for (std::size_t i = 0; i < decoded.record.data.size(); ++i)
            bytes[address + std::int32_t(i)] = decoded.record.data[i];
    }
    if (reader.failed())
        return std::nullopt;
    return bytes;
}

}  // namespace srec
