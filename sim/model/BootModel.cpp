#include "sim/model/BootModel.h"

namespace sim {

namespace {

// ADD, then ADC #0: the carry out added back in.
std::uint8_t addModulo255(std::uint8_t a, std::uint8_t b)
{
    const unsigned sum = unsigned(a) + b;
    return std::uint8_t((sum & 0xFF) + (sum >> 8));
}

constexpr std::uint8_t CphxImmediate = 0x65;
constexpr std::uint8_t LdaImmediate = 0xA6;
constexpr std::uint8_t AddDirect = 0xBB;
constexpr std::uint8_t StaDirect = 0xB7;

// ADD *sl at `at`, then STA *sl: a first sum modulo 256.
bool storesPlainSum(const TargetMemory& memory, std::uint16_t at)
{
    const std::uint8_t code[] = {AddDirect, std::uint8_t(BootModel::Sums), StaDirect, std::uint8_t(BootModel::Sums)};
    for (std::uint8_t b : code)
        if (memory.read(at++) != b)
            return false;
    return true;
}
// The last byte: low this long on end; from the start of its stop bit, 256
// rounds of DBNZA before the SWI.
constexpr Cycles LastByteLow = 800;
constexpr Cycles QuietBeforeSwi = 768;

// How long `byte` holds the line low from its start bit's edge.
Cycles lowFor(std::uint8_t byte, Cycles bit)
{
    int bits = 1;
    while (bits < 9 && (byte >> (bits - 1) & 1) == 0)
        ++bits;
    return bits * bit;
}

}  // namespace

BootModel::BootModel(TargetMemory& memory, std::uint16_t sp)
    : memory_(memory)
    , sp_(sp)
    , takesRate_(memory.read(BitAt - 2) == CphxImmediate && memory.read(BitAt - 1) == LdaImmediate)
    , plainSum_(storesPlainSum(memory, SumAt))
{
    if (takesRate_)
        setOwnBitTime(13 + 3 * Cycles(memory.read(BitAt)));
}

// Past the stream every byte is the program's to judge, at whatever rate.
bool BootModel::onLineByte(Cycles start, std::uint8_t byte, Cycles bit)
{
    if (!takesRate_ || next_ != End)
        return false;
    const Cycles low = lowFor(byte, bit);
    if (!entry_ && low >= LastByteLow)
        swi(start + low + QuietBeforeSwi);
    return true;
}

void BootModel::onByte(const Received& rx)
{
    if (entry_)
        return;
    memory_.write(next_, rx.value);
    const std::uint8_t sum = memory_.read(Sums);
    const std::uint8_t low = plainSum_ ? std::uint8_t(sum + rx.value) : addModulo255(sum, rx.value);
    memory_.write(Sums, low);
    memory_.write(Sums + 1, addModulo255(memory_.read(Sums + 1), low));
    if (++next_ == End && !takesRate_)
        swi(rx.end);
}

// The SWI's frame: PC, X, A, CCR pushed below the stack pointer, which the
// monitor's PSHH goes on from.
void BootModel::swi(Cycles at)
{
    // Past the SWI; the wait leaves A and X 0.
    const std::uint16_t pc = takesRate_ ? 0x0085 : 0x007A;
    const std::uint8_t a = takesRate_ ? 0x00 : memory_.read(Sums + 1);
    const std::uint8_t x = takesRate_ ? 0x00 : 0x40;
    const std::uint8_t frame[] = {std::uint8_t(pc), std::uint8_t(pc >> 8), x, a, 0x68};
    std::uint16_t sp = sp_;
    for (std::uint8_t b : frame)
        memory_.write(sp--, b);
    entry_ = MonitorEntry{MonitorEntry::Kind::Swi, at + 50, sp, 0x02};
}

}  // namespace sim
