#include "sim/InProcessTarget.h"

namespace sim {

InProcessTarget::InProcessTarget(const part::TargetClock& clock)
    : clock_(BusClock(clock))
    , target_(BusClock(clock))
    , wire_(target_)
    , port_(clock_, wire_)
{
    clock_.setSource(&port_);
}

InProcessTarget::~InProcessTarget() { clock_.setSource(nullptr); }

std::uint8_t InProcessTarget::flash(std::uint16_t address) const { return target_.memory().peek(address); }

std::vector<std::uint8_t> InProcessTarget::flash(std::uint16_t address, std::size_t count) const
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(flash(std::uint16_t(address + i)));
    return out;
}

void InProcessTarget::setFlash(std::uint16_t address, std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        memory().poke(std::uint16_t(address + i), bytes[i]);
}

bool InProcessTarget::setFaults(std::string_view list, std::string* error)
{
    std::string e;
    auto plan = parseFaults(list, e);
    if (error)
        *error = e;
    if (!plan)
        return false;
    setFaults(*plan);
    return true;
}

void InProcessTarget::setFaults(const FaultPlan& plan)
{
    target_.setFaults(plan);
    wire_.setLine(plan.line);
    port_.setFailAfter(plan.failPortAfter);
}

std::vector<std::uint8_t> InProcessTarget::hostBytes() const
{
    std::vector<std::uint8_t> out;
    for (const auto& r : wire_.trace())
        if (r.from == WireRecord::From::Host)
            out.push_back(r.byte);
    return out;
}

std::vector<std::uint8_t> InProcessTarget::targetBytes() const
{
    std::vector<std::uint8_t> out;
    for (const auto& r : wire_.trace())
        if (r.from == WireRecord::From::Target)
            out.push_back(r.byte);
    return out;
}

}  // namespace sim
