// The checked loader's fast download: its bytes streamed, not written one
// by one through the monitor (46 bit times a byte there, 10 here).
#include "loader/FastDownload.h"

#include "loader/FastRates.h"
#include "loader/FastStream.h"
#include "loader/LoaderStart.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <optional>
#include <span>
#include <vector>

namespace loader {

namespace {

// The fast download's first bytes are its two sums, written 0 with it,
// left 0 by it when the stream came in whole; its code follows them. A
// retry starts past its first instruction, the CONFIG1 write, which takes
// once after reset.
constexpr std::int32_t SumCount = 2;
constexpr std::int32_t ConfigWrite = 3;
// The stream's first bytes, its check bytes, land in the start frame's CRC
// slot; the loader's bytes below them, from the frame buffer on, are the
// start frame's.
constexpr std::int32_t StreamFrom = StartFrameEnd;  // the check bytes go into the start frame's CRC slot
constexpr std::int32_t CheckBytes = 2;
constexpr int Attempts = 3;
constexpr int SettleTicks = 5;
const QString PortFailed = portFailedLine();
const QString NoAnswer = QStringLiteral("Algorithm download stopped, no answer from the target");

// The stream's way into the loader: BRA (from the stream's first byte) to
// its main loop. The check bytes then stay clear of the monitor's stack.
constexpr std::uint8_t Bra = 0x20;
constexpr std::int32_t LoaderMain = 0x0100;
constexpr std::int32_t MonitorStack = 0x00F0;
constexpr std::int32_t MonitorStackTop = 0x00FF;

// The fast download's two sums: the plain sum of the bytes (modulo 256 or
// 255), then the sum of it after each byte (modulo 255: ADD, then ADC #0).
struct Sums {
    int low = 0;
    int high = 0;
    bool operator==(const Sums&) const = default;
};

std::uint8_t addModulo255(unsigned a, unsigned b)
{
    const unsigned sum = a + b;
    return std::uint8_t((sum & 0xFF) + (sum >> 8));
}

// The sums as the program keeps them of `bytes`, from 0.
Sums sumsOf(const std::vector<std::uint8_t>& bytes, bool plainSum)
{
    Sums sums;
    for (std::uint8_t b : bytes) {
        sums.low = plainSum ? (sums.low + b) & 0xFF : addModulo255(unsigned(sums.low), b);
        sums.high = addModulo255(unsigned(sums.high), unsigned(sums.low));
    }
    return sums;
}

// Two check bytes at `check` that bring both sums to 0 modulo 255, which
// the program holds as $FF once anything was added. With S and W the plain
// and weighted sums (the last byte weighing 1) of the other bytes, and w
// the weight of the first check byte: y = W - w S and x = -S - y.
void checkModulo255(std::vector<std::uint8_t>& bytes, std::size_t check)
{
    constexpr unsigned M = 255;
    const unsigned n = unsigned(bytes.size());
    unsigned plain = 0;
    unsigned weighted = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (i == check || i == check + 1)
            continue;
        plain += bytes[i];
        weighted += (n - i) * bytes[i];
    }
    const unsigned w = (n - unsigned(check)) % M;
    const unsigned y = (weighted % M + M * M - w * (plain % M)) % M;
    bytes[check] = std::uint8_t((2 * M - plain % M - y) % M);
    bytes[check + 1] = std::uint8_t(y);
}

// The same for a first sum modulo 256, which then ends at 0: the second
// check byte makes it so whatever the first is, and only the first sum
// after the first check byte depends on that byte, so one of its 256
// values brings the second sum to 0 modulo 255.
void checkModulo256(std::vector<std::uint8_t>& bytes, std::size_t check)
{
    unsigned others = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (i != check && i != check + 1)
            others += bytes[i];
    for (unsigned x = 0; x < 256; ++x) {
        bytes[check] = std::uint8_t(x);
        bytes[check + 1] = std::uint8_t(0x100 - (others + x) % 0x100);
        if (sumsOf(bytes, true) == Sums{0x00, 0xFF})
            return;
    }
}

// The stream: the loader's bytes from `from` + 2 up to `end` ($00 where it
// has none) and two check bytes. They go into its first two bytes; for a
// fast download that takes a rate, where the image leaves two bytes free
// at its top (outside the monitor's stack, which the SWI writes), and the
// first two are a BRA to the loader's main loop, where RUN goes on after
// its SWI (`branches` then says so). `whole`: the sums after the stream
// came in whole.
struct Stream {
    std::vector<std::uint8_t> bytes;
    bool branches = false;
    Sums whole;
};

Stream streamOf(const RamImage& loader, std::int32_t from, std::int32_t end, BootStyle style)
{
    Stream stream;
    auto& bytes = stream.bytes;
    for (std::int32_t a = from; a < end; ++a) {
        const auto it = loader.find(a);
        bytes.push_back(it == loader.end() || a < from + CheckBytes ? 0x00 : it->second);
    }
    std::size_t check = 0;
    for (std::int32_t a = end - CheckBytes; style.takesRate && a >= from + CheckBytes && check == 0; --a)
        if (!loader.contains(a) && !loader.contains(a + 1) && (a + 1 < MonitorStack || a > MonitorStackTop))
            check = std::size_t(a - from);
    if (check != 0) {
        stream.branches = true;
        bytes[0] = Bra;
        bytes[1] = std::uint8_t(LoaderMain - (from + CheckBytes));
    }
    if (style.plainSum)
        checkModulo256(bytes, check);
    else
        checkModulo255(bytes, check);
    stream.whole = sumsOf(bytes, style.plainSum);
    return stream;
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

// Whether the monitor's stack is where the stream leaves room for it: the
// register frame where READSP finds it after a reset, at the top of the
// monitor's stack, is where the fast download's SWI leaves it again (the
// SWI pushes its frame where RUN left the stack, inside the stack's
// $00F0-$00FF, which the loader's image leaves free, only when it is
// there). READSP changes nothing: after one whose echo or answer went
// wrong, it is sent once more when the line is silent (the monitor is back
// at its commands once it has sent the two bytes).
Outcome stackWhereExpected(Session& s)
{
    std::int32_t frame = 0;
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    bool read = monitor::readFrameAddress(s, frame) == Outcome::Ok;
    if (!read && x.portErrors() == portErrors && !s.stopRequested() && !x.givenUp()) {
        x.waitForSilence(s.ticksAtBus(SettleTicks));
        read = monitor::readFrameAddress(s, frame) == Outcome::Ok;
    }
    if (!read) {
        if (s.exchange().portErrors() != portErrors)
            s.log().normal(PortFailed);
        else if (s.stopRequested())
            return Outcome::Stopped;
        else
            s.log().normal(NoAnswer);
        return Outcome::NoAnswer;
    }
    const std::int32_t expected = s.part().resetStackPointer + 1;
    if (frame == expected)
        return Outcome::Ok;
    s.log().normal(QStringLiteral("The monitor's frame is at ") + srec::hex(frame) + QStringLiteral(", not at ")
                   + srec::hex(expected) + QStringLiteral(": the loader is written without its fast download"));
    return Outcome::Mismatch;
}

// READ of one byte; after an echo that went wrong, once more when the
// monitor is back at its commands. Nothing when neither came whole, or the
// port failed.
std::optional<int> readAgainOnce(Session& s, std::int32_t address)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    for (int attempt = 0; attempt < 2 && x.portErrors() == portErrors; ++attempt) {
        const long failures = x.failures();
        const int value = monitor::ReadVal(x, address);
        if (x.failures() == failures)
            return value;
        if (x.portErrors() != portErrors)
            break;
        monitor::resync(s);
    }
    return std::nullopt;
}

// RUN of the fast download. After RUN's echo went wrong the program may
// run all the same: READSP finds out. The monitor that answers it gets RUN
// once more. Silence means that the program runs and took READSP for some
// of the stream, which then comes in shifted: `spoilt` says so, and the
// stream goes all the same (the program hands back only after it) to be
// sent again.
bool runBoot(Session& s, bool& spoilt)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    spoilt = false;
    if (x.sendToMonitor(monitor::Cmd::RUN))
        return true;
    if (x.portErrors() != portErrors || s.stopRequested() || x.givenUp())
        return false;
    switch (whoListens(s)) {
    case Listener::Monitor:
        return x.sendToMonitor(monitor::Cmd::RUN);
    case Listener::Silent:
        spoilt = true;
        return true;
    case Listener::Loader:
    case Listener::Unknown:
        break;
    }
    return false;
}

