#include "sim/cpu/Opcodes.h"

#include "sim/cpu/Cpu08Ops.h"

#include <array>

namespace sim {

namespace {
using O = Cpu08Ops;
using T = Cpu08Ops::Target;
using M = AddrMode;
constexpr bool R = true;  // a branch offset follows
constexpr bool _ = false;
constexpr OpcodeInfo Illegal{nullptr, M::Inh, _, 1, &O::illegal};
}  // namespace

// The CPU08 opcode map (CPU08 reference manual, opcode map table), row by row.
// clang-format off
const std::array<OpcodeInfo, 256> Cpu08Ops::page0 = {{
    // $0x  bit test and branch, DIR
    {"BRSET0", M::Dir, R, 5, &O::opBrset<0>}, {"BRCLR0", M::Dir, R, 5, &O::opBrclr<0>},
    {"BRSET1", M::Dir, R, 5, &O::opBrset<1>}, {"BRCLR1", M::Dir, R, 5, &O::opBrclr<1>},
    {"BRSET2", M::Dir, R, 5, &O::opBrset<2>}, {"BRCLR2", M::Dir, R, 5, &O::opBrclr<2>},
    {"BRSET3", M::Dir, R, 5, &O::opBrset<3>}, {"BRCLR3", M::Dir, R, 5, &O::opBrclr<3>},
    {"BRSET4", M::Dir, R, 5, &O::opBrset<4>}, {"BRCLR4", M::Dir, R, 5, &O::opBrclr<4>},
    {"BRSET5", M::Dir, R, 5, &O::opBrset<5>}, {"BRCLR5", M::Dir, R, 5, &O::opBrclr<5>},
    {"BRSET6", M::Dir, R, 5, &O::opBrset<6>}, {"BRCLR6", M::Dir, R, 5, &O::opBrclr<6>},
    {"BRSET7", M::Dir, R, 5, &O::opBrset<7>}, {"BRCLR7", M::Dir, R, 5, &O::opBrclr<7>},
    // $1x  bit set and clear, DIR
    {"BSET0", M::Dir, _, 4, &O::opBset<0>}, {"BCLR0", M::Dir, _, 4, &O::opBclr<0>},
    {"BSET1", M::Dir, _, 4, &O::opBset<1>}, {"BCLR1", M::Dir, _, 4, &O::opBclr<1>},
    {"BSET2", M::Dir, _, 4, &O::opBset<2>}, {"BCLR2", M::Dir, _, 4, &O::opBclr<2>},
    {"BSET3", M::Dir, _, 4, &O::opBset<3>}, {"BCLR3", M::Dir, _, 4, &O::opBclr<3>},
    {"BSET4", M::Dir, _, 4, &O::opBset<4>}, {"BCLR4", M::Dir, _, 4, &O::opBclr<4>},
    {"BSET5", M::Dir, _, 4, &O::opBset<5>}, {"BCLR5", M::Dir, _, 4, &O::opBclr<5>},
    {"BSET6", M::Dir, _, 4, &O::opBset<6>}, {"BCLR6", M::Dir, _, 4, &O::opBclr<6>},
    {"BSET7", M::Dir, _, 4, &O::opBset<7>}, {"BCLR7", M::Dir, _, 4, &O::opBclr<7>},
    // $2x  branches, REL
    {"BRA", M::Rel, R, 3, &O::branch<&O::always>}, {"BRN", M::Rel, R, 3, &O::branch<&O::never>},
    {"BHI", M::Rel, R, 3, &O::branch<&O::hi>}, {"BLS", M::Rel, R, 3, &O::branch<&O::ls>},
    {"BCC", M::Rel, R, 3, &O::branch<&O::cc>}, {"BCS", M::Rel, R, 3, &O::branch<&O::cs>},
    {"BNE", M::Rel, R, 3, &O::branch<&O::ne>}, {"BEQ", M::Rel, R, 3, &O::branch<&O::eq>},
    {"BHCC", M::Rel, R, 3, &O::branch<&O::hcc>}, {"BHCS", M::Rel, R, 3, &O::branch<&O::hcs>},
    {"BPL", M::Rel, R, 3, &O::branch<&O::pl>}, {"BMI", M::Rel, R, 3, &O::branch<&O::mi>},
    {"BMC", M::Rel, R, 3, &O::branch<&O::mc>}, {"BMS", M::Rel, R, 3, &O::branch<&O::ms>},
    {"BIL", M::Rel, R, 3, &O::branch<&O::il>}, {"BIH", M::Rel, R, 3, &O::branch<&O::ih>},
    // $3x  read-modify-write, DIR
    {"NEG", M::Dir, _, 4, &O::rmw<T::M, &O::neg>}, {"CBEQ", M::Dir, R, 5, &O::opCbeq}, Illegal,
    {"COM", M::Dir, _, 4, &O::rmw<T::M, &O::com>}, {"LSR", M::Dir, _, 4, &O::rmw<T::M, &O::lsr>},
    {"STHX", M::Dir, _, 4, &O::opSthx}, {"ROR", M::Dir, _, 4, &O::rmw<T::M, &O::ror>},
    {"ASR", M::Dir, _, 4, &O::rmw<T::M, &O::asr>}, {"LSL", M::Dir, _, 4, &O::rmw<T::M, &O::lsl>},
    {"ROL", M::Dir, _, 4, &O::rmw<T::M, &O::rol>}, {"DEC", M::Dir, _, 4, &O::rmw<T::M, &O::dec>},
    {"DBNZ", M::Dir, R, 5, &O::opDbnz<T::M>}, {"INC", M::Dir, _, 4, &O::rmw<T::M, &O::inc>},
    {"TST", M::Dir, _, 3, &O::opTst<T::M>}, Illegal, {"CLR", M::Dir, _, 3, &O::opClr<T::M>},
    // $4x  read-modify-write, A
    {"NEGA", M::Inh, _, 1, &O::rmw<T::A, &O::neg>}, {"CBEQA", M::Imm, R, 4, &O::opCbeq},
    {"MUL", M::Inh, _, 5, &O::opMul}, {"COMA", M::Inh, _, 1, &O::rmw<T::A, &O::com>},
    {"LSRA", M::Inh, _, 1, &O::rmw<T::A, &O::lsr>}, {"LDHX", M::Imm16, _, 3, &O::opLdhx},
    {"RORA", M::Inh, _, 1, &O::rmw<T::A, &O::ror>}, {"ASRA", M::Inh, _, 1, &O::rmw<T::A, &O::asr>},
    {"LSLA", M::Inh, _, 1, &O::rmw<T::A, &O::lsl>}, {"ROLA", M::Inh, _, 1, &O::rmw<T::A, &O::rol>},
    {"DECA", M::Inh, _, 1, &O::rmw<T::A, &O::dec>}, {"DBNZA", M::Inh, R, 3, &O::opDbnz<T::A>},
    {"INCA", M::Inh, _, 1, &O::rmw<T::A, &O::inc>}, {"TSTA", M::Inh, _, 1, &O::opTst<T::A>},
    {"MOV", M::DirDir, _, 5, &O::opMov}, {"CLRA", M::Inh, _, 1, &O::opClr<T::A>},
    // $5x  read-modify-write, X
    {"NEGX", M::Inh, _, 1, &O::rmw<T::X, &O::neg>}, {"CBEQX", M::Imm, R, 4, &O::opCbeqx},
    {"DIV", M::Inh, _, 7, &O::opDiv}, {"COMX", M::Inh, _, 1, &O::rmw<T::X, &O::com>},
    {"LSRX", M::Inh, _, 1, &O::rmw<T::X, &O::lsr>}, {"LDHX", M::Dir, _, 4, &O::opLdhx},
    {"RORX", M::Inh, _, 1, &O::rmw<T::X, &O::ror>}, {"ASRX", M::Inh, _, 1, &O::rmw<T::X, &O::asr>},
    {"LSLX", M::Inh, _, 1, &O::rmw<T::X, &O::lsl>}, {"ROLX", M::Inh, _, 1, &O::rmw<T::X, &O::rol>},
    {"DECX", M::Inh, _, 1, &O::rmw<T::X, &O::dec>}, {"DBNZX", M::Inh, R, 3, &O::opDbnz<T::X>},
    {"INCX", M::Inh, _, 1, &O::rmw<T::X, &O::inc>}, {"TSTX", M::Inh, _, 1, &O::opTst<T::X>},
    {"MOV", M::DirIx, _, 4, &O::opMovPostInc}, {"CLRX", M::Inh, _, 1, &O::opClr<T::X>},
    // $6x  read-modify-write, IX1
    {"NEG", M::Ix1, _, 4, &O::rmw<T::M, &O::neg>}, {"CBEQ", M::Ix1, R, 5, &O::opCbeqPostInc},
    {"NSA", M::Inh, _, 3, &O::opNsa}, {"COM", M::Ix1, _, 4, &O::rmw<T::M, &O::com>},
    {"LSR", M::Ix1, _, 4, &O::rmw<T::M, &O::lsr>}, {"CPHX", M::Imm16, _, 3, &O::opCphx},
    {"ROR", M::Ix1, _, 4, &O::rmw<T::M, &O::ror>}, {"ASR", M::Ix1, _, 4, &O::rmw<T::M, &O::asr>},
    {"LSL", M::Ix1, _, 4, &O::rmw<T::M, &O::lsl>}, {"ROL", M::Ix1, _, 4, &O::rmw<T::M, &O::rol>},
    {"DEC", M::Ix1, _, 4, &O::rmw<T::M, &O::dec>}, {"DBNZ", M::Ix1, R, 5, &O::opDbnz<T::M>},
    {"INC", M::Ix1, _, 4, &O::rmw<T::M, &O::inc>}, {"TST", M::Ix1, _, 3, &O::opTst<T::M>},
    {"MOV", M::ImmDir, _, 4, &O::opMov}, {"CLR", M::Ix1, _, 3, &O::opClr<T::M>},
    // $7x  read-modify-write, IX
    {"NEG", M::Ix, _, 3, &O::rmw<T::M, &O::neg>}, {"CBEQ", M::Ix, R, 4, &O::opCbeqPostInc},
    {"DAA", M::Inh, _, 2, &O::opDaa}, {"COM", M::Ix, _, 3, &O::rmw<T::M, &O::com>},
    {"LSR", M::Ix, _, 3, &O::rmw<T::M, &O::lsr>}, {"CPHX", M::Dir, _, 4, &O::opCphx},
    {"ROR", M::Ix, _, 3, &O::rmw<T::M, &O::ror>}, {"ASR", M::Ix, _, 3, &O::rmw<T::M, &O::asr>},
    {"LSL", M::Ix, _, 3, &O::rmw<T::M, &O::lsl>}, {"ROL", M::Ix, _, 3, &O::rmw<T::M, &O::rol>},
    {"DEC", M::Ix, _, 3, &O::rmw<T::M, &O::dec>}, {"DBNZ", M::Ix, R, 4, &O::opDbnz<T::M>},
    {"INC", M::Ix, _, 3, &O::rmw<T::M, &O::inc>}, {"TST", M::Ix, _, 2, &O::opTst<T::M>},
    {"MOV", M::IxDir, _, 4, &O::opMovPostInc}, {"CLR", M::Ix, _, 2, &O::opClr<T::M>},
    // $8x  control, stack
    {"RTI", M::Inh, _, 7, &O::opRti}, {"RTS", M::Inh, _, 4, &O::opRts}, Illegal,
    {"SWI", M::Inh, _, 9, &O::opSwi}, {"TAP", M::Inh, _, 2, &O::opTap}, {"TPA", M::Inh, _, 1, &O::opTpa},
    {"PULA", M::Inh, _, 2, &O::opPula}, {"PSHA", M::Inh, _, 2, &O::opPsha},
    {"PULX", M::Inh, _, 2, &O::opPulx}, {"PSHX", M::Inh, _, 2, &O::opPshx},
    {"PULH", M::Inh, _, 2, &O::opPulh}, {"PSHH", M::Inh, _, 2, &O::opPshh},
    {"CLRH", M::Inh, _, 1, &O::opClrh}, Illegal,
    {"STOP", M::Inh, _, 1, &O::opStop}, {"WAIT", M::Inh, _, 1, &O::opWait},
    // $9x  signed branches, control ($9E is the prefix of the SP page)
    {"BGE", M::Rel, R, 3, &O::branch<&O::ge>}, {"BLT", M::Rel, R, 3, &O::branch<&O::lt>},
    {"BGT", M::Rel, R, 3, &O::branch<&O::gt>}, {"BLE", M::Rel, R, 3, &O::branch<&O::le>},
    {"TXS", M::Inh, _, 2, &O::opTxs}, {"TSX", M::Inh, _, 2, &O::opTsx}, Illegal,
    {"TAX", M::Inh, _, 1, &O::opTax}, {"CLC", M::Inh, _, 1, &O::opClc}, {"SEC", M::Inh, _, 1, &O::opSec},
    {"CLI", M::Inh, _, 2, &O::opCli}, {"SEI", M::Inh, _, 2, &O::opSei}, {"RSP", M::Inh, _, 1, &O::opRsp},
    {"NOP", M::Inh, _, 1, &O::opNop}, Illegal, {"TXA", M::Inh, _, 1, &O::opTxa},
    // $Ax  IMM
    {"SUB", M::Imm, _, 2, &O::opSub}, {"CMP", M::Imm, _, 2, &O::opCmp},
    {"SBC", M::Imm, _, 2, &O::opSbc}, {"CPX", M::Imm, _, 2, &O::opCpx},
    {"AND", M::Imm, _, 2, &O::opAnd}, {"BIT", M::Imm, _, 2, &O::opBit},
    {"LDA", M::Imm, _, 2, &O::opLda}, {"AIS", M::Imm, _, 2, &O::opAis},
    {"EOR", M::Imm, _, 2, &O::opEor}, {"ADC", M::Imm, _, 2, &O::opAdc},
    {"ORA", M::Imm, _, 2, &O::opOra}, {"ADD", M::Imm, _, 2, &O::opAdd}, Illegal,
    {"BSR", M::Rel, R, 4, &O::opBsr}, {"LDX", M::Imm, _, 2, &O::opLdx}, {"AIX", M::Imm, _, 2, &O::opAix},
    // $Bx  DIR
    {"SUB", M::Dir, _, 3, &O::opSub}, {"CMP", M::Dir, _, 3, &O::opCmp},
    {"SBC", M::Dir, _, 3, &O::opSbc}, {"CPX", M::Dir, _, 3, &O::opCpx},
    {"AND", M::Dir, _, 3, &O::opAnd}, {"BIT", M::Dir, _, 3, &O::opBit},
    {"LDA", M::Dir, _, 3, &O::opLda}, {"STA", M::Dir, _, 3, &O::opSta},
    {"EOR", M::Dir, _, 3, &O::opEor}, {"ADC", M::Dir, _, 3, &O::opAdc},
    {"ORA", M::Dir, _, 3, &O::opOra}, {"ADD", M::Dir, _, 3, &O::opAdd},
    {"JMP", M::Dir, _, 2, &O::opJmp}, {"JSR", M::Dir, _, 4, &O::opJsr},
    {"LDX", M::Dir, _, 3, &O::opLdx}, {"STX", M::Dir, _, 3, &O::opStx},
    // $Cx  EXT
    {"SUB", M::Ext, _, 4, &O::opSub}, {"CMP", M::Ext, _, 4, &O::opCmp},
    {"SBC", M::Ext, _, 4, &O::opSbc}, {"CPX", M::Ext, _, 4, &O::opCpx},
    {"AND", M::Ext, _, 4, &O::opAnd}, {"BIT", M::Ext, _, 4, &O::opBit},
    {"LDA", M::Ext, _, 4, &O::opLda}, {"STA", M::Ext, _, 4, &O::opSta},
    {"EOR", M::Ext, _, 4, &O::opEor}, {"ADC", M::Ext, _, 4, &O::opAdc},
    {"ORA", M::Ext, _, 4, &O::opOra}, {"ADD", M::Ext, _, 4, &O::opAdd},
    {"JMP", M::Ext, _, 3, &O::opJmp}, {"JSR", M::Ext, _, 5, &O::opJsr},
    {"LDX", M::Ext, _, 4, &O::opLdx}, {"STX", M::Ext, _, 4, &O::opStx},
    // $Dx  IX2
    {"SUB", M::Ix2, _, 4, &O::opSub}, {"CMP", M::Ix2, _, 4, &O::opCmp},
    {"SBC", M::Ix2, _, 4, &O::opSbc}, {"CPX", M::Ix2, _, 4, &O::opCpx},
    {"AND", M::Ix2, _, 4, &O::opAnd}, {"BIT", M::Ix2, _, 4, &O::opBit},
    {"LDA", M::Ix2, _, 4, &O::opLda}, {"STA", M::Ix2, _, 4, &O::opSta},
    {"EOR", M::Ix2, _, 4, &O::opEor}, {"ADC", M::Ix2, _, 4, &O::opAdc},
    {"ORA", M::Ix2, _, 4, &O::opOra}, {"ADD", M::Ix2, _, 4, &O::opAdd},
    {"JMP", M::Ix2, _, 4, &O::opJmp}, {"JSR", M::Ix2, _, 6, &O::opJsr},
    {"LDX", M::Ix2, _, 4, &O::opLdx}, {"STX", M::Ix2, _, 4, &O::opStx},
    // $Ex  IX1
    {"SUB", M::Ix1, _, 3, &O::opSub}, {"CMP", M::Ix1, _, 3, &O::opCmp},
    {"SBC", M::Ix1, _, 3, &O::opSbc}, {"CPX", M::Ix1, _, 3, &O::opCpx},
    {"AND", M::Ix1, _, 3, &O::opAnd}, {"BIT", M::Ix1, _, 3, &O::opBit},
    {"LDA", M::Ix1, _, 3, &O::opLda}, {"STA", M::Ix1, _, 3, &O::opSta},
    {"EOR", M::Ix1, _, 3, &O::opEor}, {"ADC", M::Ix1, _, 3, &O::opAdc},
    {"ORA", M::Ix1, _, 3, &O::opOra}, {"ADD", M::Ix1, _, 3, &O::opAdd},
    {"JMP", M::Ix1, _, 3, &O::opJmp}, {"JSR", M::Ix1, _, 5, &O::opJsr},
    {"LDX", M::Ix1, _, 3, &O::opLdx}, {"STX", M::Ix1, _, 3, &O::opStx},
    // $Fx  IX
    {"SUB", M::Ix, _, 2, &O::opSub}, {"CMP", M::Ix, _, 2, &O::opCmp},
    {"SBC", M::Ix, _, 2, &O::opSbc}, {"CPX", M::Ix, _, 2, &O::opCpx},
    {"AND", M::Ix, _, 2, &O::opAnd}, {"BIT", M::Ix, _, 2, &O::opBit},
    {"LDA", M::Ix, _, 2, &O::opLda}, {"STA", M::Ix, _, 2, &O::opSta},
    {"EOR", M::Ix, _, 2, &O::opEor}, {"ADC", M::Ix, _, 2, &O::opAdc},
    {"ORA", M::Ix, _, 2, &O::opOra}, {"ADD", M::Ix, _, 2, &O::opAdd},
    {"JMP", M::Ix, _, 2, &O::opJmp}, {"JSR", M::Ix, _, 4, &O::opJsr},
    {"LDX", M::Ix, _, 2, &O::opLdx}, {"STX", M::Ix, _, 2, &O::opStx},
}};
// clang-format on

// The page behind $9E: the SP-indexed forms of rows $6x (SP1), $Dx (SP2) and
// $Ex (SP1), one cycle longer than their H:X-indexed counterparts.
std::array<OpcodeInfo, 256> Cpu08Ops::makePage9E()
{
    std::array<OpcodeInfo, 256> page;
    page.fill(Illegal);
    // clang-format off
    const struct { std::uint8_t code; OpcodeInfo info; } forms[] = {
        {0x60, {"NEG", M::Sp1, _, 5, &O::rmw<T::M, &O::neg>}}, {0x61, {"CBEQ", M::Sp1, R, 6, &O::opCbeq}},
        {0x63, {"COM", M::Sp1, _, 5, &O::rmw<T::M, &O::com>}}, {0x64, {"LSR", M::Sp1, _, 5, &O::rmw<T::M, &O::lsr>}},
        {0x66, {"ROR", M::Sp1, _, 5, &O::rmw<T::M, &O::ror>}}, {0x67, {"ASR", M::Sp1, _, 5, &O::rmw<T::M, &O::asr>}},
        {0x68, {"LSL", M::Sp1, _, 5, &O::rmw<T::M, &O::lsl>}}, {0x69, {"ROL", M::Sp1, _, 5, &O::rmw<T::M, &O::rol>}},
        {0x6A, {"DEC", M::Sp1, _, 5, &O::rmw<T::M, &O::dec>}}, {0x6B, {"DBNZ", M::Sp1, R, 6, &O::opDbnz<T::M>}},
        {0x6C, {"INC", M::Sp1, _, 5, &O::rmw<T::M, &O::inc>}}, {0x6D, {"TST", M::Sp1, _, 4, &O::opTst<T::M>}},
        {0x6F, {"CLR", M::Sp1, _, 4, &O::opClr<T::M>}},
    };
    // clang-format on
    for (const auto& f : forms)
        page[f.code] = f.info;
    // clang-format off
    const struct { std::uint8_t column; const char* mnemonic; Exec exec; } alu[] = {
        {0x0, "SUB", &O::opSub}, {0x1, "CMP", &O::opCmp}, {0x2, "SBC", &O::opSbc}, {0x3, "CPX", &O::opCpx},
        {0x4, "AND", &O::opAnd}, {0x5, "BIT", &O::opBit}, {0x6, "LDA", &O::opLda}, {0x7, "STA", &O::opSta},
        {0x8, "EOR", &O::opEor}, {0x9, "ADC", &O::opAdc}, {0xA, "ORA", &O::opOra}, {0xB, "ADD", &O::opAdd},
        {0xE, "LDX", &O::opLdx}, {0xF, "STX", &O::opStx},
    };
    // clang-format on
    for (const auto& a : alu) {
        page[0xD0 | a.column] = {a.mnemonic, M::Sp2, _, 5, a.exec};
        page[0xE0 | a.column] = {a.mnemonic, M::Sp1, _, 4, a.exec};
    }
    return page;
}

const std::array<OpcodeInfo, 256> Cpu08Ops::page9E = Cpu08Ops::makePage9E();

const OpcodeInfo& opcodeInfo(std::uint16_t opcode)
{
    if (opcode <= 0xFF)
        return Cpu08Ops::page0[opcode];
    if ((opcode >> 8) == 0x9E)
        return Cpu08Ops::page9E[opcode & 0xFF];
    return Illegal;
}

int instructionLength(std::uint16_t opcode)
{
    const OpcodeInfo& info = opcodeInfo(opcode);
    // clang-format off
    static constexpr std::array<int, 15> operandBytes = {
        0,  // Inh
        1,  // Imm
        2,  // Imm16
        1,  // Dir
        2,  // Ext
        0,  // Ix
        1,  // Ix1
        2,  // Ix2
        1,  // Sp1
        2,  // Sp2
        0,  // Rel
        2,  // DirDir
        2,  // ImmDir
        1,  // DirIx
        1,  // IxDir
    };
    // clang-format on
    return (opcode > 0xFF ? 2 : 1) + operandBytes[std::size_t(info.mode)] + (info.rel ? 1 : 0);
}

}  // namespace sim
