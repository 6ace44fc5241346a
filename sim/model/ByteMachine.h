#pragma once

#include "sim/core/TargetProgram.h"

#include <deque>

namespace sim {

// What a UART with bit time `readBit` reads of a byte sent with bit time
// `sentBit` (both start at the same falling edge; the line idles high
// after the stop bit): nothing when the stop bit it samples is low.
std::optional<std::uint8_t> readAtRate(std::uint8_t byte, Cycles sentBit, Cycles readBit);

// The serial side of a behavioural program: a host byte is taken at the end
// of its stop bit and handed to onByte(); bytes to the host go out one after
// another in the order they were queued. The program has a rate of its own
// (the monitor's, 256 cycles a bit, unless it sets another); a byte sent at another rate than the
// host's reads as readAtRate() makes of it, on either side.
class ByteMachine : public TargetProgram {
public:
    void hostByte(Cycles start, std::uint8_t byte) override;
    std::optional<std::pair<Cycles, std::uint8_t>> runUntil(Cycles limit) override;
    std::optional<Cycles> nextEventTime() const override;
    void setLineBitTime(Cycles cycles) override { lineBit_ = cycles; }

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
    // A host byte as the line carries it (its start, its value, the host's
    // bit time), before it is taken at the program's rate: true when the
    // program took it so, and onByte() does not see it.
    virtual bool onLineByte(Cycles, std::uint8_t, Cycles) { return false; }
    // Called once the deadline set with setDeadline() has come with no host
    // byte begun before it.
    virtual void onDeadline(Cycles) { }
    void setDeadline(Cycles at) { deadline_ = at; }
    void clearDeadline() { deadline_.reset(); }
    // Two bit times of the program's own rate.
    Cycles turnaround() const { return 2 * ownBit_; }

    // Queues `byte` to start at `earliest` or once the byte before it has
    // gone out; returns the end of its stop bit.
    Cycles send(Cycles earliest, std::uint8_t byte);
    // The end of the last byte queued (0 when none ever was).
    Cycles sendingUntil() const { return txFree_; }
    // Forgets everything received and queued (power-on).
    void clearLine();
    // The program's own rate, for the bytes it sends and takes from now on.
    void setOwnBitTime(Cycles cycles) { ownBit_ = cycles; }
    Cycles ownBitTime() const { return ownBit_; }
    Cycles ownByteTime() const { return 10 * ownBit_; }

private:
    struct Written {
        Cycles start;
        std::uint8_t byte;
        Cycles bit;  // the host's bit time when it wrote it
    };
    std::deque<Written> rx_;
    std::optional<Cycles> deadline_;
    struct Sent {
        Cycles end;  // end of its stop bit
        std::uint8_t byte;
        Cycles bit;  // the bit time it went at
    };
    std::deque<Sent> tx_;
    Cycles txFree_ = 0;
    Cycles lineBit_ = CyclesPerBit;
    Cycles ownBit_ = CyclesPerBit;
};

}  // namespace sim
