// The checked image of the loader model: see docs/loader-protocol.md.
#include "sim/model/LoaderModel.h"

#include "link/Crc16.h"
#include "part/Part.h"

#include <algorithm>
#include <iterator>

namespace sim {

namespace {

constexpr std::uint8_t CmdRow = 0xA1;
constexpr std::uint8_t CmdErase = 0xA2;
constexpr std::uint8_t CmdCrcs = 0xA4;
constexpr std::uint8_t SpeedSwitch = 0xB0;
constexpr std::uint8_t Done = 0xA5;
constexpr std::uint8_t Damaged = 0x5A;
constexpr std::uint8_t NotARow = 0x3C;
constexpr std::uint8_t Sync = 0x55;
constexpr std::uint16_t SignatureAt = 0x0238;
constexpr int RowSize = 64;
constexpr std::size_t Header = 4;  // command, address high and low, count
constexpr std::size_t CrcSize = 2;
// The loader takes a frame into RAM from here on, as the CPU-level target's
// does: a CRC query of it reads the frame's own bytes.
constexpr std::uint16_t FrameBuffer = 0x0041;
constexpr std::size_t FrameBufferSize = 70;

std::vector<std::uint8_t> crcBytes(std::uint16_t c) { return {std::uint8_t(c >> 8), std::uint8_t(c)}; }

// A count of the CRC query: 0 stands for 256.
int upTo256(std::uint8_t b) { return b == 0 ? 256 : b; }

}  // namespace

// clang-format off
const LoaderModel::CheckedKind LoaderModel::CheckedFrames[] = {
    {CmdRow, 1, &LoaderModel::answerRow},
    {CmdErase, 1, &LoaderModel::answerErase},
    {CmdCrcs, 2, &LoaderModel::answerCrcs},  // bytes past k and s are not used
};
// clang-format on

// "SLDR", version 2, the capabilities and the CRC-16 of the six, where the
// checked image keeps them.
bool LoaderModel::signatureInRam(const TargetMemory& memory)
{
    std::vector<std::uint8_t> sig;
    for (std::uint16_t a = SignatureAt; a < SignatureAt + 8; ++a)
        sig.push_back(memory.read(a));
    const std::uint8_t head[] = {'S', 'L', 'D', 'R', 0x02};
    return std::equal(std::begin(head), std::end(head), sig.begin()) && serial::crc16(sig) == 0;
}

// Every byte of a frame, and every byte while a damaged one is dropped, sets
// the deadline of the gap anew.
void LoaderModel::takeChecked(const Received& rx)
{
    if (checked_ == Checked::Start) {
        if (!rearms_ || !started_)
            markHighVoltage(0xFFFF);
        started_ = true;
        // The switch lives in the frame buffer: it is served as the first
        // byte only, before a frame overwrites it. Any other byte spends
        // the hook.
        if (rx.value == SpeedSwitch) {
            startSpeed(rx.end + turnaround());
            return;
        }
        hooked_ = false;
        checked_ = Checked::On;
    }
    if (checked_ == Checked::Sync) {
        takeSync(rx);
        return;
    }
    setDeadline(rx.end + gap());
    if (checked_ == Checked::Dropping)
        return;
    if (checked_ == Checked::On) {
        bytes_.clear();
        checked_ = Checked::Frame;
        checkedSize_ = Header + CrcSize;
    }
    bytes_.push_back(rx.value);
    if (bytes_.size() <= FrameBufferSize)
        memory_.write(std::uint16_t(FrameBuffer + bytes_.size() - 1), rx.value);
    if (bytes_.size() == Header) {
        const int n = bytes_[3];
        if (n == 0 || n > RowSize) {
            checked_ = Checked::Dropping;
            return;
        }
        checkedSize_ += std::size_t(n);
    }
    if (bytes_.size() == checkedSize_)
        checkedFrameDone(rx);
}

// A sound frame of a command the loader knows, with the count that command
// takes, is acted on once its CRC is checked; any other is dropped and
// answered when the line has been quiet for the gap.
void LoaderModel::checkedFrameDone(const Received& rx)
{
    const int n = bytes_[3];
    const CheckedKind* kind = nullptr;
    for (const auto& k : CheckedFrames)
        if (k.command == bytes_[0] && n >= k.count && (k.command != CmdErase || n == k.count))
            kind = &k;
    if (serial::crc16(bytes_) != 0 || !kind) {
        checked_ = Checked::Dropping;
        return;
    }
    clearDeadline();
    checked_ = Checked::On;
    (this->*kind->answer)(rx.end + crcTime(int(Header) + n));
    // The answer of a row or a CRC query ends in the hook.
    if (kind->command != CmdErase && (rearms_ ? blocksEnd() == StartedAt : hooked_))
        checked_ = Checked::Start;
}

// Where the bytes that a row's or a query's answer covers end.
std::uint16_t LoaderModel::blocksEnd() const
{
    if (bytes_[0] == CmdRow)
        return std::uint16_t(address() + bytes_[3]);
    return std::uint16_t(address() + upTo256(bytes_[4]) * upTo256(bytes_[5]));
}

void LoaderModel::onDeadline(Cycles at)
{
    if (checked_ == Checked::Sync) {
        setOwnBitTime(CyclesPerBit);  // no sync: back to the monitor's rate
        checked_ = Checked::On;
        return;
    }
    checked_ = Checked::On;
    answer(at, Damaged, {Damaged, Damaged});
    setOwnBitTime(CyclesPerBit);  // after a refusal it listens at the monitor's rate
}

void LoaderModel::markHighVoltage(std::uint16_t end)
{
    memory_.write(HighVoltageMark, std::uint8_t(end >> 8));
    memory_.write(HighVoltageMark + 1, std::uint8_t(end));
}

// The bytes of an answer go out back to back.
void LoaderModel::answer(Cycles at, std::uint8_t status, const std::vector<std::uint8_t>& more)
{
    send(at, status);
    for (std::uint8_t b : more)
        send(at, b);
}

// The status once the row is programmed, the CRC of what the flash reads
// back after it.
void LoaderModel::answerRow(Cycles at)
{
    const std::uint16_t a = address();
    const int n = bytes_[3];
    const bool programmed = programChecked(at);
    const Cycles statusEnd = send(at + (programmed ? atBus(highVoltage(n)) : 0), programmed ? Done : NotARow);
    const auto crc = crcBytes(readBackCrc(a, n));
    send(statusEnd + crcTime(n), crc[0]);
    send(statusEnd, crc[1]);
}

// Programs the frame's bytes as the loader does when they are flash within
// one 64-byte row (from $8000 below $FE00, the vectors from $FFDC, FLBPR
// alone); returns whether it did.
bool LoaderModel::programChecked(Cycles at)
{
    const std::uint16_t a = address();
    const int n = bytes_[3];
    if (a % RowSize + n > RowSize)
        return false;
    for (int i = 0; i < n; ++i)
        if (!TargetMemory::isFlash(std::uint16_t(a + i)))
            return false;
    bytes_.resize(Header + std::size_t(n));  // the classic frame's programming, on the same bytes
    markHighVoltage(std::uint16_t(a + n));
    programData(at);
    return true;
}

void LoaderModel::answerErase(Cycles at)
{
    markHighVoltage(part::Gp32.flbpr);
    memory_.massErase();
    answer(at + atBus(CheckedEraseTime), Done, {Done, Done});
}

// $A5, then the CRC of each block, computed as the one before goes out.
void LoaderModel::answerCrcs(Cycles at)
{
    const int blocks = upTo256(bytes_[4]);
    const int size = upTo256(bytes_[5]);
    std::uint16_t a = address();
    Cycles end = send(at, Done);
    for (int b = 0; b < blocks; ++b, a = std::uint16_t(a + size)) {
        const auto crc = crcBytes(readBackCrc(a, size));
        end = send(end + crcTime(size), crc[0]);
        end = send(end, crc[1]);
    }
}

std::uint16_t LoaderModel::readBackCrc(std::uint16_t address, int count) const
{
    std::vector<std::uint8_t> got;
    got.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        got.push_back(memory_.read(std::uint16_t(address + i)));
    return serial::crc16(got);
}

// Answered at the monitor's rate; the loader then listens at the rate of
// the parameters in its start frame for the sync byte.
void LoaderModel::startSpeed(Cycles at)
{
    answer(at, Done, {Done, Done});
    setOwnBitTime(16 + 3 * Cycles(memory_.read(FastRateAt + 1)));
    checked_ = Checked::Sync;
    setDeadline(sendingUntil() + SyncWait);
}

void LoaderModel::takeSync(const Received& rx)
{
    clearDeadline();
    checked_ = Checked::On;
    if (rx.value == Sync) {
        hooked_ = false;
        answer(rx.end + turnaround(), Done, {Done, Done});
    } else {
        setOwnBitTime(CyclesPerBit);
    }
}

}  // namespace sim
