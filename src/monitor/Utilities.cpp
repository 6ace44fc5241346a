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

    std::int32_t at = *from;
    QString line = QString::number(at) + QStringLiteral("-");
    for (int i = 1; i <= *count; ++i) {
        line += srec::hex(monitor::ReadVal(s.exchange(), at)) + QStringLiteral(" ");
        if (i % 16 == 0) {
            log(s, line);
            line = QString::number(at + 1) + QStringLiteral("- ");
        }
        ++at;
    }
    log(s, line);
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
