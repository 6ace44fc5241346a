#include "ScriptedPort.h"

namespace testing_support {

ScriptedPort::ScriptedPort(sim::VirtualClock& clock)
    : answer(bothEchoes)
    , clock_(clock)
{ }

std::vector<ScriptedPort::Arrival> ScriptedPort::bothEchoes(int byte)
{
    return {{sim::CyclesPerByte, byte}, {2 * sim::CyclesPerByte + 2 * sim::CyclesPerBit, byte}};
}

std::optional<serial::PortError> ScriptedPort::open(const QString& device)
{
    device_ = device;
    if (openError)
        return openError;
    open_ = true;
    return std::nullopt;
}

std::optional<serial::PortError> ScriptedPort::write(int value)
{
    if (!open_)
        return serial::PortError{serial::PortErrorNo::NotOpen, QStringLiteral("Port is not open")};
    if (value < 0 || value > 255)
        return serial::PortError{serial::PortErrorNo::NotByte, QStringLiteral("Invalid property value")};
    written_.push_back(value);
    for (const Arrival& a : answer(value))
        deliverAt(clock_.now() + a.delay, a.byte);
    return std::nullopt;
}

serial::ReadResult ScriptedPort::read()
{
    ++reads_;
    if (!readErrors.empty()) {
        serial::PortError e = readErrors.front();
        readErrors.pop_front();
        return {std::nullopt, e};
    }
    if (!open_)
        return {std::nullopt, serial::PortError{serial::PortErrorNo::NotOpen, QStringLiteral("Port is not open")}};
    if (rx_.empty())
        return {};
    const int b = rx_.front();
    rx_.pop_front();
    return {std::uint8_t(b), std::nullopt};
}

void ScriptedPort::deliverAt(sim::Cycles at, int byte)
{
    clock_.schedule(at, [this, byte] { rx_.push_back(byte); });
}

}  // namespace testing_support
