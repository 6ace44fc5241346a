/*
 * Carries out the CPU08 instructions on a core and an operand that has already been decoded. A
 * handler takes its input from the registers, the immediate value or the bus, computes the result,
 * often through a shared helper such as add(), sub() or shifted(), and puts it back in a register
 * or memory. The handlers keep no state of their own: registers, condition codes and halt state
 * live in the Cpu08, whose friend declaration opens its private members to them. Flags set by one
 * instruction are the input of later branches and carry chains, so which flags a handler leaves
 * alone matters as much as which it sets. No handler advances the cycle count.
 */
#pragma once

// Used by Opcodes.cpp only: the instructions' semantics, bound to opcodes by
// the opcode map there.

#include "sim/cpu/Cpu08.h"
#include "sim/cpu/Opcodes.h"

#include <array>

namespace sim {

// What each instruction does, as the CPU08 reference manual gives it. The
// opcode map below binds them to opcodes, addressing modes and cycles.
struct Cpu08Ops {
    using Exec = void (*)(Cpu08&, const Operand&);

    // ---- condition codes
    static void flag(Cpu08& c, std::uint8_t mask, bool on)
    {
        // Bits outside the mask keep their value, so bits 6 and 5 stay 1. opTap and opRti replace
        // the whole register and therefore put ccr::Ones back themselves.
        c.r_.ccr = std::uint8_t(on ? c.r_.ccr | mask : c.r_.ccr & ~mask);
    }
    // With several bits in the mask this is true when at least one of them is set; hi() and ls()
    // rely on that to test C and Z together.
    static bool isSet(const Cpu08& c, std::uint8_t mask) { return (c.r_.ccr & mask) != 0; }
    static void nz(Cpu08& c, std::uint8_t v)
    {
        flag(c, ccr::N, v & 0x80);
        flag(c, ccr::Z, v == 0);
    }
    // C and H are left alone, so a carry survives the loads and stores between two steps of a
    // multi-byte addition.
    static void nzv0(Cpu08& c, std::uint8_t v)
    {
        nz(c, v);
        flag(c, ccr::V, false);
    }
    // Z needs all 16 bits to be zero: $0100 has a zero low byte but leaves Z clear.
    static void nzv0Word(Cpu08& c, std::uint16_t v)
    {
        flag(c, ccr::N, v & 0x8000);
        flag(c, ccr::Z, v == 0);
        flag(c, ccr::V, false);
    }
    // Shifts and rotates: V is N exclusive-or C of the result.
    static std::uint8_t shifted(Cpu08& c, std::uint8_t r, bool carry)
    {
        flag(c, ccr::C, carry);
        nz(c, r);
        // N must already be that of the result, so nz() has to run first. LSL of $40 gives $80
        // without a carry: N is 1 and C is 0, so V is set.
        flag(c, ccr::V, isSet(c, ccr::N) != carry);
        return r;
    }

    // ---- operands
    static std::uint8_t operand(Cpu08& c, const Operand& o)
    {
        // An immediate operand causes no bus read here; otherwise each call is one read at o.ea,
        // so a handler that needs the value twice has to keep it, as opMov does.
        return o.immediate ? std::uint8_t(o.value) : c.read(o.ea);
    }
    static std::uint16_t operandWord(Cpu08& c, const Operand& o)
    {
        if (o.immediate)
            return o.value;
        // The high byte is at the lower address. It is read in a statement of its own because C++
        // does not fix the order in which the two sides of | are evaluated. The address of the low
        // byte wraps from $FFFF to $0000.
        const std::uint8_t hi = c.read(o.ea);
        return std::uint16_t(hi << 8 | c.read(std::uint16_t(o.ea + 1)));
    }
    // Where an instruction finds its byte: in a register, or for M on the bus at o.ea. The choice
    // is made at compile time, so the A and X forms make no bus access.
    enum class Target { A, X, M };
    template <Target T>
    static std::uint8_t load(Cpu08& c, const Operand& o)
    {
        if constexpr (T == Target::A)
            return c.r_.a;
        else if constexpr (T == Target::X)
            return c.r_.x;
        else
            return c.read(o.ea);
    }
    template <Target T>
    static void store(Cpu08& c, const Operand& o, std::uint8_t v)
    {
        if constexpr (T == Target::A)
            c.r_.a = v;
        else if constexpr (T == Target::X)
            c.r_.x = v;
        else
            c.write(o.ea, v);
    }
    static void pushPc(Cpu08& c)
    {
        // The low byte goes first, which leaves the high byte at the lower address. With PC $1234
        // and SP $00FF, $34 lands at $00FF, $12 at $00FE, and SP ends at $00FD.
        c.push(std::uint8_t(c.r_.pc));
        c.push(std::uint8_t(c.r_.pc >> 8));
    }
    static void pullPc(Cpu08& c)
    {
        // Reverses pushPc(), high byte first. Each pull moves SP, so the two must not share one
        // expression, where their order would be open.
        const std::uint8_t hi = c.pull();
        c.r_.pc = std::uint16_t(hi << 8 | c.pull());
    }

