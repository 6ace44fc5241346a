#pragma once

#include "sim/TargetProgram.h"

#include <deque>

namespace sim {

// The serial side of a behavioural program: a host byte is taken at the end
// of its stop bit and handed to onByte(); bytes to the host go out one after
// another in the order they were queued.
class ByteMachine : public TargetProgram {
public:
    void hostByte(Cycles start, std::uint8_t byte) override;
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    std::optional<Cycles> nextEventTime() const override;

protected:
    // The data sheet's echo delay and data return delay: two bit times
    // between the end of a byte and the start of the answer.
    static constexpr Cycles Turnaround = 2 * CyclesPerBit;

    struct Received {
        Cycles start;
        Cycles end;  // end of the stop bit
        std::uint8_t value;
    };

    virtual void onByte(const Received& rx) = 0;

    // Queues `byte` to start at `earliest` or once the byte before it has
    // gone out; returns the end of its stop bit.
    Cycles send(Cycles earliest, std::uint8_t byte);
    // The end of the last byte queued (0 when none ever was).
    Cycles sendingUntil() const { return txFree_; }
    // Forgets everything received and queued (power-on).
    void clearLine();

private:
    std::deque<Received> rx_;
    std::deque<std::pair<Cycles, std::uint8_t>> tx_;  // end of stop bit, byte
    Cycles txFree_ = 0;
};

}  // namespace sim
