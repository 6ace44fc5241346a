// The checked loader's row frames: each row under high voltage once, even
// when its answer does not come whole (docs/loader-protocol.md).
#include "loader/Checked.h"

#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "loader/Shared.h"
#include "session/Session.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace loader {

using srec::FlashImage;
using srec::hex;

namespace {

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
            checked::findLoaderRate(s);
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
// where the loader's last high voltage ended, as the host knows it;
// `partial` holds the rows whose frames left some of their flash unsent.
struct RowFrames {
    Session& s;
    int& resent;
    std::optional<std::uint16_t> lastEnd;
    std::vector<int> partial;

    Outcome send(std::int32_t address, std::span<const std::uint8_t> data);
    Outcome sendFlashRuns(int index);
    Outcome checkPartialRows();
};

Outcome RowFrames::send(std::int32_t address, std::span<const std::uint8_t> data)
{
    const Outcome sent = sendRow(s, address, data, resent, lastEnd);
    if (sent == Outcome::Ok)
        lastEnd = std::uint16_t(address + std::int32_t(data.size()));
    return sent;
}

// The row at `index` as frames of its flash bytes only (the whole row below
// $FE00, FLBPR alone in row $FF40), each from its first byte to its last
// that is not $FF: a few bytes cost a short frame and a short high voltage.
// The bytes left out are $FF in the image; checkPartialRows checks that the
// flash reads so there.
Outcome RowFrames::sendFlashRuns(int index)
{
    const srec::FlashImage& image = s.image();
    const auto row = image.row(index);
    const auto flashAt = [&image, index](int j) { return !image.noFlashAt(image.base() + index + j); };
    const auto data = [&row](int j) { return row[std::size_t(j)] != 255; };
    bool unsent = false;
    for (int from = 0; from < image.rowSize();) {
        if (!flashAt(from)) {
            ++from;
            continue;
        }
        int to = from;
        while (to < image.rowSize() && flashAt(to))
            ++to;
        int first = from;
        int last = to;
        while (first < last && !data(first))
            ++first;
        while (last > first && !data(last - 1))
            --last;
        unsent = unsent || first > from || last < to;
        if (first < last) {
            const auto span = std::span(row).subspan(std::size_t(first), std::size_t(last - first));
            if (const Outcome sent = send(image.base() + index + first, span); sent != Outcome::Ok)
                return sent;
        }
        from = to;
    }
    if (unsent)
        partial.push_back(index);
    return Outcome::Ok;
}

// Each frame's answer covered the bytes it sent; the rest of a partly sent
// row must read $FF as the image has it. One CRC query covers many rows.
Outcome RowFrames::checkPartialRows()
{
    if (partial.empty())
        return Outcome::Ok;
    VerifyReport report;
    const auto wanted = [this](int i) { return std::binary_search(partial.begin(), partial.end(), i); };
    if (const Outcome compared = compareRowsByCrc(s, wanted, report); compared != Outcome::Ok)
        return compared;
    if (report.differing == 0)
        return Outcome::Ok;
    const std::int32_t row = report.firstAt - report.firstAt % s.image().rowSize();
    s.log().normal(QStringLiteral("Row ") + hex(row) + QStringLiteral(" reads back wrong after programming"));
    return Outcome::Mismatch;
}

}  // namespace

Outcome programChecked(Session& s, int& resent)
{
    RowFrames rows{s, resent, std::nullopt, {}};
    return programWith(
        s, [&](int i) { return rows.sendFlashRuns(i); },
        [&] {
            if (const Outcome checked = rows.checkPartialRows(); checked != Outcome::Ok)
                return checked;
            const srec::FlashImage& image = s.image();
            return rows.send(image.base() + image.vectorIndex(), image.vectors());
        });
}

}  // namespace loader
