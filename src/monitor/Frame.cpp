// The monitor's stacked register frame, the PC redirect to the loader, RUN.
#include "core/ControlStates.h"
#include "core/Operations.h"
#include "core/Session.h"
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

// Every exchange here gives up by itself; the step always runs to its end.
void ops::btnStack_Click(Session& s)
{
    auto& x = s.exchange();
    auto& log = s.log();

    x.Sendit(monitor::Cmd::READSP);
    const int high = x.Getit();
    QString text = QStringLiteral("Stack ") + hex(high);
    const int low = x.Getit();
    text += hex(low);
    const std::int32_t frame = high * 256 + low;
    log.PrintMsg(QStringLiteral("Stack -") + text, 1);

    auto read = [&](int offset) { return monitor::ReadVal(x, frame + offset); };
    const int h = read(H);
    const int xl = read(X);
    log.PrintMsg(QStringLiteral("X -") + hex(h) + QStringLiteral(" ") + hex(xl), 3);
    const int ccr = read(CCR);
    const int a = read(A);
    log.PrintMsg(QStringLiteral("CCR, ACC -") + hex(ccr) + QStringLiteral(", ") + hex(a), 3);
    const int pch = read(PCH);
    const int pcl = read(PCL);
    log.PrintMsg(QStringLiteral("PC -") + hex(pch) + QStringLiteral(" ") + hex(pcl), 3);

    monitor::WriteVal(x, frame + PCH, LoaderEntryHigh);
    monitor::WriteVal(x, frame + PCL, LoaderEntryLow);
    log.PrintMsg(QStringLiteral("PC Modified to $A8"), 1);
    s.setText(Text::lblAlogStat, QStringLiteral("Stack Set"));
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
