#pragma once

#include "sim/core/SimTime.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace sim {

// PTA0, the monitor's single wire, at the host's rate (the monitor's, 256 bus
// cycles a bit, unless set).
//
// Host side: each byte the host sends becomes level transitions at exact bus
// cycles (start bit low, eight data bits LSB first, stop bit high; the line
// idles high), which the code reads on PTA0 while DDRA bit 0 is clear.
//
// Target side: the level the code drives (PTA0 with DDRA bit 0 set; a
// released pin counts as idle high) goes through a UART receiver that takes
// a falling edge as a start bit and samples each bit in its middle. A byte
// whose stop bit samples low is a framing error and is dropped (a break, for
// instance). The code pulling the line low while a host byte is on it would
// garble both on the real wire; the model counts it as a collision.
class MonitorPin {
public:
    // The line idle, nothing queued, nothing being received.
    void reset(Cycles now);

    // The host's bit time as the chip sees it, in bus cycles (CyclesPerBit
    // unless the host's baud rate is off).
    void setHostBitTime(double cycles) { hostBit_ = cycles; }
    // The bit time at which the host's receiver samples the code's bytes.
    void setReceiverBitTime(double cycles) { readBit_ = cycles; }

    // The host puts `byte` on the wire, its start bit from `start` on. A byte
    // that would overlap the previous one starts when that one ends, and so
    // does one that follows it back to back on the wire (from a fast host,
    // earlier than `start`), though not before `follows` nor before a read
    // of the pin already made. The start must not lie before reads of the
    // pin already made.
    void hostByte(Cycles start, std::uint8_t byte, std::optional<Cycles> follows = std::nullopt);
    // The host holds the line low for `bits` bit times from `start` on (a
    // break when that is 10 or more).
    void hostBreak(Cycles start, int bits);
    // The host's level at `at`; `at` never goes back in time.
    bool hostLevel(Cycles at);
    // If the host's line is idle (high) at `at`: until when it stays so
    // (the next start bit; far in the future when none is queued).
    std::optional<Cycles> idleUntil(Cycles at) const;

    // The start of the host byte on the line at `at`, if there is one.
    std::optional<Cycles> hostByteStart(Cycles at) const;

    // The code's level from `at` on (at never goes back in time).
    void drive(Cycles at, bool level);
    // Takes the receiver's samples up to and including `at`.
    void advanceTo(Cycles at);
    // End of the stop bit of the next byte from the code, as soon as its
    // start bit has been seen (the byte may still fail its stop bit).
    std::optional<Cycles> pendingByteEnd() const;
    // The next byte from the code, if its stop bit ends at or before `upTo`
    // and has been sampled.
    std::optional<std::pair<Cycles, std::uint8_t>> takeByte(Cycles upTo);

    int framingErrors() const { return framingErrors_; }
    int collisions() const { return collisions_; }

private:
    Cycles byteEnd() const { return startAt_ + Cycles(std::lround(10 * readBit_)); }

    // Host
    double hostBit_ = double(CyclesPerBit);
    std::deque<std::pair<Cycles, bool>> hostEdges_;
    bool hostLevel_ = true;
    Cycles hostFree_ = 0;                              // end of the last queued host byte
    Cycles hostReadAt_ = 0;                            // the last read of the host's level
    std::deque<std::pair<Cycles, Cycles>> hostBytes_;  // [start, end) of the queued bytes
    int collisions_ = 0;

    // Receiver
    double readBit_ = double(CyclesPerBit);
    bool level_ = true;
    bool receiving_ = false;
    Cycles startAt_ = 0;
    int nextBit_ = 0;  // 0 start bit, 1-8 data, 9 stop bit
    std::uint8_t shift_ = 0;
    std::deque<std::pair<Cycles, std::uint8_t>> received_;
    int framingErrors_ = 0;
};

}  // namespace sim
