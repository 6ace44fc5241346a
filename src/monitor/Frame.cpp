// The monitor's stacked register frame, the PC redirect to the loader, RUN.
#include "core/ControlStates.h"
#include "core/Operations.h"
#include "core/Session.h"
#include "monitor/Frame.h"
#include "monitor/MonitorCommands.h"
#include "srec/Hex.h"

using core::Session;
using core::Text;
using srec::hex;

namespace {

constexpr int LoaderEntryHigh = 0x00;  // the loader starts at $00A8
constexpr int LoaderEntryLow = 0xA8;

// Frame offsets: H, CCR, A, X, PCH, PCL.
enum Offset { H = 0, CCR = 1, A = 2, X = 3, PCH = 4, PCL = 5 };

}  // namespace

// Reads the frame, logs the registers and points the stacked PC at the
// loader. Stops at the first exchange that failed, since the frame address
// or the registers would be made up, and at a stop between commands.
bool monitor::setStack(Session& s)
{
    auto& x = s.exchange();
    auto& log = s.log();
    const long failuresBefore = x.failures();
    auto ok = [&] {
        if (x.failures() != failuresBefore) {
            log.PrintMsg(QStringLiteral("Stack not set, no answer from the target"), 1);
            return false;
        }
        return !s.stopHere();
    };

    x.Sendit(monitor::Cmd::READSP);
    const int high = x.Getit();
    const int low = x.Getit();
    if (!ok())
        return false;
    const std::int32_t frame = high * 256 + low;
    log.PrintMsg(QStringLiteral("Stack -Stack ") + hex(high) + hex(low), 1);

    // Registers in pairs, each pair logged once read: H and X, CCR and A, PC.
    struct Pair {
        Offset first, second;
        const char* label;
        const char* separator;
    };
    for (const Pair& p : {Pair{H, X, "X -", " "}, Pair{CCR, A, "CCR, ACC -", ", "}, Pair{PCH, PCL, "PC -", " "}}) {
        const int a = monitor::ReadVal(x, frame + p.first);
        if (!ok())
            return false;
        const int b = monitor::ReadVal(x, frame + p.second);
        if (!ok())
            return false;
        log.PrintMsg(QLatin1String(p.label) + hex(a) + QLatin1String(p.separator) + hex(b), 3);
    }

    monitor::WriteVal(x, frame + PCH, LoaderEntryHigh);
    if (!ok())
        return false;
    monitor::WriteVal(x, frame + PCL, LoaderEntryLow);
    if (!ok())
        return false;
    log.PrintMsg(QStringLiteral("PC Modified to $A8"), 1);
    s.setText(Text::lblAlogStat, QStringLiteral("Stack Set"));
    return true;
}

void ops::btnStack_Click(Session& s)
{
    monitor::setStack(s);
}

void ops::btnRunAlog_Click(Session& s)
{
    s.exchange().Sendit(monitor::Cmd::RUN);
    if (s.exchange().TimeOutCount() == 0)
        return;
    s.log().PrintMsg(QStringLiteral("Sent Run"), 1);
    s.setText(Text::lblAlogStat, QStringLiteral("Running"));
    s.setText(Text::lblHandOK, QString());
    core::applyStateEvent(s, core::StateEvent::Run);
}
