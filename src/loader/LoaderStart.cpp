// The streamed loader's start: RUN at its main loop, then its start frame;
// and the monitor steps on the way, taken again after an echo that went
// wrong.
#include "loader/LoaderStart.h"

#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <span>

namespace loader {

namespace {

// Where RUN starts the streamed loader: its main loop, which takes the
// start frame.
constexpr std::uint16_t LoaderMain = 0x0100;
// The stacked PC's place in the register frame: H, CCR, A, X, PCH, PCL.
constexpr std::int32_t FramePc = 4;
// The start frame's answer after its status: one CRC.
constexpr int AnswerCrc = 2;

// The frame step (unless the stacked PC leads there already) and RUN for
// the streamed loader's main loop. After RUN's echo went wrong the loader
// may run all the same: READSP finds out who listens (the loader refuses
// it and stays in main), and the monitor that still does gets RUN once
// more.
Outcome runMain(Session& s, bool branches)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    if (!branches && frameStep(s, LoaderMain) != Outcome::Ok)
        return Outcome::NoAnswer;
    if (x.sendToMonitor(monitor::Cmd::RUN))
        return Outcome::Ok;
    if (x.portErrors() != portErrors)
        return Outcome::NoAnswer;
    switch (whoListens(s)) {
    case Listener::Loader:
        return Outcome::Ok;
    case Listener::Monitor:
        return x.sendToMonitor(monitor::Cmd::RUN) ? Outcome::Ok : Outcome::NoAnswer;
    case Listener::Silent:
    case Listener::Unknown:
        break;
    }
    return Outcome::NoAnswer;
}

}  // namespace

QString portFailedLine()
{
    return QStringLiteral(
        "Algorithm download stopped, the port failed: check the cable and the adapter, then open the port again");
}

Outcome frameStep(Session& s, std::uint16_t pc)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    for (int attempt = 0; attempt < 2 && x.portErrors() == portErrors; ++attempt) {
        const long failures = x.failures();
        std::int32_t frame = 0;
        if (monitor::readFrameAddress(s, frame) == Outcome::Ok) {
            monitor::WriteVal(x, frame + FramePc, std::int16_t(pc >> 8));
            if (x.failures() == failures)
                monitor::WriteNext(x, std::int16_t(pc & 0xFF));  // IWRITE: PCL follows PCH
            if (x.failures() == failures)
                return Outcome::Ok;
        }
        if (x.portErrors() != portErrors)
            break;
        monitor::resync(s);
    }
    return Outcome::NoAnswer;
}

Listener whoListens(Session& s)
{
    auto& x = s.exchange();
    x.waitForSilence(5);
    const std::uint8_t readSp = monitor::Cmd::READSP;
    x.monitorGap();
    if (!x.sendStreamed(std::span(&readSp, 1)))
        return Listener::Unknown;
    const std::vector<int> got = x.waitBytes(3, 5);
    if (got == std::vector<int>(3, checked::Status::Damaged))
        return Listener::Loader;
    if (got.empty())
        return Listener::Silent;
    return got.size() == 3 && got[0] == readSp ? Listener::Monitor : Listener::Unknown;
}

std::vector<std::uint8_t> startBytes(const RamImage& ram)
{
    std::vector<std::uint8_t> bytes;
    for (std::int32_t a = StartFrameAt; a < StartFrameEnd; ++a)
        bytes.push_back(ram.contains(a) ? ram.at(a) : 0);
    return bytes;
}

std::optional<StartFrame> startFrameOf(const RamImage& loader, std::int32_t from, std::int32_t to)
{
    std::vector<std::uint8_t> head;
    for (std::int32_t a = from; a < to; ++a) {
        const auto it = loader.find(a);
        if (it == loader.end())
            return std::nullopt;
        head.push_back(it->second);
    }
    const std::int32_t address = head[1] << 8 | head[2];
    const int count = head[3];
    const int size = head[5];
    if (head[0] != checked::Command::CrcQuery || count < 2 || 4 + count > int(head.size()) || head[4] != 1 || size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> asked;
    for (std::int32_t a = address; a < address + size; ++a) {
        const auto it = loader.find(a);
        if (it == loader.end())
            return std::nullopt;
        asked.push_back(it->second);
    }
    return StartFrame{checked::frame(head[0], address, std::span(head).subspan(4, std::size_t(count))),
                      serial::crc16(asked)};
}

// RUNs the streamed loader at its main loop and sends it the start frame:
// its bytes below the stream, a CRC query of the start-up code it carries,
// answered with that code's CRC. A frame that went wrong is sent again (a
// loader that took it went into its start-up, which takes the repeat as a
// first frame); the loader then listens for its first byte.
Outcome startStreamed(Session& s, const StartFrame& start, bool branches)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    if (runMain(s, branches) != Outcome::Ok) {
        s.log().normal(x.portErrors() != portErrors ? portFailedLine()
                                                    : QStringLiteral("Algorithm download stopped, no answer from "
                                                                     "the target"));
        return Outcome::NoAnswer;
    }
    x.monitorGap();  // the loader listens some 30 bus cycles after RUN's echo
    return sendStart(s, start);
}

Outcome sendStart(Session& s, const StartFrame& start)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    std::vector<std::uint8_t> answer;
    const checked::Subject subject{QStringLiteral("Loader start"), QStringLiteral("the loader's start")};
    if (checked::ask(s, start.bytes, AnswerCrc, subject, answer) != Outcome::Ok) {
        if (x.portErrors() != portErrors)
            s.log().normal(portFailedLine());
        return Outcome::NoAnswer;
    }
    if ((answer[1] << 8 | answer[2]) != start.crc) {
        s.log().normal(QStringLiteral("The loader's start came back wrong: CRC ")
                       + srec::hex(answer[1] << 8 | answer[2]) + QStringLiteral(", not ") + srec::hex(start.crc));
        return Outcome::NoAnswer;
    }
    return Outcome::Ok;
}

std::optional<StartFrame> sessionStartFrame(Session& s, const FastRate& rate)
{
    RamImage start;
    for (std::size_t i = 0; i < s.checkedStart().size(); ++i)
        start[StartFrameAt + std::int32_t(i)] = s.checkedStart()[i];
    start = withRate(std::move(start), rate);
    s.setCheckedStart(startBytes(start));
    return startFrameOf(start, StartFrameAt, StartFrameEnd);
}

}  // namespace loader
