#include "sim/BootModel.h"

namespace sim {

namespace {

// ADD, then ADC #0: the carry out added back in.
std::uint8_t addModulo255(std::uint8_t a, std::uint8_t b)
{
    const unsigned sum = unsigned(a) + b;
    return std::uint8_t((sum & 0xFF) + (sum >> 8));
}

}  // namespace

BootModel::BootModel(TargetMemory& memory, std::uint16_t sp)
    : memory_(memory)
    , sp_(sp)
{ }

void BootModel::onByte(const Received& rx)
{
    if (entry_)
        return;
    memory_.write(next_, rx.value);
    const std::uint8_t low = addModulo255(memory_.read(Sums), rx.value);
    memory_.write(Sums, low);
    memory_.write(Sums + 1, addModulo255(memory_.read(Sums + 1), low));
    if (++next_ == End)
        swi(rx.end);
}

// The SWI's frame: PC, X, A, CCR pushed below the stack pointer, which the
// monitor's PSHH goes on from.
void BootModel::swi(Cycles at)
{
    const std::uint16_t pc = 0x007A;  // past the SWI
    const std::uint8_t a = memory_.read(Sums + 1);
    const std::uint8_t frame[] = {std::uint8_t(pc), std::uint8_t(pc >> 8), 0x40, a, 0x68};
    std::uint16_t sp = sp_;
    for (std::uint8_t b : frame)
        memory_.write(sp--, b);
    entry_ = MonitorEntry{MonitorEntry::Kind::Swi, at + 50, sp, 0x02};
}

}  // namespace sim
