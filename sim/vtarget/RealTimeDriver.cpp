#include "sim/vtarget/RealTimeDriver.h"

#include <algorithm>

namespace vtarget {

using sim::Cycles;

RealTimeDriver::RealTimeDriver(sim::Wire& wire, sim::Hc08Target& target, bool paced)
    : wire_(wire)
    , target_(target)
    , maxLead_(toCycles(MaxLead))
    , hostAnswer_(toCycles(HostAnswer))
    , paced_(paced)
    , origin_(Clock::now())
{ }

// Rounded down, as the time that has passed.
Cycles RealTimeDriver::toCycles(Clock::duration d) const
{
    return target_.bus().atMost(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(), 1'000'000'000);
}

Cycles RealTimeDriver::now() const { return toCycles(Clock::now() - origin_); }

void RealTimeDriver::powerOn()
{
    lastOut_.reset();
    hostSpokeLast_ = true;
    wire_.powerOn(std::max(now(), wire_.time()));
}

void RealTimeDriver::powerOff()
{
    wire_.powerOff();
    target_.powerOff();
}

void RealTimeDriver::hostBytes(std::span<const std::uint8_t> bytes)
{
    // Unpaced, the model's clock jumps to the wire's time when the host
    // speaks, so the line time it has modelled never holds the host back.
    if (!paced_) {
        Cycles at = wire_.time();
        if (lastOut_)
            at = std::max(at, lastOut_->first + toCycles(Clock::now() - lastOut_->second));
        if (at > now())
            origin_ -= toDuration(at - now());
    }
    for (std::uint8_t b : bytes)
        wire_.hostByte(now(), b);
    hostSpokeLast_ = true;
}

// Unpaced, after the model's last byte to the host: how far its clock may
// run, the real time since that byte and the host's time to answer;
// nothing while the host spoke last (the model works for it).
std::optional<Cycles> RealTimeDriver::waitingForHostUntil() const
{
    if (paced_ || hostSpokeLast_ || !lastOut_)
        return std::nullopt;
    return lastOut_->first + toCycles(Clock::now() - lastOut_->second) + hostAnswer_;
}

std::vector<std::uint8_t> RealTimeDriver::runDue()
{
    std::vector<std::uint8_t> out;
    const auto sliceEnd = Clock::now() + Slice;
    while (auto t = nextEvent()) {
        const auto waiting = waitingForHostUntil();
        if (*t > now() + lead() || (waiting && *t > *waiting) || Clock::now() >= sliceEnd)
            break;
        const std::size_t before = out.size();
        while (auto a = wire_.runUntil(*t)) {
            out.push_back(a->byte);
            lastOut_ = {a->at, Clock::now()};
            hostSpokeLast_ = false;
        }
        if (out.size() == before && nextEvent() == t)
            break;  // nothing moved; never spin on it
    }
    return out;
}

std::chrono::nanoseconds RealTimeDriver::toDuration(Cycles c) const
{
    return std::chrono::nanoseconds(target_.bus().nanoseconds(c));
}

std::optional<RealTimeDriver::Clock::time_point> RealTimeDriver::wakeAt() const
{
    const auto t = nextEvent();
    if (!t)
        return std::nullopt;
    auto at = origin_ + toDuration(std::max<Cycles>(*t - lead(), 0));
    if (waitingForHostUntil())
        at = std::max(at, lastOut_->second + toDuration(std::max<Cycles>(*t - lastOut_->first - hostAnswer_, 0)));
    return at;
}

std::optional<Cycles> RealTimeDriver::nextEvent() const
{
    auto t = target_.nextEventTime();
    if (auto echo = wire_.nextLineEcho(); echo && (!t || *echo < *t))
        t = echo;
    return t;
}

}  // namespace vtarget
