#pragma once

#include <cstdint>

namespace sim {

class Cpu08;

// How an instruction finds its operand. The M68HC08 names: INH, IMM, DIR,
// EXT, IX, IX1, IX2, SP1, SP2, REL; the four MOV forms take two operands.
enum class AddrMode : std::uint8_t {
    Inh,
    Imm,     // one immediate byte
    Imm16,   // two immediate bytes (LDHX, CPHX)
    Dir,     // $00dd
    Ext,     // $hhll
    Ix,      // H:X
    Ix1,     // H:X + unsigned 8-bit offset
    Ix2,     // H:X + 16-bit offset
    Sp1,     // SP + unsigned 8-bit offset
    Sp2,     // SP + 16-bit offset
    Rel,     // a branch offset only
    DirDir,  // MOV dd,dd
    ImmDir,  // MOV #ii,dd
    DirIx,   // MOV dd,X+
    IxDir,   // MOV X+,dd
};

// The decoded operand of one instruction.
struct Operand {
    std::uint16_t ea = 0;      // effective address (the source of a MOV)
    std::uint16_t ea2 = 0;     // destination of a MOV
    std::uint16_t value = 0;   // immediate byte or word
    std::uint16_t target = 0;  // branch target
    bool immediate = false;
};

struct OpcodeInfo {
    const char* mnemonic;  // nullptr for an opcode the CPU08 does not have
    AddrMode mode;
    bool rel;             // a branch offset follows the operand
    std::uint8_t cycles;  // bus cycles, the same whether a branch is taken or not
    void (*exec)(Cpu08&, const Operand&);

    bool legal() const { return mnemonic != nullptr; }
};

// The opcode map: 0x00–0xFF, and 0x9E00–0x9EFF for the page behind the
// prefix byte $9E (the SP-indexed forms).
const OpcodeInfo& opcodeInfo(std::uint16_t opcode);

// Bytes an instruction takes, opcode (and prefix) included.
int instructionLength(std::uint16_t opcode);

}  // namespace sim
