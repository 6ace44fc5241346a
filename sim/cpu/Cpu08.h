#pragma once

#include "sim/cpu/Bus.h"

#include <cstdint>

namespace sim {

struct Operand;
struct OpcodeInfo;

// Condition code register bits: V 1 1 H I N Z C.
namespace ccr {
inline constexpr std::uint8_t C = 0x01;
inline constexpr std::uint8_t Z = 0x02;
inline constexpr std::uint8_t N = 0x04;
inline constexpr std::uint8_t I = 0x08;
inline constexpr std::uint8_t H = 0x10;
inline constexpr std::uint8_t V = 0x80;
inline constexpr std::uint8_t Ones = 0x60;  // bits 6 and 5 always read 1
}  // namespace ccr

struct Cpu08Registers {
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t h = 0;
    std::uint8_t ccr = ccr::Ones | ccr::I;
    std::uint16_t sp = 0x00FF;
    std::uint16_t pc = 0;

    std::uint16_t hx() const { return std::uint16_t(h << 8 | x); }
    void setHx(std::uint16_t v)
    {
        h = std::uint8_t(v >> 8);
        x = std::uint8_t(v);
    }
    bool operator==(const Cpu08Registers&) const = default;
};

enum class Cpu08State {
    Running,
    Waiting,        // after WAIT: nothing here raises an interrupt to end it
    Stopped,        // after STOP
    IllegalOpcode,  // the chip would take an illegal-opcode reset here
};

// The CPU08 core of the 68HC08 family: every opcode of the opcode map with
// its addressing modes, condition codes and bus cycles (Opcodes.cpp holds
// the map as a table).
//
// Time: the core counts bus cycles in cycles(). An instruction that starts at
// cycle t and takes n cycles ends at t + n, and all of its bus accesses
// (operand fetches included) are presented to the bus at t + n. Real silicon
// spreads them over the instruction's last cycles, at most a few cycles
// earlier; that is far below anything the chip's timing depends on (a bit on
// the monitor line is 256 cycles, the shortest flash time 3). It also means
// that an instruction which ends at or before a limit has done everything it
// does by then, which lets a caller run the core up to an exact time.
//
// Interrupts other than SWI are not modelled (a loader runs with I set and
// polls its line); WAIT and STOP halt the core for good.
class Cpu08 {
public:
    explicit Cpu08(Bus& bus)
        : bus_(bus)
    { }

    // The state after a reset: SP $00FF, I set, H clear, PC from $FFFE.
    void reset();

    Cpu08Registers& regs() { return r_; }
    const Cpu08Registers& regs() const { return r_; }

    Cycles cycles() const { return cycles_; }
    void setCycles(Cycles c) { cycles_ = c; }

    Cpu08State state() const { return state_; }
    // Lets a halted core run again (from regs().pc).
    void setRunning() { state_ = Cpu08State::Running; }

    // Bus cycles the instruction at PC will take; 0 when the core is halted.
    int nextCycles() const;
    // Executes the instruction at PC; returns its bus cycles, 0 when halted.
    int step();

    // Opcode of the last instruction executed (0x9Exx for the SP-indexed page).
    std::uint16_t lastOpcode() const { return lastOpcode_; }

private:
    friend struct Cpu08Ops;

    std::uint8_t read(std::uint16_t address) { return bus_.read(address, accessAt_); }
    void write(std::uint16_t address, std::uint8_t v) { bus_.write(address, v, accessAt_); }
    std::uint8_t fetch() { return read(r_.pc++); }
    void push(std::uint8_t v) { write(r_.sp--, v); }
    std::uint8_t pull() { return read(++r_.sp); }
    std::uint16_t opcodeAt(std::uint16_t pc) const;
    Operand decode(const OpcodeInfo& info);

    Bus& bus_;
    Cpu08Registers r_;
    Cycles cycles_ = 0;
    Cycles accessAt_ = 0;
    Cpu08State state_ = Cpu08State::Running;
    bool irqHigh_ = true;  // the IRQ pin as BIH and BIL read it: high, as when unconnected
    std::uint16_t lastOpcode_ = 0;
};

}  // namespace sim