// The rate of the stream's `attempt` (from 1): the next of `rates` each
// time, the last one again once they are used up; none without rates.
const StreamAt* rateFor(const std::vector<StreamAt>& rates, int attempt)
{
    if (rates.empty())
        return nullptr;
    return &rates[std::min(std::size_t(attempt - 1), rates.size() - 1)];
}

// Points the stacked PC at `entry`, RUNs the fast download (`spoilt` as
// runBoot says) and streams `bytes` into it at `at` (the monitor's rate
// without). `portErrors` is the port's count before the attempt.
Outcome runAndStream(Session& s, std::int32_t entry, const std::vector<std::uint8_t>& bytes, const StreamAt* at,
                     long portErrors, bool& spoilt)
{
    auto& x = s.exchange();
    if (frameStep(s, std::uint16_t(entry)) == Outcome::Ok && runBoot(s, spoilt)
        && (at ? sendReleased(s, bytes, *at) : sendStream(x, bytes)))
        return Outcome::Ok;
    if (x.portErrors() == portErrors && s.stopRequested())
        return Outcome::Stopped;
    s.log().normal(x.portErrors() != portErrors ? PortFailed : NoAnswer);
    return Outcome::NoAnswer;
}

// Reads the fast download's two sums back after a stream into `got`.
Outcome readSums(Session& s, std::int32_t sums, long portErrors, Sums& got)
{
    const auto low = readAgainOnce(s, sums);
    const auto high = low ? readAgainOnce(s, sums + 1) : std::nullopt;
    if (s.exchange().portErrors() != portErrors) {
        s.log().normal(PortFailed);
        return Outcome::NoAnswer;
    }
    if (!high && s.stopRequested())
        return Outcome::Stopped;
    if (!high) {
        s.log().normal(NoAnswer);
        return Outcome::NoAnswer;
    }
    got = Sums{*low, *high};
    return Outcome::Ok;
}

