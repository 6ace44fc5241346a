#include "sim/Wire.h"

#include <algorithm>

namespace sim {

Wire::Wire(WireDevice& device)
    : device_(device)
{ }

void Wire::setLatency(Cycles period, int packetBytes)
{
    latency_ = period;
    packetBytes_ = std::size_t(std::max(packetBytes, 0));
    tick_ = period;
}

void Wire::powerOn(Cycles now)
{
    powered_ = true;
    lineEchoes_.clear();
    held_.clear();
    sent_.clear();
    time_ = std::max(time_, now);
    hostFree_ = std::max(hostFree_, now);
    device_.powerOn(now);
}

void Wire::powerOff()
{
    powered_ = false;
    lineEchoes_.clear();
    held_.clear();
    sent_.clear();
}

void Wire::setBitTime(Cycles cycles)
{
    bit_ = cycles;
    device_.setLineBitTime(cycles);
}

Cycles Wire::hostByte(Cycles now, std::uint8_t byte)
{
    const Cycles start = std::max({now, hostFree_, time_});
    // What the host took to answer: from the last byte it received (or its
    // own last byte) to this one. The line time leaves it out.
    if (stats_.first >= 0)
        stats_.hostWait += std::max<Cycles>(0, start - std::max(lastArrival_, hostFree_));
    hostFree_ = start + 10 * bit_;
    ++hostBytes_;
    record(WireRecord::From::Host, start, byte);
    if (!powered_ || line_ == LineKind::Dead)
        return start;
    lineEchoes_.push_back({hostFree_, byte});
    if (line_ == LineKind::Target && lineFollows())
        device_.hostByte(start, byte);
    return start;
}

std::optional<Arrival> Wire::runUntil(Cycles limit)
{
    auto a = latency_ > 0 ? runAdapter(limit) : runLine(limit);
    return a ? std::optional<Arrival>(deliver(*a)) : std::nullopt;
}

// The adapter between the wire and the host: the bytes off the wire wait
// in it for the next packet, which goes when they fill one or at the
// timer's tick, whichever comes first.
std::optional<Arrival> Wire::runAdapter(Cycles limit)
{
    for (;;) {
        if (!sent_.empty()) {
            const Arrival a = sent_.front();
            sent_.pop_front();
            return a;
        }
        // Ticks that passed with nothing held sent empty packets.
        if (held_.empty() && tick_ < time_)
            tick_ += (time_ - tick_ + latency_ - 1) / latency_ * latency_;
        if (const auto a = runLine(std::min(limit, tick_))) {
            held_.push_back(*a);
            if (packetBytes_ > 0 && held_.size() >= packetBytes_)
                sendPacket(a->at);
            continue;
        }
        if (tick_ > limit)
            return std::nullopt;
        sendPacket(tick_);
    }
}

void Wire::sendPacket(Cycles at)
{
    for (const Arrival& a : held_)
        sent_.push_back({at, a.byte});
    held_.clear();
    tick_ = at + latency_;
}

Arrival Wire::deliver(Arrival a)
{
    lastArrival_ = a.at;
    stats_.last = std::max(stats_.last, a.at);
    return a;
}

// The wire itself: the device's bytes and the line echoes as they end.
std::optional<Arrival> Wire::runLine(Cycles limit)
{
    if (!powered_) {
        time_ = std::max(time_, limit);
        return std::nullopt;
    }
    const auto echo = lineEchoes_.empty() ? std::nullopt : std::optional<Cycles>(lineEchoes_.front().at);
    const Cycles upTo = echo ? std::min(limit, *echo) : limit;
    if (line_ == LineKind::Target) {
        while (auto out = device_.runUntil(upTo)) {
            time_ = std::max(time_, out->first);
            if (!lineFollows())
                continue;
            record(WireRecord::From::Target, out->first - 10 * bit_, out->second);
            return Arrival{out->first, out->second};
        }
    }
    time_ = std::max(time_, upTo);
    if (echo && *echo <= limit) {
        Arrival a = lineEchoes_.front();
        lineEchoes_.pop_front();
        return a;
    }
    return std::nullopt;
}

std::optional<Cycles> Wire::nextLineEcho() const
{
    // Behind an adapter an echo may fill a packet as it comes off the wire,
    // and what it holds goes at the tick at the latest.
    std::optional<Cycles> t;
    if (!sent_.empty())
        return sent_.front().at;
    if (!lineEchoes_.empty())
        t = lineEchoes_.front().at;
    if (latency_ > 0 && !held_.empty() && (!t || tick_ < *t))
        t = tick_;
    return t;
}

void Wire::record(WireRecord::From from, Cycles start, std::uint8_t byte)
{
    if (from == WireRecord::From::Host) {
        ++stats_.hostBytes;
        if (stats_.first < 0)
            stats_.first = start;
    } else {
        ++stats_.targetBytes;
    }
    stats_.byteTime += 10 * bit_;
    stats_.last = std::max(stats_.last, start + 10 * bit_);
    if (tracing_)
        trace_.push_back({from, start, byte, 10 * bit_});
}

}  // namespace sim
