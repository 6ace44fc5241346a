#pragma once

#include "part/Part.h"
#include "sim/model/ByteMachine.h"

namespace sim {

// The fast download of the checked loader (firmware/boot.asm) as a
// behaviour. Run at its entry (or past its CONFIG1 write, as a retry is),
// it stores the streamed bytes from First up to End, through the monitor's
// stack, keeps their two sums at Sums (the plain sum, then the sum of the
// plain sums), going on from what RAM holds there, and gives the chip back
// to the monitor as its SWI does. One that takes a rate (CPHX # over the
// LDA of its count at BitAt) takes the stream at 13 + 3 count cycles a
// bit, and hands back after the first byte past the stream that holds the
// line low for 800 cycles on end, the others taken for bytes that came too
// many; an older one takes the monitor's rate, and hands back right after
// the stream. Its first sum is modulo 256 where the program stores it
// right after adding it up (ADD, then STA, at SumAt), else modulo 255.
class BootModel : public ByteMachine {
public:
    static constexpr std::uint16_t Sums = 0x0041;
    static constexpr std::uint16_t Entry = 0x0043;
    static constexpr std::uint16_t Again = 0x0046;
    static constexpr std::uint16_t First = 0x0085;
    static constexpr std::uint16_t End = part::Gp32.ram.last + 1;
    static constexpr std::uint16_t BitAt = 0x005E;
    static constexpr std::uint16_t SumAt = 0x0068;

    // `sp`: the stack pointer once RUN has pulled its frame.
    BootModel(TargetMemory& memory, std::uint16_t sp);

    std::optional<MonitorEntry> monitorEntry() const override { return entry_; }

private:
    bool onLineByte(Cycles start, std::uint8_t byte, Cycles bit) override;
    void onByte(const Received& rx) override;
    void swi(Cycles at);

    TargetMemory& memory_;
    std::uint16_t sp_;
    bool takesRate_ = false;
    bool plainSum_ = false;
    std::uint16_t next_ = First;
    std::optional<MonitorEntry> entry_;
};

}  // namespace sim