    // ---- arithmetic
    static std::uint8_t add(Cpu08& c, std::uint8_t a, std::uint8_t m, bool carry)
    {
        const auto r = std::uint8_t(a + m + carry);
        // Bit n is the carry out of bit n, found from the operands and the result, so a carry in
        // is covered too. For $7F + $01 = $80 this is $7F: bit 3 sets H and bit 7 leaves C clear,
        // while V is set because two positive numbers gave a negative one.
        const int carries = (a & m) | (m & ~r) | (~r & a);
        flag(c, ccr::H, carries & 0x08);
        flag(c, ccr::V, ((a & m & ~r) | (~a & ~m & r)) & 0x80);
        flag(c, ccr::C, carries & 0x80);
        nz(c, r);
        return r;
    }
    static std::uint8_t sub(Cpu08& c, std::uint8_t a, std::uint8_t m, bool borrow)
    {
        const auto r = std::uint8_t(a - m - borrow);
        // V means the signed result does not fit, C that an unsigned borrow was needed: $10 - $20
        // gives $F0 with C set and V clear. H is not touched.
        flag(c, ccr::V, ((a & ~m & ~r) | (~a & m & r)) & 0x80);
        flag(c, ccr::C, ((~a & m) | (m & r) | (r & ~a)) & 0x80);
        nz(c, r);
        return r;
    }

    // ---- accumulator and index register with a memory operand
    static void opSub(Cpu08& c, const Operand& o) { c.r_.a = sub(c, c.r_.a, operand(c, o), false); }
    // Only the flags of the subtraction are kept, for a conditional branch to test; opCpx does the
    // same with X.
    static void opCmp(Cpu08& c, const Operand& o) { sub(c, c.r_.a, operand(c, o), false); }
    // C goes in as the borrow of the byte below, so a multi-byte subtraction works from the lowest
    // byte upwards.
    static void opSbc(Cpu08& c, const Operand& o) { c.r_.a = sub(c, c.r_.a, operand(c, o), isSet(c, ccr::C)); }
    static void opCpx(Cpu08& c, const Operand& o) { sub(c, c.r_.x, operand(c, o), false); }
    static void opAnd(Cpu08& c, const Operand& o) { nzv0(c, c.r_.a &= operand(c, o)); }
    static void opBit(Cpu08& c, const Operand& o) { nzv0(c, c.r_.a & operand(c, o)); }
    static void opLda(Cpu08& c, const Operand& o) { nzv0(c, c.r_.a = operand(c, o)); }
    static void opSta(Cpu08& c, const Operand& o)
    {
        c.write(o.ea, c.r_.a);
        nzv0(c, c.r_.a);
    }
    static void opEor(Cpu08& c, const Operand& o) { nzv0(c, c.r_.a ^= operand(c, o)); }
    static void opAdc(Cpu08& c, const Operand& o) { c.r_.a = add(c, c.r_.a, operand(c, o), isSet(c, ccr::C)); }
    static void opOra(Cpu08& c, const Operand& o) { nzv0(c, c.r_.a |= operand(c, o)); }
    static void opAdd(Cpu08& c, const Operand& o) { c.r_.a = add(c, c.r_.a, operand(c, o), false); }
    static void opLdx(Cpu08& c, const Operand& o) { nzv0(c, c.r_.x = operand(c, o)); }
    static void opStx(Cpu08& c, const Operand& o)
    {
        c.write(o.ea, c.r_.x);
        nzv0(c, c.r_.x);
    }
    static void opJmp(Cpu08& c, const Operand& o) { c.r_.pc = o.ea; }
    static void opJsr(Cpu08& c, const Operand& o)
    {
        // The PC is pushed as it stands, so the operand bytes must have been fetched by now for
        // RTS to return to the next instruction.
        pushPc(c);
        c.r_.pc = o.ea;
    }
    static void opBsr(Cpu08& c, const Operand& o)
    {
        pushPc(c);
        c.r_.pc = o.target;
    }
    // The immediate byte is signed: $FE moves SP down by 2. The sum wraps at 16 bits and no flag
    // changes; opAix treats H:X the same way.
    static void opAis(Cpu08& c, const Operand& o) { c.r_.sp = std::uint16_t(c.r_.sp + std::int8_t(o.value)); }
    static void opAix(Cpu08& c, const Operand& o) { c.r_.setHx(std::uint16_t(c.r_.hx() + std::int8_t(o.value))); }

