// The monitor utilities: dump a run of target bytes, write one byte. Text
// they cannot use is refused with a line that names it.
#include "core/Operations.h"
#include "core/Session.h"
#include "monitor/Inputs.h"
#include "monitor/MonitorCommands.h"
#include "srec/Hex.h"

using core::Session;
using core::Text;

namespace {

void log(Session& s, const QString& msg) { s.log().PrintMsg(msg, 1); }

std::optional<std::int32_t> address(Session& s)
{
    auto value = monitor::parseAddress(s.text(Text::txtAddrs));
    if (!value)
        log(s, QStringLiteral("Invalid address - ") + s.text(Text::txtAddrs));
    return value;
}

}  // namespace

void ops::btnRead_Click(Session& s)
{
    const auto from = address(s);
    if (!from)
        return;
    const auto count = monitor::parseCount(s.text(Text::cmbBytes), *from);
    if (!count) {
        log(s, QStringLiteral("Invalid byte count - ") + s.text(Text::cmbBytes));
        return;
    }

    // A byte that got no answer ends the dump: on a silent line each further
    // byte would cost a full time-out. The line in hand keeps the bytes read.
    auto& x = s.exchange();
    std::int32_t at = *from;
    QString line = QString::number(at) + QStringLiteral("-");
    int inLine = 0;
    for (int i = 1; i <= *count; ++i) {
        if (s.stopRequested())
            break;  // the bytes read so far are logged first
        const long failuresBefore = x.failures();
        const int value = monitor::ReadVal(x, at);
        if (x.failures() != failuresBefore) {
            if (inLine > 0)
                log(s, line);
            log(s, QStringLiteral("Dump stopped, no answer from the target at ") + srec::hex(at));
            return;
        }
        line += srec::hex(value) + QStringLiteral(" ");
        ++inLine;
        if (i % 16 == 0) {
            log(s, line);
            line = QString::number(at + 1) + QStringLiteral("- ");
            inLine = 0;
        }
        ++at;
    }
    log(s, line);
    s.stopHere();
}

void ops::btnWrite_Click(Session& s)
{
    const auto at = address(s);
    if (!at)
        return;
    const QString text = s.text(Text::txtDat);
    const auto data = monitor::parseData(text);
    if (!data) {
        log(s, QStringLiteral("Invalid data - ") + text);
        return;
    }
    monitor::WriteVal(s.exchange(), *at, *data);
    log(s, QStringLiteral("Value Wrote - ") + text);
}
