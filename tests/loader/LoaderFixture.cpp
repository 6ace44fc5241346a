/*
 * Builds S-record text and blanks image ranges for the loader tests.
 */
#include "LoaderFixture.h"

#include <algorithm>

namespace testing_support {

QByteArray s19(int address, const std::vector<std::uint8_t>& data, const char* lineEnd)
{
    QByteArray out;
    for (std::size_t at = 0; at < data.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, data.size() - at);
        const int a = address + int(at);
        QByteArray body;
        // The count includes two address bytes and the checksum: 32 data bytes give 35, $23.
        body.append(char(n + 3)).append(char(a >> 8)).append(char(a & 0xFF));
        for (std::size_t i = 0; i < n; ++i)
            body.append(char(data[at + i]));
        int sum = 0;
        for (char c : body)
            sum += std::uint8_t(c);
        // For 2 bytes AA 55 at $8000 the sum is $05+$80+$00+$AA+$55 = $184; its low byte inverted
        // is $7B.
        body.append(char(~sum & 0xFF));
        out += "S1" + body.toHex().toUpper() + lineEnd;
    }
    return out;
}

void blankWhereNoFlash(std::vector<std::uint8_t>& image)
{
    std::fill(image.begin() + (0xFE00 - 0x8000), image.begin() + (0xFFDC - 0x8000), 0xFF);
}

}  // namespace testing_support