    // ---- read-modify-write (A, X or memory)
    static std::uint8_t neg(Cpu08& c, std::uint8_t v)
    {
        const auto r = std::uint8_t(-v);
        // $80 is the one value whose negation does not fit and comes back as $80. C is the borrow
        // of 0 - v, clear only for v = 0.
        flag(c, ccr::V, r == 0x80);
        flag(c, ccr::C, r != 0);
        nz(c, r);
        return r;
    }
    static std::uint8_t com(Cpu08& c, std::uint8_t v)
    {
        const auto r = std::uint8_t(~v);
        nzv0(c, r);
        flag(c, ccr::C, true);
        return r;
    }
    static std::uint8_t lsr(Cpu08& c, std::uint8_t v) { return shifted(c, std::uint8_t(v >> 1), v & 1); }
    // Bit 7 is copied back in to keep the sign: $81 becomes $C0 with C set.
    static std::uint8_t asr(Cpu08& c, std::uint8_t v) { return shifted(c, std::uint8_t(v >> 1 | (v & 0x80)), v & 1); }
    static std::uint8_t lsl(Cpu08& c, std::uint8_t v) { return shifted(c, std::uint8_t(v << 1), v & 0x80); }
    static std::uint8_t ror(Cpu08& c, std::uint8_t v)
    {
        // The old C is read while the argument is built, before shifted() overwrites it with the
        // bit that drops out.
        return shifted(c, std::uint8_t(v >> 1 | (isSet(c, ccr::C) ? 0x80 : 0)), v & 1);
    }
    static std::uint8_t rol(Cpu08& c, std::uint8_t v)
    {
        return shifted(c, std::uint8_t(v << 1 | (isSet(c, ccr::C) ? 1 : 0)), v & 0x80);
    }
    static std::uint8_t dec(Cpu08& c, std::uint8_t v)
    {
        const auto r = std::uint8_t(v - 1);
        // Overflow happens only from $80 to $7F, and in inc() only from $7F to $80. Both leave C
        // alone, so they can count a loop that carries C from pass to pass.
        flag(c, ccr::V, r == 0x7F);
        nz(c, r);
        return r;
    }
    static std::uint8_t inc(Cpu08& c, std::uint8_t v)
    {
        const auto r = std::uint8_t(v + 1);
        flag(c, ccr::V, r == 0x80);
        nz(c, r);
        return r;
    }
    template <Target T, std::uint8_t (*F)(Cpu08&, std::uint8_t)>
    static void rmw(Cpu08& c, const Operand& o)
    {
        // Reads once and writes once at the same place. Taking F as a template argument yields a
        // function of type Exec for each pairing of target and operation.
        store<T>(c, o, F(c, load<T>(c, o)));
    }
    template <Target T>
    static void opTst(Cpu08& c, const Operand& o)
    {
        nzv0(c, load<T>(c, o));
    }
    template <Target T>
    static void opClr(Cpu08& c, const Operand& o)
    {
        // Written without reading the old byte first; C is left alone.
        store<T>(c, o, 0);
        nzv0(c, 0);
    }

