#include "sim/model/ByteMachine.h"

#include <algorithm>
#include <limits>

namespace sim {

namespace {
constexpr Cycles Never = std::numeric_limits<Cycles>::max();
}

std::optional<std::uint8_t> readAtRate(std::uint8_t byte, Cycles sentBit, Cycles readBit)
{
    if (sentBit == readBit)
        return byte;
    // The sent line at `t` after the start edge: start bit, data, then high.
    auto level = [&](Cycles t) {
        const Cycles bit = t / sentBit;
        return bit == 0 ? false : bit > 8 ? true : ((byte >> (bit - 1)) & 1) != 0;
    };
    std::uint8_t got = 0;
    for (int bit = 1; bit <= 8; ++bit)
        if (level(bit * readBit + readBit / 2))
            got = std::uint8_t(got | 1 << (bit - 1));
    if (!level(9 * readBit + readBit / 2))
        return std::nullopt;
    return got;
}

void ByteMachine::hostByte(Cycles start, std::uint8_t byte) { rx_.push_back({start, byte, lineBit_}); }

std::optional<std::pair<Cycles, std::uint8_t>> ByteMachine::runUntil(Cycles limit)
{
    for (;;) {
        const Cycles rxAt = rx_.empty() ? Never : rx_.front().start + 10 * rx_.front().bit;
        const Cycles dl = deadline_.value_or(Never);
        if (dl <= limit && (rx_.empty() || dl < rx_.front().start) && (tx_.empty() || dl <= tx_.front().end)) {
            deadline_.reset();
            onDeadline(dl);
            continue;
        }
        const Cycles txAt = tx_.empty() ? Never : tx_.front().end;
        if (txAt <= rxAt && txAt <= limit) {
            const Sent out = tx_.front();
            tx_.pop_front();
            // The host's UART ends the byte where its own stop bit would end.
            const auto read = readAtRate(out.byte, out.bit, lineBit_);
            if (!read)
                continue;
            return std::pair(out.end - 10 * out.bit + 10 * lineBit_, *read);
        }
        if (rxAt > limit)
            return std::nullopt;
        const Written w = rx_.front();
        rx_.pop_front();
        if (onLineByte(w.start, w.byte, w.bit))
            continue;
        // Taken at the program's rate as it is now.
        if (const auto taken = readAtRate(w.byte, w.bit, ownBit_))
            onByte({w.start, rxAt, *taken});
    }
}

std::optional<Cycles> ByteMachine::nextEventTime() const
{
    Cycles t = Never;
    if (!rx_.empty())
        t = rx_.front().start + 10 * rx_.front().bit;
    if (deadline_)
        t = std::min(t, *deadline_);
    if (!tx_.empty())
        t = std::min(t, tx_.front().end);
    if (t == Never)
        return std::nullopt;
    return t;
}

Cycles ByteMachine::send(Cycles earliest, std::uint8_t byte)
{
    const Cycles start = std::max(earliest, txFree_);
    txFree_ = start + ownByteTime();
    tx_.push_back({txFree_, byte, ownBit_});
    return txFree_;
}

void ByteMachine::clearLine()
{
    rx_.clear();
    tx_.clear();
    deadline_.reset();
    txFree_ = 0;
}

}  // namespace sim
