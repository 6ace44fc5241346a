// The host's side of the loader's checked frames.
#include "loader/Checked.h"

#include "link/Crc16.h"
#include "loader/Shared.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"
#include "srec/S2Records.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace loader {

using session::Text;
using srec::FlashImage;
using srec::hex;

namespace {

namespace Frame {
constexpr std::uint8_t Row = 0xA1;
constexpr std::uint8_t Verify = 0xA4;
constexpr std::uint8_t Speed = 0xB0;
}  // namespace Frame

namespace Status {
constexpr int Done = 0xA5;
constexpr int Damaged = 0x5A;
constexpr int NotARow = 0x3C;
}  // namespace Status

constexpr std::int32_t S2Base = 0x010000;     // S2 address of RAM $0000
constexpr std::int32_t SignatureAt = 0x0238;  // in RAM: the last eight bytes
constexpr std::uint8_t Version = 0x01;
constexpr int Resends = 3;

// Ticks of 10 ms: the answer to a row comes about 14 ms after its last
// byte, the bytes of an answer a row's CRC time apart at most; a USB adapter
// may hold each for its latency timer (16 ms by default) on top. The sync
// comes within 100 ms.
constexpr int AnswerTicks = 10;
constexpr int ByteTicks = 5;
constexpr int SyncTicks = 10;
constexpr int FastBaud = 38400;
constexpr int MonitorBaud = 9600;

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> frame)
{
    const std::uint16_t crc = serial::crc16(frame);
    frame.push_back(std::uint8_t(crc >> 8));
    frame.push_back(std::uint8_t(crc & 0xFF));
    return frame;
}

// The answer's bytes after its status; nothing when one did not come.
std::optional<std::vector<std::uint8_t>> answerBytes(serial::ByteExchange& x, int count)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const auto b = x.waitByte(ByteTicks);
        if (!b)
            return std::nullopt;
        out.push_back(std::uint8_t(*b));
    }
    return out;
}

