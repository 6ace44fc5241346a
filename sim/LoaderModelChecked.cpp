// The checked frames of the loader model: see docs/loader-protocol.md.
#include "sim/LoaderModel.h"

#include "link/Crc16.h"

namespace sim {

namespace {

constexpr std::uint8_t CmdRow = 0xA1;
constexpr std::uint8_t CmdVerify = 0xA4;
constexpr std::uint8_t CmdSpeed = 0xB0;
constexpr std::uint8_t Done = 0xA5;
constexpr std::uint8_t Damaged = 0x5A;
constexpr std::uint8_t NotARow = 0x3C;
constexpr std::uint8_t Sync = 0x55;
constexpr std::uint8_t Rate38400 = 0x01;
constexpr int RowSize = 64;
constexpr std::size_t Header = 4;  // command, address high and low, count
constexpr std::size_t CrcSize = 2;

std::vector<std::uint8_t> crcBytes(std::uint16_t c) { return {std::uint8_t(c >> 8), std::uint8_t(c)}; }

}  // namespace

bool LoaderModel::isCheckedCommand(std::uint8_t b) { return b == CmdRow || b == CmdVerify || b == CmdSpeed; }

// Every byte of a checked frame, and every byte while a damaged one is
// dropped, sets the deadline of the gap anew.
void LoaderModel::takeChecked(const Received& rx)
{
    if (checked_ == Checked::Sync) {
        takeSync(rx);
        return;
    }
    setDeadline(rx.end + Gap);
    if (checked_ == Checked::Dropping)
        return;
    if (checked_ != Checked::Frame) {
        bytes_.clear();
        if (!isCheckedCommand(rx.value)) {
            checked_ = Checked::Dropping;
            return;
        }
        checked_ = Checked::Frame;
        checkedSize_ = Header + CrcSize;
    }
    bytes_.push_back(rx.value);
    if (bytes_.size() == Header && bytes_[0] == CmdRow) {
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

void LoaderModel::checkedFrameDone(const Received& rx)
{
    if (serial::crc16(bytes_) != 0) {
        checked_ = Checked::Dropping;  // answered once the line is quiet
        return;
    }
    clearDeadline();
    checked_ = Checked::On;
    const Cycles at = rx.end + RowCrcTime;
    switch (bytes_[0]) {
    case CmdRow:
        answerRow(at);
        break;
    case CmdVerify:
        answerVerify(at);
        break;
    default:
        startSpeed(at);
        break;
    }
}

void LoaderModel::onDeadline(Cycles at)
{
    if (checked_ == Checked::Sync) {
        setOwnBitTime(CyclesPerBit);  // no sync: back to 9600
        checked_ = Checked::On;
        return;
    }
    checked_ = Checked::On;
    answer(at, Damaged, {Damaged, Damaged});
}

void LoaderModel::answer(Cycles at, std::uint8_t status, const std::vector<std::uint8_t>& more)
{
    Cycles end = send(at + turnaround(), status);
    for (std::uint8_t b : more)
        end = send(end + turnaround(), b);
}

void LoaderModel::answerRow(Cycles at)
{
    const std::uint16_t a = address();
    const int n = bytes_[3];
    const int programmed = programChecked(at);
    const Cycles done = at + (programmed >= 0 ? programTime(n) : 0) + n * RowCrcTime / RowSize;
    answer(done, programmed > 0 ? Done : NotARow, crcBytes(readBackCrc(a, n)));
}

// Programs the frame's flash bytes as the loader does; returns how many it
// put under high voltage, or -1 for a frame that leaves its row.
int LoaderModel::programChecked(Cycles at)
{
    const std::uint16_t a = address();
    const int n = bytes_[3];
    if (a % RowSize + n > RowSize)
        return -1;
    std::vector<std::uint8_t> data(bytes_.begin() + Header, bytes_.end() - CrcSize);
    int flashBytes = 0;
    for (int i = 0; i < n; ++i)
        flashBytes += TargetMemory::isFlash(std::uint16_t(a + i)) ? 1 : 0;
    if (flashBytes == 0)
        return 0;
    // The classic frame's programming, on the same bytes.
    bytes_.resize(Header);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    programData(at);
    return flashBytes;
}

void LoaderModel::answerVerify(Cycles at)
{
    std::uint16_t a = address();
    std::vector<std::uint8_t> crcs;
    for (int row = 0; row < bytes_[3]; ++row, a = std::uint16_t(a + RowSize))
        for (std::uint8_t b : crcBytes(readBackCrc(a, RowSize)))
            crcs.push_back(b);
    answer(at, Done, crcs);
}

std::uint16_t LoaderModel::readBackCrc(std::uint16_t address, int count) const
{
    std::vector<std::uint8_t> got;
    for (int i = 0; i < count; ++i)
        got.push_back(memory_.read(std::uint16_t(address + i)));
    return serial::crc16(got);
}

// Answered at 9600; the loader then listens at 38400 for the sync byte.
void LoaderModel::startSpeed(Cycles at)
{
    if (bytes_[3] != Rate38400) {
        answer(at, NotARow, {NotARow, NotARow});
        return;
    }
    answer(at, Done, {Done, Done});
    setOwnBitTime(FastBit);
    checked_ = Checked::Sync;
    setDeadline(sendingUntil() + SyncWait);
}

void LoaderModel::takeSync(const Received& rx)
{
    clearDeadline();
    checked_ = Checked::On;
    if (rx.value == Sync)
        send(rx.end + turnaround(), Done);
    else
        setOwnBitTime(CyclesPerBit);
}

}  // namespace sim
