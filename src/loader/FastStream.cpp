// The stream into the checked loader's fast download, and the way back to
// the monitor after it.
#include "loader/FastStream.h"

#include "loader/FastRates.h"
#include "session/Session.h"

#include <span>

namespace loader {

namespace {

// Ticks of 10 ms: the break comes right after the last byte.
constexpr int BreakTicks = 10;
constexpr int FillerTicks = 2;
// A fast download that takes a rate ends at the first byte past its stream
// that holds the line low for 800 cycles on end: $00 at the monitor's rate
// (at a fast rate no byte does). It waits on after any other, and hands
// back to the monitor after the byte's stop bit and three bit times more.
// Bytes it still misses go as $FF, whose start bit is its only low: one
// byte to it at any rate, never its last.
constexpr std::uint8_t LastByte = 0x00;
constexpr std::uint8_t Filler = 0xFF;
constexpr std::size_t FillerChunk = 64;

// Waits up to `ticks` for the monitor's break after the SWI, which a port
// reads as $00. Any other byte is a stray one before it: the line is then
// left to fall quiet, so that the break does not meet the next command.
bool breakCame(serial::ByteExchange& x, int ticks)
{
    const auto got = x.waitByte(ticks);
    if (got && *got != 0x00)
        x.waitForSilence(1);
    return got.has_value();
}

}  // namespace

bool sendStream(serial::ByteExchange& x, const std::vector<std::uint8_t>& bytes)
{
    const long portErrors = x.portErrors();
    auto portFailed = [&] { return x.portErrors() != portErrors; };
    // RUN's echo has just ended: the fast download waits for the first
    // start bit's edge.
    x.monitorGap();
    x.sendStreamed(bytes);
    if (portFailed())
        return false;
    if (breakCame(x, BreakTicks))
        return true;
    const std::uint8_t filler = 0x00;
    for (std::size_t i = 0; i < bytes.size() && !portFailed(); ++i) {
        x.sendStreamed(std::span(&filler, 1));
        if (x.waitByte(FillerTicks))
            return true;
    }
    return false;
}

RamImage countsFor(const StreamAt& at) { return {{BootFirstAt, at.rate.stream[0]}, {BootBitAt, at.rate.stream[1]}}; }

bool sendReleased(Session& s, const std::vector<std::uint8_t>& bytes, const StreamAt& at)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    auto portFailed = [&] { return x.portErrors() != portErrors; };
    const int monitor = s.monitorBaud();
    x.monitorGap();
    if (at.baud == monitor) {
        std::vector<std::uint8_t> all = bytes;
        all.push_back(LastByte);
        x.sendStreamed(all);
    } else {
        // A line echo that comes wrong at the fast rate is the sums' to judge.
        if (!setPortRate(s, at.baud))
            return false;
        x.sendStreamed(bytes);
        if (portFailed() || !setPortRate(s, monitor))
            return false;
        x.sendStreamed(std::span(&LastByte, 1));
    }
    if (portFailed())
        return false;
    if (breakCame(x, s.ticksAtBus(BreakTicks)))
        return true;
    std::vector<std::uint8_t> chunk(FillerChunk, Filler);
    chunk.push_back(LastByte);
    for (std::size_t sent = 0; sent <= bytes.size() && !portFailed();) {
        const std::size_t n = sent == 0 ? 1 : chunk.size();
        x.sendStreamed(std::span(chunk).last(n));
        sent += n;
        if (breakCame(x, s.ticksAtBus(FillerTicks)))
            return true;
    }
    return false;
}

std::vector<StreamAt> streamRates(Session& s, const std::vector<FastRate>& rates)
{
    std::vector<StreamAt> at;
    for (const FastRate& rate : rates) {
        const int baud = portBaud(s, rate);
        if (setPortRate(s, baud, serial::Msg::Detail))
            at.push_back({rate, baud});
    }
    if (!rates.empty())
        s.port().setBaudRate(s.monitorBaud());
    at.push_back({MonitorRate, s.monitorBaud()});
    return at;
}

}  // namespace loader