// One row frame, sent again while it is refused as damaged.
Outcome sendRow(Session& s, std::int32_t address, std::span<const std::uint8_t> data, int& resent)
{
    auto& x = s.exchange();
    std::vector<std::uint8_t> frame
        = {Frame::Row, std::uint8_t(address >> 8), std::uint8_t(address & 0xFF), std::uint8_t(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    frame = withCrc(std::move(frame));
    for (int attempt = 0; attempt <= Resends; ++attempt) {
        if (!x.sendStreamed(frame)) {
            if (x.TimeOutCount() == 0 && !x.waitByte(ByteTicks))
                return Outcome::NoAnswer;  // the line is silent
            // A wrong echo, or the loader's refusal among the echoes: wait
            // for the line to fall silent and send the frame again.
            while (x.waitByte(ByteTicks)) { }
            s.log().normal(QStringLiteral("Row ") + hex(address) + QStringLiteral(" damaged on the line, sent again"));
            ++resent;
            continue;
        }
        const auto status = x.waitByte(AnswerTicks);
        const auto rest = answerBytes(x, 2);
        if (!status || !rest) {
            s.log().normal(QStringLiteral("No answer to the row at ") + hex(address));
            return Outcome::NoAnswer;
        }
        if (*status == Status::Done) {
            // Never sent again: a second programming would exceed tHV.
            if (((*rest)[0] << 8 | (*rest)[1]) == serial::crc16(data))
                return Outcome::Ok;
            s.log().normal(QStringLiteral("Row ") + hex(address)
                           + QStringLiteral(" reads back wrong after programming"));
            return Outcome::Mismatch;
        }
        if (*status == Status::NotARow) {
            s.log().normal(QStringLiteral("Row ") + hex(address) + QStringLiteral(" refused: not one row of flash"));
            return Outcome::Refused;
        }
        s.log().normal(QStringLiteral("Row ") + hex(address) + QStringLiteral(" damaged on the line, sent again"));
        ++resent;
    }
    s.log().normal(QStringLiteral("Row ") + hex(address) + QStringLiteral(" refused ") + QString::number(Resends + 1)
                   + QStringLiteral(" times"));
    return Outcome::NoAnswer;
}

// The row at `index` as frames of its flash bytes only: the whole row below
// $FE00, FLBPR alone in row $FF40. The loader answers with the CRC of what
// it reads back, and the registers and ROM beside FLBPR read as what they are.
Outcome sendFlashRuns(Session& s, int index, int& resent)
{
    const auto row = s.image().row(index);
    for (int from = 0; from < FlashImage::RowSize;) {
        if (FlashImage::noFlashAt(FlashImage::Base + index + from)) {
            ++from;
            continue;
        }
        int to = from;
        while (to < FlashImage::RowSize && !FlashImage::noFlashAt(FlashImage::Base + index + to))
            ++to;
        const auto run = std::span(row).subspan(std::size_t(from), std::size_t(to - from));
        if (std::any_of(run.begin(), run.end(), [](std::uint8_t b) { return b != 255; })) {
            if (const Outcome sent = sendRow(s, FlashImage::Base + index + from, run, resent); sent != Outcome::Ok)
                return sent;
        }
        from = to;
    }
    return Outcome::Ok;
}

}  // namespace

std::optional<CheckedLoader> findCheckedLoader(const Session& s, const QString& file)
{
    const auto s2 = srec::readS2Records(QDir(s.programDir()).filePath(file));
    if (!s2)
        return std::nullopt;
    CheckedLoader loader;
    for (const auto& [address, value] : *s2)
        if (address >= S2Base && address < S2Base + 0x10000)
            loader.ram[address - S2Base] = value;
    std::vector<std::uint8_t> signature;
    for (std::int32_t a = SignatureAt; a < SignatureAt + 8; ++a) {
        const auto it = loader.ram.find(a);
        if (it == loader.ram.end())
            return std::nullopt;
        signature.push_back(it->second);
    }
    const std::uint16_t check = serial::crc16(std::span(signature).first(6));
    if (signature[0] != 'S' || signature[1] != 'L' || signature[2] != 'D' || signature[3] != 'R'
        || signature[4] != Version || (signature[6] << 8 | signature[7]) != check)
        return std::nullopt;
    loader.capabilities = signature[5];
    if (!loader.rowFrames())
        return std::nullopt;
    return loader;
}

Outcome startCheckedLoader(Session& s, const CheckedLoader& loader)
{
    auto& x = s.exchange();
    s.setProgress(0);
    std::int32_t next = -1;
    int done = 0;
    for (const auto& [address, value] : loader.ram) {
        if (s.stopHere())
            return Outcome::Stopped;
        // WRITE starts a run of addresses, IWRITE goes on with it.
        if (address == next)
            monitor::WriteNext(x, value);
        else
            monitor::WriteVal(x, address, value);
        next = address + 1;
        if (x.TimeOutCount() == 0) {
            s.log().normal(QStringLiteral("Algorithm download stopped, no answer from the target at ") + hex(address));
            return Outcome::NoAnswer;
        }
        s.setProgress(session::percentHalfEven(++done, long(loader.ram.size())));
    }
    s.log().normal(QStringLiteral("File Sent Ok"));
    s.setText(Text::lblAlogStat, session::Caption::Loaded);
    return runAtEntry(s);
}

Outcome speedUp(Session& s, int& baud)
{
    auto& x = s.exchange();
    baud = MonitorBaud;
    if (!x.sendStreamed(withCrc({Frame::Speed, 0x00, 0x00, 0x01})))
        return Outcome::NoAnswer;
    const auto answer = answerBytes(x, 3);
    if (!answer || (*answer)[0] != Status::Done) {
        s.log().normal(QStringLiteral("The loader stays at 9600 baud"));
        return answer ? Outcome::Ok : Outcome::NoAnswer;
    }
    if (auto error = s.port().setBaudRate(FastBaud)) {
        s.log().normal(QStringLiteral("The port cannot run at 38400 baud - ") + error->description);
        x.waitByte(SyncTicks + 2);  // the loader gives up its sync and is back at 9600
        return Outcome::Ok;
    }
    const std::uint8_t sync = 0x55;
    if (x.sendStreamed(std::span(&sync, 1)) && x.waitByte(SyncTicks) == Status::Done) {
        baud = FastBaud;
        s.log().normal(QStringLiteral("Line at 38400 baud"));
        return Outcome::Ok;
    }
    // Both sides go back: the loader after 100 ms without its sync.
    s.port().setBaudRate(MonitorBaud);
    x.waitByte(SyncTicks);
    s.log().normal(QStringLiteral("No sync at 38400 baud, going on at 9600"));
    return Outcome::Ok;
}

Outcome programChecked(Session& s, int& resent)
{
    return programWith(
        s, [&](int i) { return sendFlashRuns(s, i, resent); },
        [&] { return sendRow(s, FlashImage::Base + FlashImage::VectorIndex, s.image().vectors(), resent); });
}

Outcome verifyChecked(Session& s, VerifyScope scope, VerifyReport& report)
{
    auto& x = s.exchange();
    const FlashImage& image = s.image();
    report = {};
    s.log().normal(QStringLiteral("Start Verify"));
    s.setProgress(0);
    const auto wanted
        = [&](int i) { return scope == VerifyScope::EveryRow ? FlashImage::rowHoldsFlash(i) : !image.rowBlank(i); };
    for (int i = 0; i < FlashImage::Size;) {
        if (!wanted(i)) {
            i += FlashImage::RowSize;
            continue;
        }
        if (s.stopHere())
            return Outcome::Stopped;
        // A run of wanted rows, one frame for all of them.
        int rows = 0;
        while (i + rows * FlashImage::RowSize < FlashImage::Size && wanted(i + rows * FlashImage::RowSize) && rows < 64)
            ++rows;
        const std::int32_t address = FlashImage::Base + i;
        if (!x.sendStreamed(
                withCrc({Frame::Verify, std::uint8_t(address >> 8), std::uint8_t(address & 0xFF), std::uint8_t(rows)})))
            return Outcome::NoAnswer;
        const auto status = x.waitByte(AnswerTicks);
        const auto crcs = answerBytes(x, 2 * rows);
        if (status != Status::Done || !crcs) {
            s.log().normal(QStringLiteral("No answer to the verify at ") + hex(address));
            return Outcome::NoAnswer;
        }
        for (int r = 0; r < rows; ++r, i += FlashImage::RowSize) {
            const auto expected = image.row(i);
            const int got = (*crcs)[std::size_t(2 * r)] << 8 | (*crcs)[std::size_t(2 * r + 1)];
            if (got == serial::crc16(expected))
                continue;
            // The row differs somewhere (or holds bytes that are no flash):
            // read it to compare the bytes that count.
            Row row{};
            if (const Outcome read = readRow(s, FlashImage::Base + i, row); read != Outcome::Ok)
                return read;
            compareRow(s, i, row, report);
        }
        s.setProgress(session::percentHalfEven(i, FlashImage::Size));
    }
    s.setProgress(100);
    return verifyEnded(s, report);
}

}  // namespace loader
