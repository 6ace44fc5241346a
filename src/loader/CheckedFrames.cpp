// The checked loader's frames and their answers, and how the host finds out
// what happened to a frame whose answer it did not get whole.
#include "loader/CheckedFrames.h"

#include "link/Crc16.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <cmath>
#include <optional>

namespace loader::checked {

namespace {

constexpr int Tries = 4;        // a harmless frame: sent again three times at most
constexpr int RefusalSize = 2;  // the bytes after a status other than $A5
constexpr int RowSize = 64;

// Where the loader keeps the end of its last high voltage.
constexpr std::int32_t HighVoltageEndAt = 0x00F3;
// Where the block of the loader's start frame ends, and no other frame's.
constexpr std::int32_t StartFrameBlockEnd = 0x0084;

// Ticks of 10 ms. The status of a row comes about 3.5 ms after the frame,
// of an erase about 5 ms; each byte after it within a CRC's time (about
// 1.7 ms for 64 bytes). A USB adapter may hold each for its latency timer
// (16 ms by default) on top. At the standard bus: a slower one stretches
// them (Session::ticksAtBus).
constexpr int AnswerTicks = 10;
constexpr int ByteTicks = 5;

// The bytes of an answer after its status; nothing when one did not come.
std::optional<std::vector<std::uint8_t>> answerBytes(Session& s, int count)
{
    const std::vector<int> got = s.exchange().waitBytes(std::size_t(count), s.ticksAtBus(ByteTicks));
    if (got.size() != std::size_t(count))
        return std::nullopt;
    return std::vector<std::uint8_t>(got.begin(), got.end());
}

// The time the loader may take for `blocks` CRCs of `size` bytes, each sent
// at 9600: 26 us a byte, 2.1 ms for the two bytes of each, in ticks at the
// standard bus.
int crcAnswerTicks(int blocks, int size) { return 1 + blocks * (size * 26 + 2100) / 10000; }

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

int monitorBaud(const Session& s) { return s.monitorBaud(); }

void followLoaderTo(Session& s, int baud)
{
    if (auto error = s.port().setBaudRate(baud))
        s.log().normal(QStringLiteral("The port cannot run at %1 baud - ").arg(baud) + error->description);
    s.setLoaderBaud(baud);
}

void fallBackToMonitorRate(Session& s)
{
    const int monitor = monitorBaud(s);
    if (s.loaderBaud() == monitor)
        return;
    followLoaderTo(s, monitor);
    s.log().normal(QStringLiteral("Line back at %1 baud").arg(monitor));
}

// A loader at the monitor's rate takes a frame sent at four times that
// rate (64 cycles a bit) or at six (43) as bytes of its own, the first from
// the frame's first start bit on. Bit 3 of that first byte falls, within
// 5 % of either rate, into the top bits of the high address byte at four
// times and into those of the low one at six: with $FFF0 there it is 1,
// and every command the loader knows ($A1 $A2 $A4 $B0) has it clear. The
// loader drops what follows and refuses it.
void findLoaderRate(Session& s)
{
    if (s.loaderBaud() == monitorBaud(s))
        return;
    constexpr std::int32_t InTheVectors = 0xFFF0;  // flash: reading it does nothing
    constexpr std::uint8_t OneBlockOfTwo[] = {1, 2};
    const auto probe = frame(Command::CrcQuery, InTheVectors, OneBlockOfTwo);
    std::vector<std::uint8_t> answer;
    const Reply reply = exchange(s, probe, 2, answer, SettleTicks);
    if (reply == Reply::Answered && answer[0] == Status::Done) {
        s.log().detail(QStringLiteral("Line still at %1 baud").arg(s.loaderBaud()));
        return;
    }
    if (reply != Reply::PortFailed)
        fallBackToMonitorRate(s);
}

Reply exchange(Session& s, std::span<const std::uint8_t> frame, int more, std::vector<std::uint8_t>& answer,
               int settleTicks)
{
    regainRate(s);
    auto& x = s.exchange();
    answer.clear();
    while (s.port().hasByte())
        s.port().read();  // a stray byte left on the line would spoil the echoes
    // The port itself failing, as opposed to a byte that did not come or
    // came wrong, is counted by the exchange.
    const long portErrors = x.portErrors();
    if (!x.sendStreamed(frame)) {
        if (x.portErrors() != portErrors)
            return Reply::PortFailed;
        x.waitForSilence(s.ticksAtBus(std::max(settleTicks, ByteTicks)));
        return Reply::Unclear;
    }
    const auto status = x.waitByte(s.ticksAtBus(AnswerTicks));
    const auto rest = status ? answerBytes(s, *status == Status::Done ? more : RefusalSize) : std::nullopt;
    if (rest) {
        answer = {std::uint8_t(*status)};
        answer.insert(answer.end(), rest->begin(), rest->end());
        if (*status == Status::Done || *status == Status::NotARow) {
            if (s.loaderBaud() != monitorBaud(s))
                s.setLoaderRateUnproven(false);
            return Reply::Answered;
        }
        if (answer == std::vector<std::uint8_t>(3, Status::Damaged)) {
            followLoaderTo(s, monitorBaud(s));
            x.monitorGap();  // the loader is back in its receive loop within a bit of the monitor's rate
            return Reply::Refused;
        }
    }
    if (x.portErrors() != portErrors)
        return Reply::PortFailed;
    x.waitForSilence(s.ticksAtBus(std::max(settleTicks, ByteTicks)));
    return Reply::Unclear;
}

Outcome ask(Session& s, std::span<const std::uint8_t> frame, int more, const Subject& subject,
            std::vector<std::uint8_t>& answer, int settleTicks)
{
    int refusals = 0;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (s.stopHere())
            return Outcome::Stopped;  // between two frames: the loader stays in step
        if (attempt > 0)
            s.log().normal(subject.name + QStringLiteral(" damaged on the line, sent again"));
        const Reply r = exchange(s, frame, more, answer, settleTicks);
        if (r == Reply::PortFailed)
            return Outcome::NoAnswer;
        if (r == Reply::Answered && answer[0] == Status::Done)
            return Outcome::Ok;
        if (r == Reply::Refused)
            ++refusals;
        else
            findLoaderRate(s);
    }
    if (refusals == Tries)
        s.log().normal(subject.name + QStringLiteral(" refused %1 times").arg(Tries));
    else
        s.log().normal(QStringLiteral("No answer to ") + subject.object);
    return Outcome::NoAnswer;
}

Outcome queryCrcs(Session& s, std::int32_t address, int blocks, int size, const Subject& subject,
                  std::vector<std::uint16_t>& crcs)
{
    // 256 blocks or bytes go as 0.
    const std::uint8_t query[] = {std::uint8_t(blocks), std::uint8_t(size)};
    std::vector<std::uint8_t> answer;
    const Outcome asked
        = ask(s, frame(Command::CrcQuery, address, query), 2 * blocks, subject, answer, crcAnswerTicks(blocks, size));
    if (asked != Outcome::Ok)
        return asked;
    crcs.clear();
    for (int b = 0; b < blocks; ++b)
        crcs.push_back(std::uint16_t(answer[std::size_t(1 + 2 * b)] << 8 | answer[std::size_t(2 + 2 * b)]));
    return Outcome::Ok;
}

Outcome readBytes(Session& s, std::int32_t address, int count, std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint16_t> crcs;
    const QString at = srec::hex(address);
    // The loader's hook takes a query whose blocks end where its start
    // frame's do for that frame, and goes into its start-up: such a read
    // asks for one block more.
    const int more = address + count == StartFrameBlockEnd ? 1 : 0;
    const Outcome read = queryCrcs(s, address, count / 2 + more, 2,
                                   {QStringLiteral("Read at ") + at, QStringLiteral("the read at ") + at}, crcs);
    if (read != Outcome::Ok)
        return read;
    crcs.resize(crcs.size() - std::size_t(more));
    bytes.clear();
    for (std::uint16_t crc : crcs) {
        const std::uint16_t two = serial::crc16Message(crc);
        bytes.push_back(std::uint8_t(two >> 8));
        bytes.push_back(std::uint8_t(two & 0xFF));
    }
    return Outcome::Ok;
}

Outcome readRows(Session& s, std::int32_t address, int count, std::vector<std::uint8_t>& bytes)
{
    const int rows = count / RowSize;
    const QString at = srec::hex(address);
    for (int attempt = 0; attempt < Tries - 1; ++attempt) {
        if (attempt > 0)
            s.log().normal(QStringLiteral("Read at ") + at + QStringLiteral(" damaged on the line, read again"));
        std::vector<std::uint16_t> crcs;
        if (const Outcome read = readBytes(s, address, count, bytes); read != Outcome::Ok)
            return read;
        if (const Outcome asked = queryCrcs(
                s, address, rows, RowSize,
                {QStringLiteral("Check of the read at ") + at, QStringLiteral("the check of the read at ") + at}, crcs);
            asked != Outcome::Ok)
            return asked;
        bool agree = true;
        for (int r = 0; r < rows; ++r)
            agree
                = agree
                  && crcs[std::size_t(r)] == serial::crc16(std::span(bytes).subspan(std::size_t(r * RowSize), RowSize));
        if (agree)
            return Outcome::Ok;
    }
    s.log().normal(QStringLiteral("The read at ") + at + QStringLiteral(" never agreed with its CRC"));
    return Outcome::NoAnswer;
}

std::optional<std::uint16_t> highVoltageEnd(Session& s)
{
    // Two queries that put the same two bytes on the wire differently: as
    // one block of two, and as two blocks of one. An answer damaged on its
    // way, even the same way each time, makes them disagree.
    const Subject subject{QStringLiteral("The loader's state query"), QStringLiteral("the loader's state query")};
    for (int attempt = 0; attempt < Tries - 2; ++attempt) {
        std::vector<std::uint16_t> pair;
        std::vector<std::uint16_t> singles;
        if (queryCrcs(s, HighVoltageEndAt, 1, 2, subject, pair) != Outcome::Ok
            || queryCrcs(s, HighVoltageEndAt, 2, 1, subject, singles) != Outcome::Ok)
            return std::nullopt;
        const auto high = serial::crc16Byte(singles[0]);
        const auto low = serial::crc16Byte(singles[1]);
        const std::uint16_t end = serial::crc16Message(pair[0]);
        if (high && low && end == std::uint16_t(*high << 8 | *low))
            return end;
        s.log().normal(QStringLiteral("The loader's state came back damaged, asked again"));
    }
    return std::nullopt;
}

}  // namespace loader::checked