    // ---- compare or decrement and branch, MOV
    static void opCbeq(Cpu08& c, const Operand& o)
    {
        if (c.r_.a == operand(c, o))
            c.r_.pc = o.target;
    }
    static void opCbeqx(Cpu08& c, const Operand& o)
    {
        if (c.r_.x == operand(c, o))
            c.r_.pc = o.target;
    }
    static void opCbeqPostInc(Cpu08& c, const Operand& o)
    {
        // The compare has to come first, as the increment is meant for the next pass. H:X moves on
        // whether or not the branch is taken, and no flag changes.
        opCbeq(c, o);
        c.r_.setHx(std::uint16_t(c.r_.hx() + 1));
    }
    template <Target T>
    static void opDbnz(Cpu08& c, const Operand& o)
    {
        // Starting from 0 wraps to $FF and branches, so a counter of 0 gives 256 passes. No flag
        // changes.
        const auto v = std::uint8_t(load<T>(c, o) - 1);
        store<T>(c, o, v);
        if (v != 0)
            c.r_.pc = o.target;
    }
    static void opMov(Cpu08& c, const Operand& o)
    {
        const std::uint8_t v = operand(c, o);
        c.write(o.ea2, v);
        nzv0(c, v);
    }
    static void opMovPostInc(Cpu08& c, const Operand& o)
    {
        opMov(c, o);
        c.r_.setHx(std::uint16_t(c.r_.hx() + 1));
    }

    // ---- branches
    using Cond = bool (*)(const Cpu08&);
    // After a compare this is signed "less than", right even when the subtraction overflowed: $80
    // against $01 gives $7F with N clear and V set, and -128 is indeed below 1.
    static bool nXorV(const Cpu08& c) { return isSet(c, ccr::N) != isSet(c, ccr::V); }
    static bool always(const Cpu08&) { return true; }
    static bool never(const Cpu08&) { return false; }
    // Unsigned "higher" after a compare: no borrow and not equal. gt() is the signed counterpart.
    static bool hi(const Cpu08& c) { return !isSet(c, ccr::C | ccr::Z); }
    static bool ls(const Cpu08& c) { return isSet(c, ccr::C | ccr::Z); }
    static bool cc(const Cpu08& c) { return !isSet(c, ccr::C); }
    static bool cs(const Cpu08& c) { return isSet(c, ccr::C); }
    static bool ne(const Cpu08& c) { return !isSet(c, ccr::Z); }
    static bool eq(const Cpu08& c) { return isSet(c, ccr::Z); }
    static bool hcc(const Cpu08& c) { return !isSet(c, ccr::H); }
    static bool hcs(const Cpu08& c) { return isSet(c, ccr::H); }
    static bool pl(const Cpu08& c) { return !isSet(c, ccr::N); }
    static bool mi(const Cpu08& c) { return isSet(c, ccr::N); }
    static bool mc(const Cpu08& c) { return !isSet(c, ccr::I); }
    static bool ms(const Cpu08& c) { return isSet(c, ccr::I); }
    // il() and ih() test the IRQ pin level, not a condition code.
    static bool il(const Cpu08& c) { return !c.irqHigh_; }
    static bool ih(const Cpu08& c) { return c.irqHigh_; }
    static bool ge(const Cpu08& c) { return !nXorV(c); }
    static bool lt(const Cpu08& c) { return nXorV(c); }
    static bool gt(const Cpu08& c) { return !isSet(c, ccr::Z) && !nXorV(c); }
    static bool le(const Cpu08& c) { return isSet(c, ccr::Z) || nXorV(c); }
    template <Cond F>
    static void branch(Cpu08& c, const Operand& o)
    {
        if (F(c))
            c.r_.pc = o.target;
    }

