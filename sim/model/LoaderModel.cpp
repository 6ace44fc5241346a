#include "sim/model/LoaderModel.h"

#include "part/Part.h"
#include "sim/core/Text.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

constexpr std::uint8_t CmdRead = 0x04;
constexpr std::uint8_t CmdRow = 0x44;
constexpr std::uint8_t CmdVectors = 0x28;
constexpr std::uint8_t ModeRead = 0x00;
constexpr std::uint8_t ModeErase = 0x80;
constexpr std::uint16_t VectorBlock = part::Gp32.vectors.first;
constexpr int VectorCount = 0x24;
constexpr int RowCount = 0x40;

// Rows below $FE00 are all flash; above it only the row of FLBPR and the
// row of the vectors hold flash bytes.
bool rowHoldsFlash(std::uint16_t a)
{
    const std::uint16_t row = a & ~(RowCount - 1);
    for (unsigned i = 0; i < RowCount; ++i)
        if (TargetMemory::isFlash(std::uint16_t(row + i)))
            return true;
    return false;
}

}  // namespace

// clang-format off
const LoaderModel::FrameKind LoaderModel::Frames[] = {
    {CmdRead, "read", &LoaderModel::finishRead},
    {CmdRow, "program row", &LoaderModel::finishRow},
    {CmdVectors, "program vectors", &LoaderModel::finishVectors},
};
// clang-format on

LoaderModel::LoaderModel(TargetMemory& memory, Violations& violations, const BusClock& bus, bool atMain)
    : memory_(memory)
    , violations_(violations)
    , bus_(bus)
    , checked_(signatureInRam(memory) ? (atMain ? Checked::On : Checked::Start) : Checked::Off)
    , hooked_(checked_ != Checked::Off)
    , rearms_(checked_ != Checked::Off && (memory.read(CapabilitiesAt) & Rearms) != 0)
{ }

void LoaderModel::onByte(const Received& rx)
{
    checkTiming(rx);
    lastRxEnd_ = rx.end;
    if (checked_ != Checked::Off) {
        takeChecked(rx);
        return;
    }
    // While it programs the vector block the loader is not listening; the
    // byte waits (the host allows for this within its time-out).
    const Cycles takenAt = std::max(rx.end, busyUntil_);
    const Cycles echoEnd = send(takenAt + turnaround(), rx.value);
    if (!frame_)
        startFrame(rx);
    if (frame_)
        takeFrameByte(rx, echoEnd);
}

void LoaderModel::checkTiming(const Received& rx)
{
    if (rx.start < sendingUntil())
        record(Violation::Kind::ByteWhileSending, rx,
               "host byte " + hex2(rx.value) + " began at " + millis(rx.start, bus_)
                   + " while the loader was sending until " + millis(sendingUntil(), bus_));
    if (frame_ && rx.start - lastRxEnd_ > FrameTimeout)
        record(Violation::Kind::FrameCutOff, rx,
               std::string(frame_->name) + " frame cut off after " + std::to_string(bytes_.size())
                   + " bytes: " + millis(rx.start - lastRxEnd_, bus_) + " without a byte, then " + hex2(rx.value)
                   + " (taken as the frame's next byte)");
}

void LoaderModel::startFrame(const Received& rx)
{
    for (const auto& f : Frames)
        if (f.command == rx.value)
            frame_ = &f;
    if (!frame_)
        record(Violation::Kind::UnknownCommand, rx, "unknown command " + hex2(rx.value) + " (echoed, ignored)");
    bytes_.clear();
}

void LoaderModel::takeFrameByte(const Received& rx, Cycles echoEnd)
{
    bytes_.push_back(rx.value);
    if (int(bytes_.size()) == HeaderSize) {
        const std::uint16_t a = address();
        const std::uint8_t m = bytes_[3];
        std::string bad;
        if (frame_->command == CmdRead && m != ModeRead && m != ModeErase)
            bad = "mode " + hex2(m) + " (taken as a read)";
        if (frame_->command == CmdRow && (m != RowCount || a % RowCount != 0 || !rowHoldsFlash(a)))
            bad = "row " + hex4(a) + " count " + hex2(m);
        if (frame_->command == CmdVectors && (m != VectorCount || a != VectorBlock))
            bad = "vector block " + hex4(a) + " count " + hex2(m);
        if (!bad.empty())
            record(Violation::Kind::BadFrame, rx, std::string(frame_->name) + " frame with " + bad);
    }
    if (int(bytes_.size()) < HeaderSize + dataSize())
        return;
    const FrameKind* f = frame_;
    frame_ = nullptr;
    (this->*f->finish)(echoEnd);
}

int LoaderModel::dataSize() const
{
    if (int(bytes_.size()) < HeaderSize || bytes_[0] == CmdRead)
        return 0;
    return bytes_[3];  // the count byte
}

void LoaderModel::record(Violation::Kind kind, const Received& rx, std::string text)
{
    violations_.push_back({kind, rx.start, rx.value, std::move(text)});
}

void LoaderModel::finishRead(Cycles echoEnd)
{
    Cycles replyAt = echoEnd;
    if (bytes_[3] == ModeErase) {
        memory_.massErase();
        replyAt += atBus(MassEraseTime);
    }
    replyFrom(address(), replyAt);
}

void LoaderModel::finishRow(Cycles echoEnd)
{
    programData(echoEnd);
    replyFrom(address(), echoEnd + atBus(programTime(dataSize())));
}

void LoaderModel::finishVectors(Cycles echoEnd)
{
    programData(echoEnd);
    busyUntil_ = echoEnd + atBus(programTime(dataSize()));
}

void LoaderModel::programData(Cycles at)
{
    const std::uint16_t a = address();
    const int count = dataSize();
    if (count == 0 || (a % RowCount) + count > RowCount)
        return;  // the loader refuses a frame that would leave its row
    const std::size_t row = TargetMemory::rowIndex(a);
    const Cycles hv = memory_.rowHighVoltage(row) + atBus(highVoltage(count));
    memory_.setRowHighVoltage(row, hv);
    if (const Cycles limit = FlashLimits::at(bus_).tHVMax; hv > limit)
        violations_.push_back({Violation::Kind::FlashRule, at, 0,
                               "row " + hex4(a & ~(RowCount - 1)) + " has had " + std::to_string(hv)
                                   + " cycles of high voltage since its erase, over tHV max " + std::to_string(limit)});
    for (int i = 0; i < count; ++i) {
        const auto at_ = std::uint16_t(a + i);
        const std::uint8_t v = bytes_[std::size_t(HeaderSize + i)];
        if (!memory_.program(at_, v) && v != Erased)
            violations_.push_back(
                {Violation::Kind::FlashRule, at, v,
                 "programming " + hex2(v) + " at " + hex4(at_) + ", where there is no flash: ignored"});
    }
}

void LoaderModel::replyFrom(std::uint16_t address, Cycles after)
{
    Cycles end = after;
    for (int i = 0; i < ReplySize; ++i)
        end = send(end + turnaround(), memory_.read(std::uint16_t(address + i)));
}

}  // namespace sim
