// The checked loader's fast download: its bytes streamed, not written one
// by one through the monitor (46 bit times a byte there, 10 here).
#include "loader/FastDownload.h"

#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <span>
#include <vector>

namespace loader {

namespace {

// The monitor's stack, never written; the flag the fast download leaves,
// 0 when the sum it took agreed with the one sent.
constexpr std::int32_t StackFrom = part::Gp32.monitorStack.first;
constexpr std::int32_t StackTo = part::Gp32.monitorStack.last + 1;
constexpr std::int32_t Flag = 0x0041;
// Where READSP finds the register frame after a reset, at the top of the
// monitor's stack, and where the fast download's SWI leaves it again; the
// stream goes around $00F0-$00FF on that understanding.
constexpr std::int32_t ExpectedFrame = part::Gp32.resetStackPointer + 1;
constexpr int Attempts = 3;
// Ticks of 10 ms: the break comes right after the last byte.
constexpr int BreakTicks = 10;
constexpr int FillerTicks = 2;
constexpr int SettleTicks = 5;

const QString PortFailed = QStringLiteral(
    "Algorithm download stopped, the port failed: check the cable and the adapter, then open the port again");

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
// still waits for them: $00 bytes one at a time until the break comes. A
// failed port ends it at once: it does not come back by trying again.
bool sendStream(serial::ByteExchange& x, const std::vector<std::uint8_t>& bytes)
{
    const long portErrors = x.portErrors();
    auto portFailed = [&] { return x.portErrors() != portErrors; };
    // RUN's echo has just ended: the fast download first waits for a stop
    // bit, then for the first start bit's edge.
    x.monitorGap();
    x.sendStreamed(bytes);
    if (portFailed())
        return false;
    if (x.waitByte(BreakTicks)) {
        // A stray byte may come before the break: the monitor takes
        // commands once the line has been quiet for a tick.
        x.waitForSilence(1);
        return true;
    }
    const std::uint8_t filler = 0x00;
    for (std::size_t i = 0; i < bytes.size() && !portFailed(); ++i) {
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
    const long portErrors = x.portErrors();
    bool echoed = true;
    for (int b : goesOn ? std::span<const int>(next) : std::span<const int>(write)) {
        echoed = x.sendToMonitor(b) && echoed;
        if (x.portErrors() != portErrors)
            return false;  // a failed port does not come back by trying
    }
    return echoed;
}

// After an echo that went wrong the byte may or may not be in RAM: once the
// line is silent it is written again on its own and read back (twice at
// most). A RAM byte does no harm written twice.
bool writeAgain(Session& s, std::int32_t address, std::uint8_t value)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    for (int attempt = 0; attempt < 2 && x.portErrors() == portErrors; ++attempt) {
        x.waitForSilence(SettleTicks);
        const long failures = x.failures();
        if (writeByte(x, address, value, false) && monitor::ReadVal(x, address) == value && x.failures() == failures) {
            s.log().normal(QStringLiteral("RAM at ") + srec::hex(address) + QStringLiteral(" written again"));
            return true;
        }
    }
    return false;
}

// Whether the monitor's stack is where the stream leaves room for it.
Outcome stackWhereExpected(Session& s)
{
    std::int32_t frame = 0;
    const long portErrors = s.exchange().portErrors();
    if (monitor::readFrameAddress(s, frame) != Outcome::Ok) {
        if (s.exchange().portErrors() != portErrors)
            s.log().normal(PortFailed);
        return Outcome::NoAnswer;
    }
    if (frame == ExpectedFrame)
        return Outcome::Ok;
    s.log().normal(QStringLiteral("The monitor's frame is at ") + srec::hex(frame) + QStringLiteral(", not at ")
                   + srec::hex(ExpectedFrame) + QStringLiteral(": the loader is written without its fast download"));
    return Outcome::Mismatch;
}

}  // namespace

Outcome writeRam(Session& s, const RamImage& ram, long& done, long total)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    std::int32_t next = -1;
    for (const auto& [address, value] : ram) {
        if (s.stopHere())
            return Outcome::Stopped;
        // WRITE starts a run of addresses, IWRITE goes on with it.
        const bool written = writeByte(x, address, value, address == next);
        // The port's failure ends the run at once, with its own line.
        if (x.portErrors() != portErrors) {
            s.log().normal(PortFailed);
            return Outcome::NoAnswer;
        }
        if (!written && !writeAgain(s, address, value)) {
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
    if (const Outcome stack = stackWhereExpected(s); stack != Outcome::Ok)
        return stack;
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
        const long portErrors = x.portErrors();
        if (monitor::runAt(s, std::uint16_t(boot.begin()->first)) != Outcome::Ok || !sendStream(x, stream)) {
            s.log().normal(x.portErrors() != portErrors ? PortFailed
                                                        : QStringLiteral("Algorithm download stopped, no answer from "
                                                                         "the target"));
            return Outcome::NoAnswer;
        }
        const int flag = monitor::ReadVal(x, Flag);
        if (x.portErrors() != portErrors) {
            s.log().normal(PortFailed);
            return Outcome::NoAnswer;
        }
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