    // ---- bit manipulation in the direct page
    template <int B>
    static void opBrset(Cpu08& c, const Operand& o)
    {
        // The tested bit is copied to C whether or not the branch is taken, so code can also use
        // this to pick up a bit for a rotate.
        const bool set = (c.read(o.ea) >> B & 1) != 0;
        flag(c, ccr::C, set);
        if (set)
            c.r_.pc = o.target;
    }
    template <int B>
    static void opBrclr(Cpu08& c, const Operand& o)
    {
        const bool set = (c.read(o.ea) >> B & 1) != 0;
        flag(c, ccr::C, set);
        if (!set)
            c.r_.pc = o.target;
    }
    template <int B>
    static void opBset(Cpu08& c, const Operand& o)
    {
        // The whole byte is read and written back, so the bus sees two accesses even when the bit
        // is already set. No flag changes.
        c.write(o.ea, std::uint8_t(c.read(o.ea) | 1 << B));
    }
    template <int B>
    static void opBclr(Cpu08& c, const Operand& o)
    {
        c.write(o.ea, std::uint8_t(c.read(o.ea) & ~(1 << B)));
    }

    // ---- multiply, divide, BCD, H:X
    static void opMul(Cpu08& c, const Operand&)
    {
        // The largest product, $FF times $FF, is $FE01 and fits X:A, so no carry can arise. $10
        // times $20 is $0200: X gets $02 and A gets $00.
        const unsigned r = unsigned(c.r_.x) * c.r_.a;
        c.r_.x = std::uint8_t(r >> 8);
        c.r_.a = std::uint8_t(r);
        flag(c, ccr::H, false);
        flag(c, ccr::C, false);
    }
    // H:A / X; on overflow or divide by zero the manual calls quotient and
    // remainder indeterminate: this core leaves A and H as they were.
    static void opDiv(Cpu08& c, const Operand&)
    {
        // Taken before A and H are overwritten, since both are inputs and outputs. $0100 divided
        // by $10 leaves $10 in A and 0 in H.
        const unsigned dividend = unsigned(c.r_.h) << 8 | c.r_.a;
        // The quotient fits in a byte exactly when H is below X. The zero test comes first and
        // keeps the division from running with X = 0.
        const bool fails = c.r_.x == 0 || dividend / c.r_.x > 0xFF;
        if (!fails) {
            c.r_.a = std::uint8_t(dividend / c.r_.x);
            c.r_.h = std::uint8_t(dividend % c.r_.x);
        }
        flag(c, ccr::C, fails);
        flag(c, ccr::Z, c.r_.a == 0);
    }
    static void opNsa(Cpu08& c, const Operand&) { c.r_.a = std::uint8_t(c.r_.a << 4 | c.r_.a >> 4); }
    // Decimal adjust after ADD/ADC of BCD operands: add 6 to a nibble that
    // carried (H) or is above 9, and 6 to the upper one after a carry or when
    // the byte is above $99. V is left alone (the manual: undefined).
    static void opDaa(Cpu08& c, const Operand&)
    {
        const std::uint8_t a = c.r_.a;
        // Both tests look at A before the correction. $15 + $27 gives $3C, and adding $06 makes
        // $42; $90 + $20 gives $B0, and adding $60 makes $10 with C set for the hundred.
        const bool carry = isSet(c, ccr::C) || a > 0x99;
        std::uint8_t correction = carry ? 0x60 : 0x00;
        if (isSet(c, ccr::H) || (a & 0x0F) > 9)
            correction |= 0x06;
        c.r_.a = std::uint8_t(a + correction);
        flag(c, ccr::C, carry);
        nz(c, c.r_.a);
    }
    static void opLdhx(Cpu08& c, const Operand& o)
    {
        c.r_.setHx(operandWord(c, o));
        nzv0Word(c, c.r_.hx());
    }
    static void opSthx(Cpu08& c, const Operand& o)
    {
        c.write(o.ea, c.r_.h);
        c.write(std::uint16_t(o.ea + 1), c.r_.x);
        nzv0Word(c, c.r_.hx());
    }
    static void opCphx(Cpu08& c, const Operand& o)
    {
        const unsigned hx = c.r_.hx();
        const unsigned m = operandWord(c, o);
        const auto r = std::uint16_t(hx - m);
        // The formulas of sub() at bit 15, so the signed and unsigned branches work after a 16-bit
        // compare too. H:X itself is not changed.
        flag(c, ccr::V, ((hx & ~m & ~r) | (~hx & m & r)) & 0x8000);
        flag(c, ccr::C, ((~hx & m) | (m & r) | (r & ~hx)) & 0x8000);
        flag(c, ccr::N, r & 0x8000);
        flag(c, ccr::Z, r == 0);
    }

