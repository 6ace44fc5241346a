// The checked loader's line: the switch to a fast rate (57600 baud at the
// standard clock, else four times the monitor's rate), and the proof that
// the line carries frames whole before anything is erased.
#include "loader/Checked.h"

#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "loader/LoaderStart.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace loader {

namespace {

// The speed switch: the first byte after the start, answered three times
// at the monitor's rate; then the sync at the fast rate, answered three
// times within the loader's window (244055 bus cycles: 100 ms at the
// standard bus).
// Ticks at the standard bus, stretched for a slower one.
constexpr std::uint8_t SpeedSwitch = 0xB0;
constexpr std::uint8_t Sync = 0x55;
constexpr int SwitchTicks = 5;
constexpr int SyncTicks = 10;
// Past this silence a loader that did not get its sync is back at the
// monitor's rate.
constexpr int SyncSettleTicks = 15;

// A proof frame is a CRC query of its own bytes: they land in the loader's
// frame buffer from $0045 on, the first two being the query's block count
// (1) and size (64); the loader answers the CRC of all 64.
constexpr std::int32_t FrameData = 0x0045;
constexpr int ProofFrames = 5;
constexpr int ProofSize = 64;

// Every byte value once, then the values whose last bits change most often,
// which a line at the edge of its timing gets wrong first.
std::array<std::array<std::uint8_t, ProofSize>, ProofFrames> proofFrames()
{
    std::array<std::uint8_t, ProofFrames*(ProofSize - 2)> pattern{};
    std::iota(pattern.begin(), pattern.begin() + 256, 0);
    constexpr std::uint8_t edgy[] = {0x55, 0xAA, 0x7F, 0x80, 0x40, 0xBF, 0x00, 0xFF, 0x3F, 0xC0, 0x5F, 0xA0};
    for (std::size_t i = 256; i < pattern.size(); ++i)
        pattern[i] = edgy[i % std::size(edgy)];
    std::array<std::array<std::uint8_t, ProofSize>, ProofFrames> frames{};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        frames[f][0] = 1;
        frames[f][1] = ProofSize;
        std::copy_n(pattern.begin() + std::ptrdiff_t(f * (ProofSize - 2)), ProofSize - 2, frames[f].begin() + 2);
    }
    return frames;
}

enum class Proof { Held, Failed, PortFailed, Stopped };

// The proof frames at the loader's present rate: each must come back with
// the CRC of its bytes. One failure is sent again, at a fast rate once the
// host found where the loader listens (a loader that refused the frame is
// taken back to the rate first: see regainRate); a second fails the rate.
// Should the rate change on the way (the loader could not be taken back),
// the proof begins again at the new one. `baud`: the rate it ended at.
Proof proveAtPresentRate(Session& s, int& baud)
{
    const auto frames = proofFrames();
    baud = 0;
    int failures = 0;
    for (std::size_t i = 0; i < frames.size();) {
        if (s.stopHere())
            return Proof::Stopped;  // between two frames
        checked::regainRate(s);
        if (s.loaderBaud() != baud) {
            baud = s.loaderBaud();
            failures = 0;
            i = 0;
        }
        const auto frame = checked::frame(checked::Command::CrcQuery, FrameData, frames[i]);
        std::vector<std::uint8_t> answer;
        const checked::Reply reply = checked::exchange(s, frame, 2, answer, checked::SettleTicks);
        if (reply == checked::Reply::PortFailed)
            return Proof::PortFailed;
        if (reply == checked::Reply::Answered && answer[0] == checked::Status::Done
            && (answer[1] << 8 | answer[2]) == serial::crc16(frames[i])) {
            ++i;
            continue;
        }
        if (reply != checked::Reply::Refused)
            checked::findLoaderRate(s);
        if (++failures > 1)
            return Proof::Failed;
    }
    return Proof::Held;
}

