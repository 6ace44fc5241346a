// The checked loader's fast download: its bytes streamed, not written one
// by one through the monitor (46 bit times a byte there, 10 here).
#include "loader/FastDownload.h"

#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <span>
#include <vector>

namespace loader {

namespace {

// The monitor's stack, never written; the flag the fast download leaves,
// 0 when the sum it took agreed with the one sent.
constexpr std::int32_t StackFrom = 0x00F0;
constexpr std::int32_t StackTo = 0x0100;
constexpr std::int32_t Flag = 0x0041;
constexpr int Attempts = 3;
// Ticks of 10 ms: the break comes right after the last byte.
constexpr int BreakTicks = 10;
constexpr int FillerTicks = 2;
// A program RUN has started listens some 30 bus cycles after RUN's echo;
// a byte the host sends before that is lost to it.
constexpr int StartTicks = 1;
constexpr int SettleTicks = 5;

// The loader's bytes from `from` up to `end` around the monitor's stack ($00
// where it has none), then their 16-bit sum, high byte first.
std::vector<std::uint8_t> streamOf(const RamImage& loader, std::int32_t from, std::int32_t end)
{
    std::vector<std::uint8_t> bytes;
    unsigned sum = 0;
    for (std::int32_t a = from; a < end; a = a + 1 == StackFrom ? StackTo : a + 1) {
        const auto it = loader.find(a);
        bytes.push_back(it == loader.end() ? 0x00 : it->second);
        sum += bytes.back();
    }
    bytes.push_back(std::uint8_t(sum >> 8 & 0xFF));
    bytes.push_back(std::uint8_t(sum & 0xFF));
    return bytes;
}

// The stream, then the monitor's break. A fast download that missed bytes
// still waits for them: $00 bytes one at a time until the break comes.
bool sendStream(serial::ByteExchange& x, const std::vector<std::uint8_t>& bytes)
{
    x.sendStreamed(bytes);
    if (x.waitByte(BreakTicks))
        return true;
    const std::uint8_t filler = 0x00;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        x.sendStreamed(std::span(&filler, 1));
        if (x.waitByte(FillerTicks))
            return true;
    }
    return false;
}

// One byte through the monitor: WRITE, or IWRITE going on from the byte
// before. Every byte of the command goes out even after an echo that came
// wrong or not at all, so that the monitor ends the command either way.
bool writeByte(serial::ByteExchange& x, std::int32_t address, std::uint8_t value, bool goesOn)
{
    const auto [high, low] = monitor::SplitAddress(address);
    const int write[] = {monitor::Cmd::WRITE, high, low, value};
    const int next[] = {monitor::Cmd::IWRITE, value};
    bool echoed = true;
    for (int b : goesOn ? std::span<const int>(next) : std::span<const int>(write))
        echoed = x.Sendit(b) && echoed;
    return echoed;
}

// After an echo that went wrong the byte may or may not be in RAM: once the
// line is silent it is written again on its own and read back (twice at
// most). A RAM byte does no harm written twice.
bool writeAgain(Session& s, std::int32_t address, std::uint8_t value)
{
    auto& x = s.exchange();
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (x.waitByte(SettleTicks)) { }
        const long failures = x.failures();
        if (writeByte(x, address, value, false) && monitor::ReadVal(x, address) == value && x.failures() == failures) {
            s.log().normal(QStringLiteral("RAM at ") + srec::hex(address) + QStringLiteral(" written again"));
            return true;
        }
    }
    return false;
}

}  // namespace

bool startsListening(serial::ByteExchange& x)
{
    // Nothing comes from a program that has just started: only the time passes.
    return !x.waitByte(StartTicks);
}

Outcome writeRam(Session& s, const RamImage& ram, long& done, long total)
{
    auto& x = s.exchange();
    std::int32_t next = -1;
    for (const auto& [address, value] : ram) {
        if (s.stopHere())
            return Outcome::Stopped;
        // WRITE starts a run of addresses, IWRITE goes on with it.
        if (!writeByte(x, address, value, address == next) && !writeAgain(s, address, value)) {
            s.log().normal(QStringLiteral("Algorithm download stopped, no answer from the target at ")
                           + srec::hex(address));
            return Outcome::NoAnswer;
        }
        next = address + 1;
        s.setProgress(session::percentHalfEven(++done, total));
    }
    return Outcome::Ok;
}

Outcome streamLoader(Session& s, const RamImage& boot, const RamImage& loader, std::int32_t end)
{
    auto& x = s.exchange();
    const std::int32_t above = boot.rbegin()->first + 1;
    RamImage below;
    for (const auto& [address, value] : loader)
        if (address < above)
            below[address] = value;
    const auto stream = streamOf(loader, above, end);
    const long total = long(boot.size() + below.size() + stream.size());
    long done = 0;
    s.setProgress(0);
    if (const Outcome written = writeRam(s, boot, done, total); written != Outcome::Ok)
        return written;
    for (int attempt = 1;; ++attempt) {
        if (s.stopHere())
            return Outcome::Stopped;
        if (monitor::runAt(s, std::uint16_t(boot.begin()->first)) != Outcome::Ok || !startsListening(x)
            || !sendStream(x, stream)) {
            s.log().normal(QStringLiteral("Algorithm download stopped, no answer from the target"));
            return Outcome::NoAnswer;
        }
        const int flag = monitor::ReadVal(x, Flag);
        if (x.TimeOutCount() == 0)
            return Outcome::NoAnswer;
        if (flag == 0)
            break;
        s.log().normal(QStringLiteral("The loader came in damaged, sent again"));
        if (attempt == Attempts)
            return Outcome::Mismatch;
    }
    done += long(stream.size());
    s.log().detail(QStringLiteral("Loader streamed: ") + QString::number(stream.size()) + QStringLiteral(" bytes"));
    return writeRam(s, below, done, total);
}

}  // namespace loader