// Before a stream is sent again: its sums written 0, and the counts of
// `next` when the rate changes. The progress stays at `done`.
Outcome rearm(Session& s, std::int32_t sums, const StreamAt* at, const StreamAt* next, long done, long total)
{
    RamImage again = {{sums, 0x00}, {sums + 1, 0x00}};
    if (at && next != at)
        again.merge(countsFor(*next));
    long written = done - long(again.size());
    return writeRam(s, again, written, total);
}

// Runs the fast download (written already, its sums 0, with the counts of
// the first of `rates`; none for one that does not take a rate) and
// streams the loader into it until both sums come back $FF (0 modulo 255
// once anything was added), three times at most, each time at the next of
// `rates` while there is one: then Mismatch. A retry writes the sums 0
// again (and the next rate's counts) and starts past the CONFIG1 write.
// `baud` tells the rate of the stream that came in whole.
Outcome streamInto(Session& s, const RamImage& boot, const Stream& stream, long done, long total,
                   const std::vector<StreamAt>& rates, int& baud)
{
    const std::int32_t sums = boot.begin()->first;
    for (int attempt = 1;; ++attempt) {
        if (s.stopHere())
            return Outcome::Stopped;
        const long portErrors = s.exchange().portErrors();
        const StreamAt* at = rateFor(rates, attempt);
        const std::int32_t entry = sums + SumCount + (attempt == 1 ? 0 : ConfigWrite);
        bool spoilt = false;
        if (const Outcome sent = runAndStream(s, entry, stream.bytes, at, portErrors, spoilt); sent != Outcome::Ok)
            return sent;
        Sums got;
        if (const Outcome read = readSums(s, sums, portErrors, got); read != Outcome::Ok)
            return read;
        if (!spoilt && got == stream.whole) {
            baud = at ? at->baud : s.monitorBaud();
            return Outcome::Ok;
        }
        s.log().normal(QStringLiteral("The loader came in damaged, sent again"));
        if (attempt == Attempts)
            return Outcome::Mismatch;
        if (const Outcome rewritten = rearm(s, sums, at, rateFor(rates, attempt + 1), done, total);
            rewritten != Outcome::Ok)
            return rewritten;
    }
}

}  // namespace

Outcome writeRam(Session& s, const RamImage& ram, long& done, long total)
{
    auto& x = s.exchange();
    const serial::SilenceWatch watch(x, s.ticksAtBus(monitor::ProbeTicks));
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
            if (s.stopRequested())
                return Outcome::Stopped;
            s.log().normal(NoAnswer + QStringLiteral(" at ") + srec::hex(address));
            return Outcome::NoAnswer;
        }
        next = address + 1;
        s.setProgress(session::percentHalfEven(++done, total));
    }
    return Outcome::Ok;
}

Outcome streamLoader(Session& s, const RamImage& boot, const RamImage& loader, std::int32_t end, bool start,
                     BootStyle style, const std::vector<FastRate>& rates)
{
    const auto startFrame = startFrameOf(loader, StartFrameAt, StartFrameEnd);
    if (!startFrame)
        return Outcome::Mismatch;
    const serial::SilenceWatch watch(s.exchange(), s.ticksAtBus(monitor::ProbeTicks));
    if (const Outcome stack = stackWhereExpected(s); stack != Outcome::Ok)
        return stack;
    RamImage below;
    for (const auto& [address, value] : loader)
        if (address < StreamFrom)
            below[address] = value;
    const Stream streamed = streamOf(loader, StreamFrom, end, style);
    const auto& stream = streamed.bytes;
    const long last = long(start ? startFrame->bytes.size() : below.size());
    const long total = long(boot.size() + stream.size()) + last;
    const std::vector<StreamAt> at = style.takesRate ? streamRates(s, rates) : std::vector<StreamAt>{};
    RamImage code = boot;
    if (!at.empty())
        for (const auto& [address, count] : countsFor(at.front()))
            code[address] = count;
    long done = 0;
    s.setProgress(0);
    if (const Outcome written = writeRam(s, code, done, total); written != Outcome::Ok)
        return written;
    int baud = 0;
    if (const Outcome into = streamInto(s, boot, streamed, done, total, at, baud); into != Outcome::Ok)
        return into;
    done += long(stream.size());
    s.log().detail(QStringLiteral("Loader streamed: %1 bytes at %2 baud").arg(stream.size()).arg(baud));
    if (!start)
        return writeRam(s, below, done, total);
    const Outcome started = startStreamed(s, *startFrame, streamed.branches);
    if (started == Outcome::Ok)
        s.setProgress(100);
    return started;
}

}  // namespace loader
