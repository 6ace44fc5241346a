#include "sim/model/MonitorModel.h"

#include "sim/core/Text.h"

#include <cstdio>

namespace sim {

namespace {
// Bit 6 of RAM $0040: set by the monitor when the security bytes matched.
constexpr std::uint16_t SecurityStatus = part::Gp32.securityStatus;
constexpr std::uint8_t SecurityOk = part::Gp32.securityOkBit;
// The break the monitor sends after the security bytes: ten bit times low,
// which a UART takes as a $00 byte.
constexpr std::uint8_t Break = 0x00;

}  // namespace

// clang-format off
const MonitorModel::Command MonitorModel::Commands[] = {
    {0x4A, 2, &MonitorModel::read},          // READ hi lo -> data
    {0x49, 3, &MonitorModel::write},         // WRITE hi lo data
    {0x19, 1, &MonitorModel::indexedWrite},  // IWRITE data
    {0x1A, 0, &MonitorModel::indexedRead},   // IREAD -> data data
    {0x0C, 0, &MonitorModel::readSp},        // READSP -> hi lo
    {0x28, 0, &MonitorModel::run},           // RUN
};
// clang-format on

MonitorModel::MonitorModel(TargetMemory& memory, const BusClock& bus)
    : memory_(memory)
    , bus_(bus)
{ }

void MonitorModel::powerOn(std::uint16_t stackPointer)
{
    memory_.clearRam();
    memory_.setFlashLocked(true);
    memory_.reset();
    keepUnlocked_ = false;
    resetState();
    sp_ = stackPointer;
    writeResetFrame();
}

void MonitorModel::enter(const MonitorEntry& entry)
{
    resetState();
    if (entry.kind == MonitorEntry::Kind::Swi) {
        // The monitor's SWI handler: PSHH, then a break, then commands.
        securityCount_ = SecuritySize;
        memory_.write(entry.sp, entry.h);
        sp_ = std::uint16_t(entry.sp - 1);
        send(entry.at + Turnaround, Break);
        return;
    }
    memory_.reset();
    keepUnlocked_ = !memory_.flashLocked();
    sp_ = ResetStackPointer;
    writeResetFrame();
}

// The line and the command state start over.
void MonitorModel::resetState()
{
    clearLine();
    securityCount_ = 0;
    command_ = nullptr;
    operandCount_ = 0;
    lastAddress_ = 0;
    ran_ = false;
}

void MonitorModel::writeResetFrame()
{
    const std::uint16_t frame = std::uint16_t(sp_ + 1);
    const std::uint8_t bytes[] = {ResetFrame.h,
                                  ResetFrame.ccr,
                                  ResetFrame.a,
                                  ResetFrame.x,
                                  std::uint8_t(ResetFrame.pc >> 8),
                                  std::uint8_t(ResetFrame.pc)};
    for (int i = 0; i < 6; ++i)
        memory_.write(std::uint16_t(frame + i), bytes[i]);
}

void MonitorModel::onByte(const Received& rx)
{
    if (ran_) {
        if (afterRun_)
            afterRun_(rx.start, rx.value);
        return;
    }
    checkTiming(rx);
    commandStart_ = rx.start;
    const Cycles echoEnd = send(rx.end + Turnaround, rx.value);
    if (!securityPassed())
        takeSecurityByte(rx.value, echoEnd);
    else
        takeCommandByte(rx.value, echoEnd);
}

// The line is half duplex, and the data sheets ask the host to wait one
// bit time after each echo before the next byte; the monitor's data and its
// break are bytes on the same line.
void MonitorModel::checkTiming(const Received& rx)
{
    const Cycles lastEnd = sendingUntil();
    if (lastEnd == 0 || rx.start >= lastEnd + ownBitTime())
        return;
    const std::string what = "host byte " + hex2(rx.value) + " began at " + millis(rx.start, bus_);
    if (rx.start < lastEnd)
        record(Violation::Kind::MonitorTooSoon, rx.start, rx.value,
               what + " while the monitor was sending until " + millis(lastEnd, bus_));
    else
        record(Violation::Kind::MonitorTooSoon, rx.start, rx.value,
               what + ", " + std::to_string(rx.start - lastEnd)
                   + " cycles after the monitor's last byte: it waits one bit time (" + std::to_string(ownBitTime())
                   + " cycles)");
}

// Below the stack pointer lies what the monitor pushes while it works; the
// frame at SP + 1 and above is the host's to change.
void MonitorModel::checkStackWrite(std::uint16_t address, std::uint8_t value, const char* command)
{
    if (address < StackBottom || address > sp_)
        return;
    record(Violation::Kind::MonitorStack, commandStart_, value,
           std::string(command) + " of " + hex2(value) + " to " + hex4(address) + ", in the monitor's working stack ("
               + hex4(StackBottom) + "-" + hex4(sp_) + ", below the frame at " + hex4(sp_ + 1) + ")");
}

void MonitorModel::record(Violation::Kind kind, Cycles at, std::uint8_t byte, std::string text)
{
    if (violations_)
        violations_->push_back({kind, at, byte, std::move(text)});
}

void MonitorModel::takeSecurityByte(std::uint8_t byte, Cycles echoEnd)
{
    received_[securityCount_++] = byte;
    if (!securityPassed())
        return;
    const bool match = received_ == memory_.securityBytes() || keepUnlocked_;
    memory_.setFlashLocked(!match);
    const std::uint8_t status = memory_.read(SecurityStatus);
    memory_.write(SecurityStatus, match ? status | SecurityOk : status & ~SecurityOk);
    reply(echoEnd, Break);
}

void MonitorModel::takeCommandByte(std::uint8_t byte, Cycles echoEnd)
{
    if (!command_) {
        for (const auto& c : Commands)
            if (c.opcode == byte)
                command_ = &c;
        if (!command_)
            return;  // no command: echoed and ignored
        operandCount_ = 0;
    } else {
        operands_[operandCount_++] = byte;
    }
    if (operandCount_ < command_->operands)
        return;
    const Command* c = command_;
    command_ = nullptr;
    (this->*c->act)(echoEnd);
}

void MonitorModel::read(Cycles echoEnd)
{
    lastAddress_ = operandAddress();
    reply(echoEnd, memory_.read(lastAddress_));
}

void MonitorModel::write(Cycles)
{
    lastAddress_ = operandAddress();
    checkStackWrite(lastAddress_, operands_[2], "WRITE");
    memory_.write(lastAddress_, operands_[2]);
    ++bytesWritten_;
}

void MonitorModel::indexedWrite(Cycles)
{
    ++lastAddress_;
    checkStackWrite(lastAddress_, operands_[0], "IWRITE");
    memory_.write(lastAddress_, operands_[0]);
    ++bytesWritten_;
}

void MonitorModel::indexedRead(Cycles echoEnd)
{
    Cycles end = echoEnd;
    for (int i = 0; i < 2; ++i)
        end = reply(end, memory_.read(++lastAddress_));
}

void MonitorModel::readSp(Cycles echoEnd)
{
    const std::uint16_t frame = std::uint16_t(sp_ + 1);
    reply(reply(echoEnd, std::uint8_t(frame >> 8)), std::uint8_t(frame));
}

void MonitorModel::run(Cycles echoEnd)
{
    // RUN pulls H and then the frame of an interrupt return.
    std::uint16_t at = std::uint16_t(sp_ + 1);
    Registers r;
    r.h = memory_.read(at++);
    r.ccr = memory_.read(at++);
    r.a = memory_.read(at++);
    r.x = memory_.read(at++);
    r.pc = std::uint16_t(memory_.read(at) << 8 | memory_.read(std::uint16_t(at + 1)));
    ran_ = true;
    if (onRun_)
        onRun_(echoEnd, r, std::uint16_t(sp_ + 6));
}

}  // namespace sim
