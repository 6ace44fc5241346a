#include "CheckedClient.h"

#include "link/Crc16.h"

namespace simtest {

namespace {

constexpr std::uint8_t Done = 0xA5;
constexpr std::uint8_t Damaged = 0x5A;

Bytes withCrc(Bytes frame)
{
    const std::uint16_t c = serial::crc16(frame);
    frame.push_back(std::uint8_t(c >> 8));
    frame.push_back(std::uint8_t(c));
    return frame;
}

}  // namespace

Bytes CheckedClient::rowFrame(std::uint16_t address, const Bytes& data)
{
    return withCrc(Bytes{0xA1, std::uint8_t(address >> 8), std::uint8_t(address), std::uint8_t(data.size())} + data);
}

Bytes CheckedClient::verifyFrame(std::uint16_t address, std::uint8_t rows)
{
    return withCrc({0xA4, std::uint8_t(address >> 8), std::uint8_t(address), rows});
}

Bytes CheckedClient::speedFrame(std::uint8_t rate) { return withCrc({0xB0, 0x00, 0x00, rate}); }

Bytes CheckedClient::exchange(const Bytes& frame)
{
    for (std::uint8_t b : frame)
        t_.port().write(b);
    const sim::Cycles lastEnd = t_.wire().hostFreeAt();
    const auto got = host_.listen(10 * Ms);
    Bytes answer;
    answerDelay_ = 0;
    for (std::size_t i = frame.size(); i < got.size(); ++i) {
        if (answer.empty())
            answerDelay_ = got[i].at - lastEnd;
        answer.push_back(got[i].byte);
    }
    return answer;
}

std::uint8_t CheckedClient::program(std::uint16_t address, const Bytes& data)
{
    const Bytes frame = rowFrame(address, data);
    std::uint8_t status = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const Bytes answer = exchange(frame);
        status = answer.empty() ? 0 : answer[0];
        if (status != Damaged)
            return status;
        ++refusals_;
    }
    return status;
}

std::optional<std::vector<std::uint16_t>> CheckedClient::verify(std::uint16_t address, int rows)
{
    const Bytes answer = exchange(verifyFrame(address, std::uint8_t(rows)));
    if (answer.size() != std::size_t(1 + 2 * rows) || answer[0] != Done)
        return std::nullopt;
    std::vector<std::uint16_t> crcs;
    for (int r = 0; r < rows; ++r)
        crcs.push_back(std::uint16_t(answer[std::size_t(1 + 2 * r)] << 8 | answer[std::size_t(2 + 2 * r)]));
    return crcs;
}

bool CheckedClient::speedUp()
{
    if (exchange(speedFrame()) != Bytes{Done, Done, Done})
        return false;
    t_.port().setBaudRate(38400);
    t_.port().write(0x55);
    // By the end of this the loader, had it missed the sync, is back at 9600.
    const auto got = host_.listenFor(100 * Ms);
    // The line echo of the sync byte, then the loader's answer.
    if (bytesOf(got) == Bytes{0x55, Done})
        return true;
    t_.port().setBaudRate(9600);
    return false;
}

std::vector<DamagedFrame> damagedRowFrames()
{
    const Bytes good = CheckedClient::rowFrame(0x8000, Bytes(64, 0x00));
    Bytes shortData = good;
    shortData.resize(20);  // the count promises 64 bytes
    Bytes badCrc = good;
    badCrc[good.size() - 1] = std::uint8_t(good[good.size() - 1] ^ 0x01);
    Bytes countTooLarge = good;
    countTooLarge[3] = 65;
    Bytes countZero = good;
    countZero[3] = 0;
    Bytes countSmaller = good;  // the rest of the frame follows the "CRC"
    countSmaller[3] = 16;
    return {
        {"a frame cut short", shortData},
        {"a wrong CRC", badCrc},
        {"a count over 64", countTooLarge},
        {"a count of 0", countZero},
        {"a count smaller than the data", countSmaller},
        {"a classic row frame in checked mode", Bytes{0x44, 0x80, 0x00, 0x40} + Bytes(64, 0x00)},
        {"a byte that starts no frame", Bytes{0x13, 0x80, 0x00}},
    };
}

}  // namespace simtest
