#include "sim/InProcessPort.h"

namespace sim {

using serial::PortError;
namespace PortErrorNo = serial::PortErrorNo;

InProcessPort::InProcessPort(VirtualClock& clock, Wire& wire)
    : clock_(clock)
    , wire_(wire)
{ }

PortError InProcessPort::notOpen() { return {PortErrorNo::NotOpen, QStringLiteral("Port is not open")}; }

PortError InProcessPort::gone() { return {PortErrorNo::Gone, QStringLiteral("The device was removed")}; }

std::optional<PortError> InProcessPort::open(const QString& device)
{
    // Like the program's port: opening an open port re-opens it.
    close();
    if (failed_ || (!deviceName_.isEmpty() && device != deviceName_))
        return PortError{PortErrorNo::OpenFailed, QStringLiteral("No such device")};
    open_ = true;
    inbox_.clear();
    baud_ = OpeningBaud;  // the line settings of an opening
    wire_.setBitTime(clock_.bus().bitFor(baud_));
    if (!reset_) {
        wire_.powerOn(clock_.now());
        return std::nullopt;
    }
    lines_[0] = lines_[1] = true;
    if (reset_->active)
        wire_.powerOff();
    return std::nullopt;
}

std::optional<PortError> InProcessPort::setModemLine(serial::ModemLine line, bool on)
{
    if (!open_)
        return notOpen();
    modemChanges_.push_back({clock_.now(), line, on});
    bool& level = lines_[line == serial::ModemLine::Dtr ? 0 : 1];
    const bool wasActive = reset_ && reset_->line == line && level == reset_->active;
    level = on;
    if (!reset_ || reset_->line != line)
        return std::nullopt;
    if (on == reset_->active)
        wire_.powerOff();
    else if (wasActive) {
        inbox_.clear();
        wire_.powerOn(clock_.now());
    }
    return std::nullopt;
}

void InProcessPort::close()
{
    open_ = false;
    inbox_.clear();
    wire_.powerOff();
}

std::optional<PortError> InProcessPort::write(int value)
{
    if (!open_)
        return notOpen();
    if (value < 0 || value > 255)
        return PortError{PortErrorNo::NotByte, QStringLiteral("Invalid property value")};
    if (checkFailure())
        return gone();
    wire_.hostByte(clock_.now(), std::uint8_t(value));
    checkFailure();
    return std::nullopt;
}

serial::ReadResult InProcessPort::read()
{
    if (!open_)
        return {std::nullopt, notOpen()};
    if (checkFailure())
        return {std::nullopt, gone()};
    pull();
    if (inbox_.empty() || inbox_.front().at > clock_.now())
        return {};
    const std::uint8_t b = inbox_.front().byte;
    inbox_.pop_front();
    return {b, std::nullopt};
}

bool InProcessPort::hasByte() const
{
    if (!open_ || checkFailure())
        return false;
    pull();
    return !inbox_.empty() && inbox_.front().at <= clock_.now();
}

std::optional<serial::PortError> InProcessPort::setBaudRate(int baud)
{
    if (baud < 1200 || baud > 115200)
        return serial::PortError{serial::PortErrorNo::Write, QStringLiteral("rate %1 not available").arg(baud)};
    baud_ = baud;
    wire_.setBitTime(clock_.bus().bitFor(baud));
    return std::nullopt;
}

Cycles InProcessPort::advance(Cycles limit)
{
    if (!open_)
        return limit;
    if (auto a = wire_.runUntil(limit)) {
        inbox_.push_back(*a);
        return a->at;
    }
    return limit;
}

bool InProcessPort::checkFailure() const
{
    if (failAfter_ && wire_.hostBytes() >= *failAfter_)
        failed_ = true;
    return failed_;
}

void InProcessPort::pull() const
{
    if (!open_)
        return;
    while (auto a = wire_.runUntil(clock_.now()))
        inbox_.push_back(*a);
}

}  // namespace sim
