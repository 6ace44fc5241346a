// The monitor utilities: dump a run of target bytes, write one byte.
#include "core/Operations.h"
#include "core/Session.h"
#include "monitor/MonitorCommands.h"
#include "srec/Hex.h"

#include <QRegularExpression>

#include <optional>

using core::Session;
using core::Text;

namespace {

constexpr std::int32_t LastAddress = 0xFFFF;
constexpr int Largest16 = 32767;

void log(Session& s, const QString& msg) { s.log().PrintMsg(msg, 1); }

// The hexadecimal text of an input field as a target address, or nothing
// (with a line saying why) when it is no 16-bit address.
std::optional<std::int32_t> address(Session& s, Text field)
{
    const QString text = s.text(field);
    const auto value = srec::CHex(text.toLatin1().toStdString());
    if (!value || *value > LastAddress) {
        log(s, QStringLiteral("Invalid address - ") + text);
        return std::nullopt;
    }
    return value;
}

std::optional<int> byteCount(Session& s, std::int32_t from)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,5}$"));
    const QString text = s.text(Text::cmbBytes);
    if (!decimal.match(text).hasMatch() || text.toInt() > Largest16) {
        log(s, QStringLiteral("Invalid byte count - ") + text);
        return std::nullopt;
    }
    if (from + text.toInt() - 1 > LastAddress) {
        log(s, QStringLiteral("Invalid byte count - ") + text + QStringLiteral(" runs past FFFF"));
        return std::nullopt;
    }
    return text.toInt();
}

}  // namespace

void ops::btnRead_Click(Session& s)
{
    auto from = address(s, Text::txtAddrs);
    if (!from)
        return;
    auto count = byteCount(s, *from);
    if (!count)
        return;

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
    auto at = address(s, Text::txtAddrs);
    if (!at)
        return;
    const QString text = s.text(Text::txtDat);
    const auto data = srec::CHex(text.toLatin1().toStdString());
    if (!data || *data > Largest16) {
        log(s, QStringLiteral("Invalid data - ") + text);
        return;
    }
    monitor::WriteVal(s.exchange(), *at, std::int16_t(*data));
    log(s, QStringLiteral("Value Wrote - ") + text);
}
