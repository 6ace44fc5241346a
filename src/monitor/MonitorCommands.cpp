#include "monitor/MonitorCommands.h"

#include "srec/Hex.h"

namespace monitor {

std::int16_t ReadVal(serial::ByteExchange& x, std::int32_t xadd)
{
    const auto [high, low] = SplitAddress(xadd);
    if (!x.sendAllToMonitor({Cmd::READ, high, low}))
        return 0;
    const int c = x.Getit();
    if (x.TimeOutCount() == 0)
        return 0;
    return std::int16_t(c);
}

void WriteVal(serial::ByteExchange& x, std::int32_t xadd, std::int16_t val)
{
    const auto [high, low] = SplitAddress(xadd);
    if (!x.sendAllToMonitor({Cmd::WRITE, high, low, val & 0xFF}))
        return;
    x.log().PrintMsg(QStringLiteral("Value wrote ") + srec::hex(val), serial::Msg::Detail);
}

void WriteNext(serial::ByteExchange& x, std::int16_t val) { x.sendAllToMonitor({Cmd::IWRITE, val & 0xFF}); }

std::optional<std::array<std::uint8_t, 2>> ReadNext(serial::ByteExchange& x)
{
    if (!x.sendToMonitor(Cmd::IREAD))
        return std::nullopt;
    std::array<std::uint8_t, 2> bytes{};
    for (std::uint8_t& b : bytes) {
        b = std::uint8_t(x.Getit());
        if (x.TimeOutCount() == 0)
            return std::nullopt;
    }
    return bytes;
}

}  // namespace monitor
