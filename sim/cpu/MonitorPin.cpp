#include "sim/cpu/MonitorPin.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {
constexpr int StopBit = 9;
}  // namespace

void MonitorPin::reset(Cycles now)
{
    hostEdges_.clear();
    hostBytes_.clear();
    hostLevel_ = true;
    hostFree_ = now;
    hostReadAt_ = now;
    level_ = true;
    receiving_ = false;
    received_.clear();
}

void MonitorPin::hostByte(Cycles start, std::uint8_t byte, std::optional<Cycles> follows)
{
    start = follows ? std::max({hostFree_, hostReadAt_ + 1, *follows}) : std::max(start, hostFree_);
    auto edge = [&](int bit) { return start + Cycles(std::lround(bit * hostBit_)); };
    hostEdges_.emplace_back(start, false);
    for (int bit = 0; bit < 8; ++bit)
        hostEdges_.emplace_back(edge(bit + 1), ((byte >> bit) & 1) != 0);
    hostEdges_.emplace_back(edge(StopBit), true);
    hostFree_ = edge(StopBit + 1);
    hostBytes_.emplace_back(start, hostFree_);
}

void MonitorPin::hostBreak(Cycles start, int bits)
{
    start = std::max(start, hostFree_);
    hostEdges_.emplace_back(start, false);
    hostFree_ = start + Cycles(std::lround(bits * hostBit_));
    hostEdges_.emplace_back(hostFree_, true);
    hostBytes_.emplace_back(start, hostFree_);
}

bool MonitorPin::hostLevel(Cycles at)
{
    hostReadAt_ = std::max(hostReadAt_, at);
    while (!hostEdges_.empty() && hostEdges_.front().first <= at) {
        hostLevel_ = hostEdges_.front().second;
        hostEdges_.pop_front();
    }
    return hostLevel_;
}

std::optional<Cycles> MonitorPin::idleUntil(Cycles at) const
{
    bool level = hostLevel_;
    for (const auto& [t, l] : hostEdges_) {
        if (t > at)
            return level ? std::optional<Cycles>(t) : std::nullopt;
        level = l;
    }
    return level ? std::optional<Cycles>(std::numeric_limits<Cycles>::max()) : std::nullopt;
}

std::optional<Cycles> MonitorPin::hostByteStart(Cycles at) const
{
    for (const auto& [start, end] : hostBytes_)
        if (start <= at && at < end)
            return start;
    return std::nullopt;
}

void MonitorPin::drive(Cycles at, bool level)
{
    while (!hostBytes_.empty() && hostBytes_.front().second <= at)
        hostBytes_.pop_front();
    if (!level && !hostBytes_.empty() && hostBytes_.front().first <= at)
        ++collisions_;
    advanceTo(at - 1);  // samples before the change see the old level
    if (level_ && !level && !receiving_) {
        receiving_ = true;
        startAt_ = at;
        nextBit_ = 0;
        shift_ = 0;
    }
    level_ = level;
}

void MonitorPin::advanceTo(Cycles at)
{
    while (receiving_) {
        const Cycles sampleAt = startAt_ + Cycles(std::lround((nextBit_ + 0.5) * readBit_));
        if (sampleAt > at)
            return;
        if (nextBit_ == 0) {
            receiving_ = !level_;  // a start bit that is high again by its middle was a glitch
        } else if (nextBit_ <= 8) {
            shift_ = std::uint8_t(shift_ >> 1 | (level_ ? 0x80 : 0));
        } else {
            receiving_ = false;
            if (level_)
                received_.emplace_back(byteEnd(), shift_);
            else
                ++framingErrors_;
        }
        ++nextBit_;
    }
}

std::optional<Cycles> MonitorPin::pendingByteEnd() const
{
    if (!received_.empty())
        return received_.front().first;
    if (receiving_)
        return byteEnd();
    return std::nullopt;
}

std::optional<std::pair<Cycles, std::uint8_t>> MonitorPin::takeByte(Cycles upTo)
{
    if (received_.empty() || received_.front().first > upTo)
        return std::nullopt;
    const auto byte = received_.front();
    received_.pop_front();
    return byte;
}

}  // namespace sim
