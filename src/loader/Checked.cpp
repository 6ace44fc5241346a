// The host's side of the loader's checked frames.
#include "loader/Checked.h"

#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "loader/FastDownload.h"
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

constexpr std::int32_t S2Base = 0x010000;     // S2 address of RAM $0000
constexpr std::int32_t BootBase = 0x020000;   // the same, of the fast download
constexpr std::int32_t SignatureAt = 0x0238;  // in RAM: the last eight bytes
constexpr std::int32_t RamEnd = 0x0240;
constexpr std::uint8_t Version = 0x01;

// The speed switch: the first byte after the start, answered three times
// at 9600; then the sync at 38400, answered within the loader's 100 ms.
constexpr std::uint8_t SpeedSwitch = 0xB0;
constexpr std::uint8_t Sync = 0x55;
constexpr int SwitchTicks = 5;
constexpr int SyncTicks = 10;
constexpr int FastBaud = 38400;
constexpr int MonitorBaud = 9600;

// One row frame; its answer carries the CRC of what the flash reads back.
Outcome sendRow(Session& s, std::int32_t address, std::span<const std::uint8_t> data, int& resent)
{
    const QString at = hex(address);
    std::vector<std::uint8_t> answer;
    const Outcome asked
        = checked::ask(s, checked::frame(checked::Command::Row, address, data), 2,
                       {QStringLiteral("Row ") + at, QStringLiteral("the row at ") + at}, answer, resent);
    if (asked != Outcome::Ok)
        return asked;
    if (answer[0] == checked::Status::NotARow) {
        s.log().normal(QStringLiteral("Row ") + at + QStringLiteral(" refused: not one row of flash"));
        return Outcome::Refused;
    }
    if ((answer[1] << 8 | answer[2]) == serial::crc16(data))
        return Outcome::Ok;
    // Never sent again: a second programming would exceed tHV.
    s.log().normal(QStringLiteral("Row ") + at + QStringLiteral(" reads back wrong after programming"));
    return Outcome::Mismatch;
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
    for (const auto& [address, value] : *s2) {
        if (address >= S2Base && address < S2Base + 0x10000)
            loader.ram[address - S2Base] = value;
        else if (address >= BootBase && address < BootBase + 0x10000)
            loader.boot[address - BootBase] = value;
    }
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
    // It speaks no classic command: without its CRC queries it could be
    // neither shaken hands with nor read back, and the classic image serves.
    if (!loader.rowFrames() || !loader.answersCrcQueries())
        return std::nullopt;
    return loader;
}

Outcome startCheckedLoader(Session& s, const CheckedLoader& loader)
{
    Outcome loaded = Outcome::Mismatch;
    if (!loader.boot.empty())
        loaded = streamLoader(s, loader.boot, loader.ram, RamEnd);
    if (loaded == Outcome::Mismatch) {
        // No fast download, or its stream never came in whole.
        long done = 0;
        s.setProgress(0);
        loaded = writeRam(s, loader.ram, done, long(loader.ram.size()));
    }
    if (loaded != Outcome::Ok)
        return loaded;
    s.log().normal(QStringLiteral("File Sent Ok"));
    s.setText(Text::lblAlogStat, session::Caption::Loaded);
    return runAtEntry(s);
}

Outcome speedUp(Session& s, int& baud)
{
    auto& x = s.exchange();
    baud = MonitorBaud;
    if (!x.sendStreamed(std::span(&SpeedSwitch, 1)))
        return Outcome::NoAnswer;
    std::vector<int> answer;
    while (answer.size() < 3) {
        const auto b = x.waitByte(SwitchTicks);
        if (!b)
            break;
        answer.push_back(*b);
    }
    if (answer != std::vector<int>(3, checked::Status::Done)) {
        s.log().normal(QStringLiteral("The loader stays at 9600 baud"));
        return answer.empty() ? Outcome::NoAnswer : Outcome::Ok;
    }
    if (auto error = s.port().setBaudRate(FastBaud)) {
        s.log().normal(QStringLiteral("The port cannot run at 38400 baud - ") + error->description);
        x.waitByte(SyncTicks + 2);  // the loader gives up its sync and is back at 9600
        return Outcome::Ok;
    }
    if (x.sendStreamed(std::span(&Sync, 1)) && x.waitByte(SyncTicks) == checked::Status::Done) {
        baud = FastBaud;
        s.log().normal(QStringLiteral("Line at 38400 baud"));
        return Outcome::Ok;
    }
    // Both sides go back: the loader after 100 ms without its sync. What
    // came meanwhile at the other rate is dropped.
    s.port().setBaudRate(MonitorBaud);
    while (x.waitByte(SyncTicks)) { }
    s.log().normal(QStringLiteral("No sync at 38400 baud, going on at 9600"));
    return Outcome::Ok;
}

Outcome programChecked(Session& s, int& resent)
{
    return programWith(
        s, [&](int i) { return sendFlashRuns(s, i, resent); },
        [&] { return sendRow(s, FlashImage::Base + FlashImage::VectorIndex, s.image().vectors(), resent); });
}

}  // namespace loader