// The line does not hold `failed`, the first of the rates the loader is
// taken back to (when it has any): the rest of the run goes on at the next
// (once the loader is taken there) or at the monitor's.
void giveUpRate(Session& s, std::vector<int>& rates, int failed)
{
    if (!rates.empty())
        rates.erase(rates.begin());
    const FastRate* next = rates.empty() ? nullptr : loaderRate(rates.front());
    s.log().normal(QStringLiteral("The line does not hold %1 baud, going on at %2")
                       .arg(failed)
                       .arg(next ? portBaud(s, *next) : checked::monitorBaud(s)));
    s.setLoaderRateUnproven(false);
}

enum class Switch { Fast, NoSync, NoRate, Refused, PortFailed };

// An answer of three $A5 with two of them come: the third was lost,
// damaged or joined by a stray byte on the way, and the loader sent it all
// the same (a loader that did not take the byte sends nothing, or $5A).
// Whatever else of it is still on the line is waited out (a wait of two
// ticks lasts one at least).
bool answeredDone(Session& s, const std::vector<int>& got)
{
    if (std::count(got.begin(), got.end(), checked::Status::Done) < 2)
        return false;
    if (got != std::vector<int>(3, checked::Status::Done))
        s.exchange().waitForSilence(s.ticksAtBus(2));
    return true;
}

// $B0, answered three times at the monitor's rate; the port to `rate`; the
// sync there, answered three times. Anything else leaves the loader at the
// monitor's rate in its main loop (at once, after its window, or at the
// first frame it refuses, should it have taken the sync with its answer
// lost), and the host follows it there.
Switch trySwitch(Session& s, const FastRate& rate)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    const int monitor = checked::monitorBaud(s);
    const int fast = portBaud(s, rate);
    if (!x.sendStreamed(std::span(&SpeedSwitch, 1)) || !answeredDone(s, x.waitBytes(3, s.ticksAtBus(SwitchTicks)))) {
        // It took $B0 for a frame and refused it, or its answer came wrong
        // and it waits at the fast rate for a sync that does not come.
        x.waitForSilence(s.ticksAtBus(SyncSettleTicks));
        return x.portErrors() != portErrors ? Switch::PortFailed : Switch::Refused;
    }
    if (!setPortRate(s, fast)) {
        x.waitForSilence(s.ticksAtBus(SyncSettleTicks));
        return Switch::NoRate;
    }
    s.setLoaderBaud(fast);
    if (x.sendStreamed(std::span(&Sync, 1)) && answeredDone(s, x.waitBytes(3, s.ticksAtBus(SyncTicks))))
        return Switch::Fast;
    checked::followLoaderTo(s, monitor);
    x.waitForSilence(s.ticksAtBus(SyncSettleTicks));
    return x.portErrors() != portErrors ? Switch::PortFailed : Switch::NoSync;
}

// The start frame again, with `rate`'s parameters: into the start-up,
// where the loader takes the next byte as its first. Without its answer the
// loader may still go into its start-up after the next frame it answers,
// whatever that frame carried: it is no longer taken for running.
Outcome restart(Session& s, const FastRate& rate)
{
    const auto start = sessionStartFrame(s, rate);
    if (start && sendStart(s, *start) == Outcome::Ok)
        return Outcome::Ok;
    s.setText(session::Text::lblAlogStat, session::Caption::NotLoaded);
    return Outcome::NoAnswer;
}

bool rearms(const Session& s) { return s.checkedLoader() && (*s.checkedLoader() & CheckedLoader::Rearms) != 0; }

// The cycles a bit of `rates` from `from` on.
std::vector<int> cyclesFrom(const std::vector<FastRate>& rates, std::size_t from)
{
    std::vector<int> cycles;
    for (std::size_t i = from; i < rates.size(); ++i)
        cycles.push_back(rates[i].cyclesPerBit);
    return cycles;
}

}  // namespace

