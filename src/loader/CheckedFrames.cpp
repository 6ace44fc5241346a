// The checked loader's frames and their answers, sent again while refused.
#include "loader/CheckedFrames.h"

#include "link/Crc16.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <optional>

namespace loader::checked {

namespace {

constexpr int Resends = 3;
constexpr int RefusalSize = 2;  // the bytes after a status other than $A5

// Ticks of 10 ms. The status of a row comes about 3.5 ms after the frame,
// of an erase about 5 ms; each byte after it within a CRC's time (about
// 1.7 ms for 64 bytes). A USB adapter may hold each for its latency timer
// (16 ms by default) on top.
constexpr int AnswerTicks = 10;
constexpr int ByteTicks = 5;

// The bytes of an answer after its status; nothing when one did not come.
std::optional<std::vector<std::uint8_t>> answerBytes(serial::ByteExchange& x, int count)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const auto b = x.waitByte(ByteTicks);
        if (!b)
            return std::nullopt;
        out.push_back(std::uint8_t(*b));
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> frame(std::uint8_t command, std::int32_t address, std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 6);
    for (std::uint8_t b :
         {command, std::uint8_t(address >> 8), std::uint8_t(address & 0xFF), std::uint8_t(bytes.size())})
        out.push_back(b);
    out.insert(out.end(), bytes.begin(), bytes.end());
    const std::uint16_t crc = serial::crc16(out);
    out.push_back(std::uint8_t(crc >> 8));
    out.push_back(std::uint8_t(crc & 0xFF));
    return out;
}

Outcome ask(Session& s, std::span<const std::uint8_t> frame, int more, const Subject& subject,
            std::vector<std::uint8_t>& answer, int& resent)
{
    auto& x = s.exchange();
    const QString again = subject.name + QStringLiteral(" damaged on the line, sent again");
    for (int attempt = 0; attempt <= Resends; ++attempt) {
        if (attempt > 0) {
            s.log().normal(again);
            ++resent;
        }
        if (!x.sendStreamed(frame)) {
            if (x.TimeOutCount() == 0 && !x.waitByte(ByteTicks))
                return Outcome::NoAnswer;  // the line is silent
            // A wrong echo, or the loader's refusal among the echoes: wait
            // for the line to fall silent and send the frame again.
            while (x.waitByte(ByteTicks)) { }
            continue;
        }
        const auto status = x.waitByte(AnswerTicks);
        const auto rest = status ? answerBytes(x, *status == Status::Done ? more : RefusalSize) : std::nullopt;
        if (!rest) {
            s.log().normal(QStringLiteral("No answer to ") + subject.object);
            return Outcome::NoAnswer;
        }
        if (*status == Status::Done || *status == Status::NotARow) {
            answer = {std::uint8_t(*status)};
            answer.insert(answer.end(), rest->begin(), rest->end());
            return Outcome::Ok;
        }
        if (*status != Status::Damaged)
            while (x.waitByte(ByteTicks)) { }  // no answer the loader gives: let it end
    }
    s.log().normal(subject.name + QStringLiteral(" refused ") + QString::number(Resends + 1)
                   + QStringLiteral(" times"));
    return Outcome::NoAnswer;
}

Outcome queryCrcs(Session& s, std::int32_t address, int blocks, int size, const Subject& subject,
                  std::vector<std::uint16_t>& crcs)
{
    // 256 blocks or bytes go as 0.
    const std::uint8_t query[] = {std::uint8_t(blocks), std::uint8_t(size)};
    std::vector<std::uint8_t> answer;
    int resent = 0;
    const Outcome asked = ask(s, frame(Command::CrcQuery, address, query), 2 * blocks, subject, answer, resent);
    if (asked != Outcome::Ok)
        return asked;
    if (answer[0] != Status::Done) {
        s.log().normal(QStringLiteral("No answer to ") + subject.object);
        return Outcome::NoAnswer;
    }
    crcs.clear();
    for (int b = 0; b < blocks; ++b)
        crcs.push_back(std::uint16_t(answer[std::size_t(1 + 2 * b)] << 8 | answer[std::size_t(2 + 2 * b)]));
    return Outcome::Ok;
}

Outcome readBytes(Session& s, std::int32_t address, int count, std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint16_t> crcs;
    const QString at = srec::hex(address);
    const Outcome read = queryCrcs(s, address, count / 2, 2,
                                   {QStringLiteral("Read at ") + at, QStringLiteral("the read at ") + at}, crcs);
    if (read != Outcome::Ok)
        return read;
    bytes.clear();
    for (std::uint16_t crc : crcs) {
        const std::uint16_t two = serial::crc16Message(crc);
        bytes.push_back(std::uint8_t(two >> 8));
        bytes.push_back(std::uint8_t(two & 0xFF));
    }
    return Outcome::Ok;
}

}  // namespace loader::checked
