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

constexpr int Resends = 3;

// What the loader did with a row frame whose answer did not come whole.
enum class RowState { Programmed, NotProgrammed, ReadsWrong, Unknown };

// The row's CRC from the loader, twice when the first differs from what was
// sent (that answer may have been damaged on its way).
RowState readBack(Session& s, std::int32_t address, std::size_t size, std::uint16_t sent)
{
    const QString at = hex(address);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<std::uint16_t> crcs;
        if (checked::queryCrcs(s, address, 1, int(size),
                               {QStringLiteral("Check of row ") + at, QStringLiteral("the check of row ") + at}, crcs)
            != Outcome::Ok)
            return RowState::Unknown;
        if (crcs[0] == sent)
            return RowState::Programmed;
    }
    return RowState::ReadsWrong;
}

// Asks the loader where its last high voltage ended: at the frame's end it
// programmed this row (once); where the row before it ended (`lastEnd`, or
// anywhere before the first row of a programming), it did not. Anything
// else, or no answer that stands its check, leaves it unknown.
RowState rowState(Session& s, std::int32_t address, std::size_t size, std::uint16_t sent,
                  std::optional<std::uint16_t> lastEnd)
{
    const auto end = checked::highVoltageEnd(s);
    if (end && *end == std::uint16_t(address + std::int32_t(size)))
        return readBack(s, address, size, sent);
    if (end && (!lastEnd || end == lastEnd))
        return RowState::NotProgrammed;
    return RowState::Unknown;
}

// One row frame; its answer carries the CRC of what the flash reads back.
// A row goes under high voltage once between erases: a frame is sent again
// only when the loader refused it, or says after an unclear answer that it
// did not program it (its last high voltage still ends at `lastEnd`).
Outcome sendRow(Session& s, std::int32_t address, std::span<const std::uint8_t> data, int& resent,
                std::optional<std::uint16_t> lastEnd)
{
    const QString at = hex(address);
    const auto frame = checked::frame(checked::Command::Row, address, data);
    const std::uint16_t sent = serial::crc16(data);
    bool notARow = false;
    for (int attempt = 0; attempt <= Resends; ++attempt) {
        if (attempt > 0) {
            s.log().normal(QStringLiteral("Row ") + at + QStringLiteral(" damaged on the line, sent again"));
            ++resent;
        }
        std::vector<std::uint8_t> answer;
        const checked::Reply reply = checked::exchange(s, frame, 2, answer, checked::SettleTicks);
        if (reply == checked::Reply::PortFailed)
            return Outcome::NoAnswer;
        if (reply == checked::Reply::Refused)
            continue;
        if (reply == checked::Reply::Answered && answer[0] == checked::Status::Done
            && (answer[1] << 8 | answer[2]) == sent)
            return Outcome::Ok;
        notARow = reply == checked::Reply::Answered && answer[0] == checked::Status::NotARow;
        if (reply == checked::Reply::Unclear)
            checked::fallBackTo9600(s);
        switch (rowState(s, address, data.size(), sent, lastEnd)) {
        case RowState::Programmed:
            return Outcome::Ok;
        case RowState::NotProgrammed:
            continue;
        case RowState::ReadsWrong:
            s.log().normal(QStringLiteral("Row ") + at + QStringLiteral(" reads back wrong after programming"));
            return Outcome::Mismatch;
        case RowState::Unknown:
            s.log().normal(QStringLiteral("row $") + at
                           + QStringLiteral(": its state after a damaged answer is unknown: erase and program again"));
            return Outcome::NoAnswer;
        }
    }
    if (notARow) {
        s.log().normal(QStringLiteral("Row ") + at + QStringLiteral(" refused: not one row of flash"));
        return Outcome::Refused;
    }
    s.log().normal(QStringLiteral("Row ") + at + QStringLiteral(" refused ") + QString::number(Resends + 1)
                   + QStringLiteral(" times"));
    return Outcome::NoAnswer;
}

// The rows of one programming, sent one frame at a time. `lastEnd` follows
// where the loader's last high voltage ended, as the host knows it.
struct RowFrames {
    Session& s;
    int& resent;
    std::optional<std::uint16_t> lastEnd;

