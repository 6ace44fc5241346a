// The monitor utilities: dump a run of target bytes, write one byte. Text
// they cannot use is refused with a line that names it.
#include "monitor/Inputs.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Session.h"
#include "srec/Hex.h"

namespace monitor {

namespace {

std::optional<std::int32_t> address(Session& s, const QString& text)
{
    auto value = parseAddress(text);
    if (!value)
        s.log().normal(QStringLiteral("Invalid address - ") + text);
    return value;
}

}  // namespace

Outcome dump(Session& s, const QString& addressText, const QString& countText)
{
    auto& log = s.log();
    const auto from = address(s, addressText);
    if (!from)
        return Outcome::BadInput;
    const auto count = parseCount(countText, *from);
    if (!count) {
        log.normal(QStringLiteral("Invalid byte count - ") + countText);
        return Outcome::BadInput;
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
        const int value = ReadVal(x, at);
        if (x.failures() != failuresBefore) {
            if (inLine > 0)
                log.normal(line);
            log.normal(QStringLiteral("Dump stopped, no answer from the target at ") + srec::hex(at));
            return Outcome::NoAnswer;
        }
        line += srec::hex(value) + QStringLiteral(" ");
        ++inLine;
        if (i % 16 == 0) {
            log.normal(line);
            line = QString::number(at + 1) + QStringLiteral("- ");
            inLine = 0;
        }
        ++at;
    }
    log.normal(line);
    return s.stopHere() ? Outcome::Stopped : Outcome::Ok;
}

Outcome write(Session& s, const QString& addressText, const QString& dataText)
{
    const auto at = address(s, addressText);
    if (!at)
        return Outcome::BadInput;
    const auto data = parseData(dataText);
    if (!data) {
        s.log().normal(QStringLiteral("Invalid data - ") + dataText);
        return Outcome::BadInput;
    }
    const long failuresBefore = s.exchange().failures();
    WriteVal(s.exchange(), *at, *data);
    s.log().normal(QStringLiteral("Value Wrote - ") + dataText);
    return s.exchange().failures() == failuresBefore ? Outcome::Ok : Outcome::NoAnswer;
}

}  // namespace monitor
