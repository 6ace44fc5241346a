#include "sim/cpu/Cpu08.h"

#include "sim/cpu/Opcodes.h"

namespace sim {

namespace {
constexpr std::uint8_t PrefixSp = 0x9E;  // opens the page of SP-indexed forms
constexpr std::uint16_t ResetVector = 0xFFFE;
}  // namespace

void Cpu08::reset()
{
    r_ = Cpu08Registers{};
    r_.pc = std::uint16_t(bus_.peek(ResetVector) << 8 | bus_.peek(ResetVector + 1));
    state_ = Cpu08State::Running;
}

std::uint16_t Cpu08::opcodeAt(std::uint16_t pc) const
{
    const std::uint8_t first = bus_.peek(pc);
    if (first != PrefixSp)
        return first;
    return std::uint16_t(first << 8 | bus_.peek(std::uint16_t(pc + 1)));
}

int Cpu08::nextCycles() const
{
    if (state_ != Cpu08State::Running)
        return 0;
    return opcodeInfo(opcodeAt(r_.pc)).cycles;
}

int Cpu08::step()
{
    if (state_ != Cpu08State::Running)
        return 0;
    const std::uint16_t opcode = opcodeAt(r_.pc);
    const OpcodeInfo& info = opcodeInfo(opcode);
    lastOpcode_ = opcode;
    accessAt_ = cycles_ + info.cycles;
    if (!info.legal()) {
        state_ = Cpu08State::IllegalOpcode;  // PC stays on the opcode
    } else {
        fetch();
        if (opcode > 0xFF)
            fetch();
        const Operand operand = decode(info);
        info.exec(*this, operand);
    }
    cycles_ += info.cycles;
    return info.cycles;
}

Operand Cpu08::decode(const OpcodeInfo& info)
{
    Operand o;
    auto fetch16 = [this] {
        const std::uint8_t hi = fetch();
        return std::uint16_t(hi << 8 | fetch());
    };
    switch (info.mode) {
    case AddrMode::Inh:
    case AddrMode::Rel:
        break;
    case AddrMode::Imm:
        o.value = fetch();
        o.immediate = true;
        break;
    case AddrMode::Imm16:
        o.value = fetch16();
        o.immediate = true;
        break;
    case AddrMode::Dir:
        o.ea = fetch();
        break;
    case AddrMode::Ext:
        o.ea = fetch16();
        break;
    case AddrMode::Ix:
        o.ea = r_.hx();
        break;
    case AddrMode::Ix1:
        o.ea = std::uint16_t(r_.hx() + fetch());
        break;
    case AddrMode::Ix2:
        o.ea = std::uint16_t(r_.hx() + fetch16());
        break;
    case AddrMode::Sp1:
        o.ea = std::uint16_t(r_.sp + fetch());
        break;
    case AddrMode::Sp2:
        o.ea = std::uint16_t(r_.sp + fetch16());
        break;
    case AddrMode::DirDir:
        o.ea = fetch();
        o.ea2 = fetch();
        break;
    case AddrMode::ImmDir:
        o.value = fetch();
        o.immediate = true;
        o.ea2 = fetch();
        break;
    case AddrMode::DirIx:
        o.ea = fetch();
        o.ea2 = r_.hx();
        break;
    case AddrMode::IxDir:
        o.ea = r_.hx();
        o.ea2 = fetch();
        break;
    }
    if (info.rel) {
        const auto offset = std::int8_t(fetch());
        o.target = std::uint16_t(r_.pc + offset);
    }
    return o;
}

}  // namespace sim