Outcome speedUp(Session& s, int& baud, const std::vector<FastRate>& asked)
{
    const int monitor = checked::monitorBaud(s);
    baud = monitor;
    std::vector<FastRate> rates = asked;
    bool askedAgain = false;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (i > 0 && restart(s, rates[i]) != Outcome::Ok)
            return Outcome::NoAnswer;
        const int fast = portBaud(s, rates[i]);
        switch (trySwitch(s, rates[i])) {
        case Switch::Fast:
            baud = fast;
            s.log().normal(QStringLiteral("Line at %1 baud").arg(fast));
            // A loader that falls to the monitor's rate is taken back here.
            s.setLoaderRates(rearms(s) ? cyclesFrom(rates, i) : std::vector<int>{});
            s.setLoaderRateUnproven(false);
            return Outcome::Ok;
        case Switch::PortFailed:
            s.setText(session::Text::lblAlogStat, session::Caption::NotLoaded);  // its hook may lead into the start-up
            return Outcome::NoAnswer;
        case Switch::Refused:
            // $B0 came damaged, or the start-up was spent: a loader whose
            // start frame leads into its start-up again is asked once more.
            if (rearms(s) && !askedAgain) {
                s.log().normal(QStringLiteral("Speed switch damaged on the line, sent again"));
                askedAgain = true;
                rates.insert(rates.begin() + long(i) + 1, rates[i]);
                continue;
            }
            s.log().normal(QStringLiteral("The loader stays at %1 baud").arg(monitor));
            return restart(s, rates[i]);
        case Switch::NoRate:
            if (i + 1 == rates.size())
                s.log().normal(QStringLiteral("The loader stays at %1 baud").arg(monitor));
            continue;
        case Switch::NoSync:
            break;
        }
        const int next = i + 1 < rates.size() ? portBaud(s, rates[i + 1]) : monitor;
        s.log().normal(QStringLiteral("No sync at %1 baud, going on at %2").arg(fast).arg(next));
    }
    if (!rates.empty() && restart(s, rates.back()) != Outcome::Ok)
        return Outcome::NoAnswer;
    return Outcome::Ok;
}

Outcome proveLink(Session& s)
{
    for (;;) {
        int baud = 0;
        const Proof proof = proveAtPresentRate(s, baud);
        if (proof == Proof::Held)
            return Outcome::Ok;
        if (proof == Proof::PortFailed)
            return Outcome::NoAnswer;
        if (proof == Proof::Stopped)
            return Outcome::Stopped;
        const int monitor = checked::monitorBaud(s);
        if (baud == monitor) {
            s.log().normal(
                QStringLiteral("The line damages the loader's frames at %1 baud: nothing was erased").arg(monitor));
            return Outcome::Refused;
        }
        std::vector<int> rates = s.loaderRates();
        giveUpRate(s, rates, baud);
        s.setLoaderRates(rates);
        checked::fallBackToMonitorRate(s);
    }
}

namespace checked {

void regainRate(Session& s)
{
    if (s.loaderBaud() != monitorBaud(s) || s.loaderRates().empty() || s.stopHere())
        return;
    std::vector<int> rates = s.loaderRates();
    s.setLoaderRates({});  // the start frame and the switch take it back to none
    while (!rates.empty()) {
        const FastRate* rate = loaderRate(rates.front());
        if (!rate)
            return;
        if (s.loaderRateUnproven()) {
            giveUpRate(s, rates, portBaud(s, *rate));  // taken back, it carried no frame since
            continue;
        }
        if (restart(s, *rate) != Outcome::Ok)
            return;
        const Switch to = trySwitch(s, *rate);
        if (to == Switch::Fast) {
            s.log().normal(QStringLiteral("Line at %1 baud again").arg(portBaud(s, *rate)));
            s.setLoaderRates(rates);
            s.setLoaderRateUnproven(true);
            return;
        }
        if (to == Switch::PortFailed) {
            s.setText(session::Text::lblAlogStat, session::Caption::NotLoaded);
            return;
        }
        rates.erase(rates.begin());
        const FastRate* next = rates.empty() ? nullptr : loaderRate(rates.front());
        s.log().normal(QStringLiteral("No sync at %1 baud, going on at %2")
                           .arg(portBaud(s, *rate))
                           .arg(next ? portBaud(s, *next) : monitorBaud(s)));
    }
}

}  // namespace checked

}  // namespace loader