    // ---- stack, transfers, control
    static void opRti(Cpu08& c, const Operand&)
    {
        // Pulls in the reverse order of opSwi. H is not on the stack, so a handler that changes it
        // has to save it with PSHH and PULH.
        c.r_.ccr = c.pull() | ccr::Ones;
        c.r_.a = c.pull();
        c.r_.x = c.pull();
        pullPc(c);
    }
    static void opRts(Cpu08& c, const Operand&) { pullPc(c); }
    static void opSwi(Cpu08& c, const Operand&)
    {
        pushPc(c);
        c.push(c.r_.x);
        c.push(c.r_.a);
        c.push(c.r_.ccr);
        flag(c, ccr::I, true);
        const std::uint8_t hi = c.bus_.readVector(0xFFFC, c.accessAt_);
        c.r_.pc = std::uint16_t(hi << 8 | c.bus_.readVector(0xFFFD, c.accessAt_));
    }
    static void opTap(Cpu08& c, const Operand&) { c.r_.ccr = c.r_.a | ccr::Ones; }
    static void opTpa(Cpu08& c, const Operand&) { c.r_.a = c.r_.ccr; }
    static void opPula(Cpu08& c, const Operand&) { c.r_.a = c.pull(); }
    static void opPsha(Cpu08& c, const Operand&) { c.push(c.r_.a); }
    static void opPulx(Cpu08& c, const Operand&) { c.r_.x = c.pull(); }
    static void opPshx(Cpu08& c, const Operand&) { c.push(c.r_.x); }
    static void opPulh(Cpu08& c, const Operand&) { c.r_.h = c.pull(); }
    static void opPshh(Cpu08& c, const Operand&) { c.push(c.r_.h); }
    static void opClrh(Cpu08& c, const Operand&)
    {
        c.r_.h = 0;
        nzv0(c, 0);
    }
    static void opStop(Cpu08& c, const Operand&)
    {
        flag(c, ccr::I, false);
        c.state_ = Cpu08State::Stopped;
    }
    static void opWait(Cpu08& c, const Operand&)
    {
        flag(c, ccr::I, false);
        c.state_ = Cpu08State::Waiting;
    }
    // SP points at the next free byte, H:X at the last one pushed, hence the 1 between them here
    // and in opTsx. With SP $00FD, TSX gives $00FE.
    static void opTxs(Cpu08& c, const Operand&) { c.r_.sp = std::uint16_t(c.r_.hx() - 1); }
    static void opTsx(Cpu08& c, const Operand&) { c.r_.setHx(std::uint16_t(c.r_.sp + 1)); }
    static void opTax(Cpu08& c, const Operand&) { c.r_.x = c.r_.a; }
    static void opClc(Cpu08& c, const Operand&) { flag(c, ccr::C, false); }
    static void opSec(Cpu08& c, const Operand&) { flag(c, ccr::C, true); }
    static void opCli(Cpu08& c, const Operand&) { flag(c, ccr::I, false); }
    static void opSei(Cpu08& c, const Operand&) { flag(c, ccr::I, true); }
    // Only the low byte: the HC05-compatible reset of the stack pointer.
    static void opRsp(Cpu08& c, const Operand&) { c.r_.sp = std::uint16_t(c.r_.sp | 0x00FF); }
    static void opNop(Cpu08&, const Operand&) { }
    static void opTxa(Cpu08& c, const Operand&) { c.r_.a = c.r_.x; }
    static void illegal(Cpu08&, const Operand&) { }

    static const std::array<OpcodeInfo, 256> page0;
    static const std::array<OpcodeInfo, 256> page9E;
    static std::array<OpcodeInfo, 256> makePage9E();
};

}  // namespace sim