    Outcome send(std::int32_t address, std::span<const std::uint8_t> data);
    Outcome sendFlashRuns(int index);
};

Outcome RowFrames::send(std::int32_t address, std::span<const std::uint8_t> data)
{
    const Outcome sent = sendRow(s, address, data, resent, lastEnd);
    if (sent == Outcome::Ok)
        lastEnd = std::uint16_t(address + std::int32_t(data.size()));
    return sent;
}

// The row at `index` as frames of its flash bytes only: the whole row below
// $FE00, FLBPR alone in row $FF40. The loader answers with the CRC of what
// it reads back, and the registers and ROM beside FLBPR read as what they are.
Outcome RowFrames::sendFlashRuns(int index)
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
            if (const Outcome sent = send(FlashImage::Base + index + from, run); sent != Outcome::Ok)
                return sent;
        }
        from = to;
    }
    return Outcome::Ok;
}

// Who takes the host's bytes after RUN's echo went wrong: READSP, the
// monitor's command, is answered by the monitor with its echo and the two
// bytes of its stack pointer; the checked loader takes $0C for a frame's
// first byte and refuses it after its gap.
enum class Listener { Monitor, Loader, Unknown };

Listener whoListens(Session& s)
{
    auto& x = s.exchange();
    while (x.waitByte(5)) { }
    const std::uint8_t readSp = 0x0C;
    x.monitorGap();
    if (!x.sendStreamed(std::span(&readSp, 1)))
        return Listener::Unknown;
    std::vector<int> got;
    while (got.size() < 3) {
        const auto b = x.waitByte(5);
        if (!b)
            break;
        got.push_back(*b);
    }
    if (got == std::vector<int>(3, checked::Status::Damaged))
        return Listener::Loader;
    return got.size() == 3 && got[0] == readSp ? Listener::Monitor : Listener::Unknown;
}

// The frame step or RUN met an echo that went wrong. After RUN's, the loader
// may run all the same; otherwise the monitor is brought back to its
// commands and the frame step and RUN are taken again, once.
Outcome runAgain(Session& s)
{
    if (s.text(Text::lblAlogStat) == session::Caption::StackSet) {
        switch (whoListens(s)) {
        case Listener::Loader:
            monitor::started(s);
            return Outcome::Ok;
        case Listener::Monitor:
            return monitor::run(s);
        case Listener::Unknown:
            return Outcome::NoAnswer;
        }
    }
    monitor::resync(s);
    return runAtEntry(s);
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

Outcome downloadCheckedLoader(Session& s, const CheckedLoader& loader)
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
    checked::followLoaderTo(s, checked::MonitorBaud);
    s.log().normal(QStringLiteral("File Sent Ok"));
    s.setText(Text::lblAlogStat, session::Caption::Loaded);
    s.setCheckedLoader(loader.capabilities);
    return Outcome::Ok;
}

namespace {

// How the frame step and RUN (`ran`) went on: after an echo that went wrong
// (not a failed port since `portErrors`) they are taken again once; the
// loader then gets its tick to start listening.
Outcome runOn(Session& s, Outcome ran, long portErrors)
{
    if (ran == Outcome::NoAnswer && s.exchange().portErrors() == portErrors)
        ran = runAgain(s);
    if (ran == Outcome::Ok)
        s.exchange().monitorGap();  // the loader listens some 30 bus cycles after RUN's echo
    return ran;
}

}  // namespace

Outcome runCheckedLoader(Session& s)
{
    const long portErrors = s.exchange().portErrors();
    return runOn(s, monitor::run(s), portErrors);
}

Outcome startCheckedLoader(Session& s, const CheckedLoader& loader)
{
    const long portErrors = s.exchange().portErrors();
    const Outcome loaded = downloadCheckedLoader(s, loader);
    if (loaded != Outcome::Ok)
        return loaded;
    return runOn(s, runAtEntry(s), portErrors);
}

Outcome programChecked(Session& s, int& resent)
{
    RowFrames rows{s, resent, std::nullopt};
    return programWith(
        s, [&](int i) { return rows.sendFlashRuns(i); },
        [&] { return rows.send(FlashImage::Base + FlashImage::VectorIndex, s.image().vectors()); });
}

}  // namespace loader
