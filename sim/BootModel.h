#pragma once

#include "part/Part.h"
#include "sim/ByteMachine.h"

namespace sim {

// The fast download of the checked loader (firmware/boot.asm) as a
// behaviour. Run at its entry, it stores the streamed bytes from First to
// $00EF and from $0100 up to End, adds them up, takes the host's 16-bit sum
// after them, leaves 0 at Flag when the two agree, and gives the chip back
// to the monitor as its SWI does.
class BootModel : public ByteMachine {
public:
    static constexpr std::uint16_t Entry = 0x0044;
    static constexpr std::uint16_t First = 0x0094;
    static constexpr std::uint16_t End = part::Gp32.ram.last + 1;
    static constexpr std::uint16_t Flag = 0x0041;

    // `sp`: the stack pointer once RUN has pulled its frame.
    BootModel(TargetMemory& memory, std::uint16_t sp);

    std::optional<MonitorEntry> monitorEntry() const override { return entry_; }

private:
    void onByte(const Received& rx) override;
    void swi(Cycles at);

    TargetMemory& memory_;
    std::uint16_t sp_;
    std::uint16_t next_ = First;
    std::uint16_t sum_ = 0;
    std::uint16_t hostSum_ = 0;
    int sumBytes_ = 0;
    std::optional<MonitorEntry> entry_;
};

}  // namespace sim
