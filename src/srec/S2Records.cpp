#include "srec/S2Records.h"

#include "srec/LineReader.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace srec {

namespace {

std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (char c : text.substr(i, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        out.push_back(std::uint8_t(value));
    }
    return out;
}

}  // namespace

std::optional<std::map<std::int32_t, std::uint8_t>> readS2Records(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    LineReader reader(file);
    std::map<std::int32_t, std::uint8_t> bytes;
    std::string line;
    while (reader.next(line)) {
        std::string_view text(line);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        if (text.substr(0, 2) != "S2")
            continue;
        // count, three address bytes, the data and the checksum
        const auto body = hexBytes(text.substr(2));
        if (!body || body->size() < 5 || (*body)[0] != body->size() - 1)
            return std::nullopt;
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < body->size(); ++i)
            sum += (*body)[i];
        if (std::uint8_t(~sum) != body->back())
            return std::nullopt;
        const std::int32_t address = (*body)[1] << 16 | (*body)[2] << 8 | (*body)[3];
        for (std::size_t i = 4; i + 1 < body->size(); ++i)
            bytes[address + std::int32_t(i - 4)] = (*body)[i];
    }
    if (reader.failed())
        return std::nullopt;
    return bytes;
}

}  // namespace srec
