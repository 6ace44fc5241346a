#include "sim/BootModel.h"

namespace sim {

BootModel::BootModel(TargetMemory& memory, std::uint16_t sp)
    : memory_(memory)
    , sp_(sp)
{ }

void BootModel::onByte(const Received& rx)
{
    if (entry_)
        return;
    if (next_ != End) {
        memory_.write(next_, rx.value);
        sum_ = std::uint16_t(sum_ + rx.value);
        // The stream goes around the monitor's stack.
        next_ = next_ + 1 == part::Gp32.monitorStack.first ? std::uint16_t(part::Gp32.monitorStack.last + 1)
                                                           : std::uint16_t(next_ + 1);
        return;
    }
    hostSum_ = std::uint16_t(hostSum_ << 8 | rx.value);
    if (++sumBytes_ == 2)
        swi(rx.end);
}

// The flag, then the SWI's frame: PC, X, A, CCR pushed below the stack
// pointer, which the monitor's PSHH goes on from.
void BootModel::swi(Cycles at)
{
    const std::uint8_t flag = hostSum_ == sum_ ? 0x00 : 0x01;
    memory_.write(Flag, flag);
    const std::uint16_t pc = Entry + 0x2F;  // past the SWI
    const std::uint8_t frame[] = {std::uint8_t(pc), std::uint8_t(pc >> 8), 0x00, flag, 0x68};
    std::uint16_t sp = sp_;
    for (std::uint8_t b : frame)
        memory_.write(sp--, b);
    entry_ = MonitorEntry{MonitorEntry::Kind::Swi, at + 50, sp, 0x00};
}

}  // namespace sim
