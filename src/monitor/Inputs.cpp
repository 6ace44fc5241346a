#include "monitor/Inputs.h"

#include "srec/Hex.h"

#include <QRegularExpression>

namespace monitor {

namespace {
constexpr std::int32_t LastAddress = 0xFFFF;
constexpr int Largest16 = 32767;

std::optional<std::int32_t> hexValue(const QString& text) { return srec::CHex(text.toLatin1().toStdString()); }
}  // namespace

std::optional<std::int32_t> parseAddress(const QString& text)
{
    const auto value = hexValue(text);
    if (!value || *value > LastAddress)
        return std::nullopt;
    return value;
}

std::optional<int> parseCount(const QString& text, std::int32_t from)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,5}$"));
    if (!decimal.match(text).hasMatch() || text.toInt() > Largest16)
        return std::nullopt;
    if (from + text.toInt() - 1 > LastAddress)
        return std::nullopt;
    return text.toInt();
}

std::optional<std::int16_t> parseData(const QString& text)
{
    const auto value = hexValue(text);
    if (!value || *value > Largest16)
        return std::nullopt;
    return std::int16_t(*value);
}

}  // namespace monitor
