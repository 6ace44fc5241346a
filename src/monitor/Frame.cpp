// The monitor's stacked register frame, the PC redirect to the loader, RUN.
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/ControlStates.h"
#include "session/Session.h"
#include "srec/Hex.h"

using session::Text;
using srec::hex;
namespace Caption = session::Caption;

namespace {

constexpr int LoaderEntryHigh = 0x00;  // the loader starts at $00A8
constexpr int LoaderEntryLow = 0xA8;
// The CCR's interrupt mask: RUN restores the stacked CCR, and a loader
// must not run with interrupts enabled (their vectors are in the flash,
// and the checked loader's programming walks the stack through its data).
constexpr int InterruptMask = 0x08;

// Frame offsets: H, CCR, A, X, PCH, PCL.
enum Offset { H = 0, CCR = 1, A = 2, X = 3, PCH = 4, PCL = 5 };

}  // namespace

// Reads the frame, logs the registers and points the stacked PC at the
// loader; a stacked CCR that leaves interrupts enabled gets its I bit set
// (the loaders set it themselves too; an older loader file may not). Stops
// at the first exchange that failed, since the frame address or the
// registers would be made up, and at a stop between commands.
monitor::Outcome monitor::setStack(Session& s)
{
    auto& x = s.exchange();
    auto& log = s.log();
    const long failuresBefore = x.failures();
    Outcome outcome = Outcome::Ok;
    auto ok = [&] {
        if (x.failures() != failuresBefore) {
            log.normal(QStringLiteral("Stack not set, no answer from the target"));
            outcome = Outcome::NoAnswer;
        } else if (s.stopHere()) {
            outcome = Outcome::Stopped;
        }
        return outcome == Outcome::Ok;
    };

    x.sendToMonitor(monitor::Cmd::READSP);
    const int high = x.Getit();
    const int low = x.Getit();
    if (!ok())
        return outcome;
    const std::int32_t frame = high * 256 + low;
    log.normal(QStringLiteral("Stack -Stack ") + hex(high) + hex(low));

    // Registers in pairs, each pair logged once read: H and X, CCR and A, PC.
    struct Pair {
        Offset first, second;
        const char* label;
        const char* separator;
    };
    int ccr = InterruptMask;
    for (const Pair& p : {Pair{H, X, "X -", " "}, Pair{CCR, A, "CCR, ACC -", ", "}, Pair{PCH, PCL, "PC -", " "}}) {
        const int a = monitor::ReadVal(x, frame + p.first);
        if (!ok())
            return outcome;
        const int b = monitor::ReadVal(x, frame + p.second);
        if (!ok())
            return outcome;
        log.PrintMsg(QLatin1String(p.label) + hex(a) + QLatin1String(p.separator) + hex(b), serial::Msg::Detail);
        if (p.first == CCR)
            ccr = a;
    }
    if (!(ccr & InterruptMask)) {
        const auto masked = std::int16_t(ccr | InterruptMask);  // a byte with one more bit
        monitor::WriteVal(x, frame + CCR, masked);
        if (!ok())
            return outcome;
        log.normal(QStringLiteral("CCR Modified to $") + hex(masked) + QStringLiteral(": interrupts masked"));
    }

    monitor::WriteVal(x, frame + PCH, LoaderEntryHigh);
    if (!ok())
        return outcome;
    monitor::WriteVal(x, frame + PCL, LoaderEntryLow);
    if (!ok())
        return outcome;
    log.normal(QStringLiteral("PC Modified to $A8"));
    s.setText(Text::lblAlogStat, Caption::StackSet);
    return Outcome::Ok;
}

monitor::Outcome monitor::run(Session& s)
{
    s.exchange().sendToMonitor(Cmd::RUN);
    if (s.exchange().TimeOutCount() == 0)
        return Outcome::NoAnswer;
    started(s);
    return Outcome::Ok;
}

void monitor::started(Session& s)
{
    s.log().normal(QStringLiteral("Sent Run"));
    s.setText(Text::lblAlogStat, Caption::Running);
    s.setText(Text::lblHandOK, QString());
    session::applyStateEvent(s, session::StateEvent::Run);
}

void monitor::resync(Session& s)
{
    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    x.waitForSilence(5);
    for (int i = 0; i < 3 && x.portErrors() == portErrors; ++i) {
        x.sendToMonitor(0xFF);
        x.waitForSilence(1);
    }
}

monitor::Outcome monitor::readFrameAddress(Session& s, std::int32_t& frame)
{
    auto& x = s.exchange();
    const long failuresBefore = x.failures();
    if (!x.sendToMonitor(monitor::Cmd::READSP))
        return Outcome::NoAnswer;
    const int high = x.Getit();
    if (x.failures() != failuresBefore)
        return Outcome::NoAnswer;
    const int low = x.Getit();
    if (x.failures() != failuresBefore)
        return Outcome::NoAnswer;
    frame = high * 256 + low;
    return Outcome::Ok;
}

// Each step only after the one before went through: on a failed port every
// further byte would fail and log again.
monitor::Outcome monitor::runAt(Session& s, std::uint16_t pc)
{
    auto& x = s.exchange();
    const long failuresBefore = x.failures();
    std::int32_t frame = 0;
    if (readFrameAddress(s, frame) != Outcome::Ok)
        return Outcome::NoAnswer;
    monitor::WriteVal(x, frame + PCH, std::int16_t(pc >> 8));
    if (x.failures() == failuresBefore)
        monitor::WriteVal(x, frame + PCL, std::int16_t(pc & 0xFF));
    if (x.failures() == failuresBefore)
        x.sendToMonitor(Cmd::RUN);
    return x.failures() == failuresBefore ? Outcome::Ok : Outcome::NoAnswer;
}
