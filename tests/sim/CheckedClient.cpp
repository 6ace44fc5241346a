#include "CheckedClient.h"

#include "link/Crc16.h"

namespace simtest {

namespace {

constexpr std::uint8_t Done = 0xA5;
constexpr std::uint8_t Damaged = 0x5A;

}  // namespace

Bytes CheckedClient::frame(std::uint8_t command, std::uint16_t address, const Bytes& bytes)
{
    // The CRC covers the four header bytes and the data, and follows high byte first. A 64-byte
    // row makes a frame of 70 bytes.
    Bytes out = Bytes{command, std::uint8_t(address >> 8), std::uint8_t(address), std::uint8_t(bytes.size())} + bytes;
    const std::uint16_t c = serial::crc16(out);
    return out + Bytes{std::uint8_t(c >> 8), std::uint8_t(c)};
}

Bytes CheckedClient::exchange(const Bytes& frame)
{
    for (std::uint8_t b : frame)
        t_.port().write(b);
    frameEnd_ = t_.wire().hostFreeAt();
    const auto got = host_.listen(10 * Ms);
    answer_.assign(got.begin() + std::ptrdiff_t(std::min(frame.size(), got.size())), got.end());
    answerDelay_ = answer_.empty() ? 0 : answer_.front().at - frameEnd_;
    Bytes answer = bytesOf(answer_);
    if (answer == Bytes{Damaged, Damaged, Damaged})
        t_.port().setBaudRate(9600);  // where the loader listens after a refusal
    return answer;
}

std::uint8_t CheckedClient::program(std::uint16_t address, const Bytes& data)
{
    const Bytes frame = rowFrame(address, data);
    std::uint8_t status = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Bytes answer = exchange(frame);
        status = answer.empty() ? 0 : answer[0];
        // Only a refusal is sent again, since a refused frame has programmed nothing. Silence
        // returns 0 at once: the row may already be written, and a resend could program it twice.
        if (status != Damaged)
            return status;
        ++refusals_;
    }
    return status;
}

std::optional<std::vector<std::uint16_t>> CheckedClient::crcs(std::uint16_t address, int blocks, int size)
{
    const int count = blocks == 0 ? 256 : blocks;
    const Bytes answer = exchange(crcFrame(address, std::uint8_t(blocks), std::uint8_t(size)));
    if (answer.size() != std::size_t(1 + 2 * count) || answer[0] != Done)
        return std::nullopt;
    std::vector<std::uint16_t> out;
    out.reserve(std::size_t(count));
    for (int b = 0; b < count; ++b)
        out.push_back(std::uint16_t(answer[std::size_t(1 + 2 * b)] << 8 | answer[std::size_t(2 + 2 * b)]));
    return out;
}

// The sync goes out only after three Done bytes; otherwise the port's rate is not raised.
bool CheckedClient::switchSpeed() { return exchange({0xB0}) == Bytes{Done, Done, Done} && syncAt38400(); }

bool CheckedClient::syncAt38400()
{
    t_.port().setBaudRate(38400);
    t_.port().write(0x55);
    // By the end of this the loader, had it missed the sync, is back at 9600.
    const auto got = host_.listenFor(100 * Ms);
    // The line echo of the sync byte, then the loader's answer.
    if (bytesOf(got) == Bytes{0x55, Done, Done, Done})
        return true;
    t_.port().setBaudRate(9600);
    return false;
}

std::vector<DamagedFrame> damagedRowFrames()
{
    const Bytes good = CheckedClient::rowFrame(0x8000, Bytes(64, 0x00));
    Bytes shortData = good;
    // Header and 16 data bytes, with no CRC.
    shortData.resize(20);  // the count promises 64 bytes
    Bytes badCrc = good;
    badCrc[good.size() - 1] = std::uint8_t(good[good.size() - 1] ^ 0x01);
    Bytes countTooLarge = good;
    countTooLarge[3] = 65;
    Bytes countZero = good;
    countZero[3] = 0;
    Bytes countSmaller = good;  // the rest of the frame follows the "CRC"
    // The loader takes bytes 20 and 21, both zero data, for the CRC, and 48 more bytes still
    // follow.
    countSmaller[3] = 16;
    return {
        {"a frame cut short", shortData},
        {"a wrong CRC", badCrc},
        {"a count over 64", countTooLarge},
        {"a count of 0", countZero},
        {"a count smaller than the data", countSmaller},
        {"a classic row frame", Bytes{0x44, 0x80, 0x00, 0x40} + Bytes(64, 0x00)},
        {"a byte that starts no frame", Bytes{0x13, 0x80, 0x00}},
    };
}

}  // namespace simtest
