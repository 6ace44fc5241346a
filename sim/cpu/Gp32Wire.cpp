#include "sim/cpu/Gp32Wire.h"

namespace sim {

void Gp32Wire::hostByte(Cycles start, std::uint8_t byte)
{
    auto follows = start == wireFree_ ? std::optional<Cycles>(chip_.now()) : std::nullopt;
    chip_.pin().hostByte(start, byte, follows);
    wireFree_ = start + 10 * lineBit_;
}

void Gp32Wire::setLineBitTime(Cycles cycles, double error)
{
    error_ = error;
    lineBit_ = cycles;
    chip_.pin().setHostBitTime(double(cycles) * (1.0 + error));
    chip_.pin().setReceiverBitTime(double(cycles) * (1.0 + error));
}

std::optional<std::pair<Cycles, std::uint8_t>> Gp32Wire::runUntil(Cycles limit)
{
    MonitorPin& pin = chip_.pin();
    // The horizon: `limit`, or the end of the byte the code is sending if
    // that comes first. A start bit seen on the way pulls it in.
    auto horizon = [&] {
        const auto end = pin.pendingByteEnd();
        return end && *end < limit ? *end : limit;
    };
    for (;;) {
        Cycles h = horizon();
        while (chip_.stepWithin(h))
            h = horizon();
        if (chip_.left())
            return std::nullopt;  // the monitor takes over from here
        chip_.idleTo(h);
        pin.advanceTo(h);
        if (auto byte = pin.takeByte(h))
            return byte;
        if (h >= limit)
            return std::nullopt;
        // The byte failed its stop bit: go on towards the limit.
    }
}

}  // namespace sim
