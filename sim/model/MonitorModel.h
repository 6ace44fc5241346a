#pragma once

#include "part/Part.h"
#include "sim/core/Violation.h"
#include "sim/model/ByteMachine.h"

#include <functional>

namespace sim {

// The ROM monitor of the 68HC908GP32 as the host sees it: after power-on
// eight security bytes, then the commands READ, WRITE, IWRITE, IREAD,
// READSP and RUN. Every byte it takes is echoed.
class MonitorModel : public ByteMachine {
public:
    // The monitor's stack pointer after reset; READSP answers SP + 1, where
    // the register frame (H, CCR, A, X, PCH, PCL) begins.
    static constexpr std::uint16_t ResetStackPointer = part::Gp32.resetStackPointer;
    static constexpr Registers ResetFrame{0x00, 0x68, 0x00, 0x00, 0xFE3C};

    // Called when RUN has been echoed, with the restored registers.
    using RunHandler = std::function<void(Cycles at, const Registers& regs, std::uint16_t sp)>;
    // Called for each host byte that the monitor took after RUN.
    using AfterRun = std::function<void(Cycles start, std::uint8_t byte)>;

    // The lowest byte of the monitor's stack: what lies from here up to its
    // stack pointer is its working stack, which a host write would corrupt.
    static constexpr std::uint16_t StackBottom = part::Gp32.monitorStack.first;

    // `bus`: the target's, for the times in its reports.
    explicit MonitorModel(TargetMemory& memory, const BusClock& bus = StandardBus);

    // Where the host's breaches of the monitor's rules are recorded: a byte
    // that starts while the monitor sends or within one bit time after its
    // last byte ended, a write into its working stack.
    void setViolations(Violations* violations) { violations_ = violations; }

    void setRunHandler(RunHandler handler) { onRun_ = std::move(handler); }
    void setAfterRun(AfterRun handler) { afterRun_ = std::move(handler); }

    // Reset in monitor mode: waits for the security bytes; the frame holds
    // the registers of reset. `stackPointer` moves the frame (tests).
    void powerOn(std::uint16_t stackPointer = ResetStackPointer);
    // The running program gave the chip back (see MonitorEntry). After a
    // reset that was no power-on, a part once unlocked stays unlocked.
    void enter(const MonitorEntry& entry);
    bool securityPassed() const { return securityCount_ == SecuritySize; }
    bool ran() const { return ran_; }
    // The RAM bytes that WRITE and IWRITE have written, over every power-on.
    long bytesWritten() const { return bytesWritten_; }

private:
    struct Command {
        std::uint8_t opcode;
        int operands;
        void (MonitorModel::*act)(Cycles echoEnd);
    };
    static const Command Commands[];

    void resetState();
    void writeResetFrame();
    void onByte(const Received& rx) override;
    void checkTiming(const Received& rx);
    void checkStackWrite(std::uint16_t address, std::uint8_t value, const char* command);
    void record(Violation::Kind kind, Cycles at, std::uint8_t byte, std::string text);
    void takeSecurityByte(std::uint8_t byte, Cycles echoEnd);
    void takeCommandByte(std::uint8_t byte, Cycles echoEnd);
    Cycles reply(Cycles after, std::uint8_t byte) { return send(after + Turnaround, byte); }
    std::uint16_t operandAddress() const { return std::uint16_t(operands_[0] << 8 | operands_[1]); }

    void read(Cycles echoEnd);
    void write(Cycles echoEnd);
    void indexedWrite(Cycles echoEnd);
    void indexedRead(Cycles echoEnd);
    void readSp(Cycles echoEnd);
    void run(Cycles echoEnd);

    TargetMemory& memory_;
    BusClock bus_;
    Violations* violations_ = nullptr;
    Cycles commandStart_ = 0;  // start of the last host byte taken
    RunHandler onRun_;
    AfterRun afterRun_;
    std::uint16_t sp_ = ResetStackPointer;
    SecurityBytes received_{};
    std::size_t securityCount_ = 0;
    const Command* command_ = nullptr;  // being collected
    int operandCount_ = 0;
    std::uint8_t operands_[3] = {};
    std::uint16_t lastAddress_ = 0;  // last address accessed (IWRITE, IREAD go on from it)
    bool ran_ = false;
    bool keepUnlocked_ = false;
    long bytesWritten_ = 0;
};

}  // namespace sim
