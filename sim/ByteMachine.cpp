#include "sim/ByteMachine.h"

#include <algorithm>
#include <limits>

namespace sim {

namespace {
constexpr Cycles Never = std::numeric_limits<Cycles>::max();
}

void ByteMachine::hostByte(Cycles start, std::uint8_t byte)
{
    rx_.push_back({start, start + CyclesPerByte, byte});
}

std::optional<std::pair<Cycles, std::uint8_t>> ByteMachine::runUntil(Cycles limit)
{
    for (;;) {
        const Cycles rxAt = rx_.empty() ? Never : rx_.front().end;
        const Cycles txAt = tx_.empty() ? Never : tx_.front().first;
        if (txAt <= rxAt && txAt <= limit) {
            auto out = tx_.front();
            tx_.pop_front();
            return out;
        }
        if (rxAt > limit)
            return std::nullopt;
        Received rx = rx_.front();
        rx_.pop_front();
        onByte(rx);
    }
}

std::optional<Cycles> ByteMachine::nextEventTime() const
{
    Cycles t = Never;
    if (!rx_.empty())
        t = rx_.front().end;
    if (!tx_.empty())
        t = std::min(t, tx_.front().first);
    if (t == Never)
        return std::nullopt;
    return t;
}

Cycles ByteMachine::send(Cycles earliest, std::uint8_t byte)
{
    const Cycles start = std::max(earliest, txFree_);
    txFree_ = start + CyclesPerByte;
    tx_.emplace_back(txFree_, byte);
    return txFree_;
}

void ByteMachine::clearLine()
{
    rx_.clear();
    tx_.clear();
    txFree_ = 0;
}

}  // namespace sim
