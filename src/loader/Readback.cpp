// Loader operations that read back: the handshake dump, the erase and the
// verify.
#include "loader/LoaderCommands.h"
#include "loader/Operations.h"
#include "loader/Shared.h"
#include "monitor/Inputs.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <algorithm>
#include <array>
#include <functional>

namespace loader {

using session::Text;
using srec::FlashImage;
using srec::hex;
namespace Caption = session::Caption;

Outcome readRow(Session& s, std::int32_t address, Row& row)
{
    auto& x = s.exchange();
    if (!LoaderRead(x, address, Mode::Read))
        return Outcome::NoAnswer;
    for (auto& b : row) {
        b = std::uint8_t(x.Getit());
        if (x.TimeOutCount() == 0)
            return Outcome::NoAnswer;
    }
    return Outcome::Ok;
}

void compareRow(Session& s, int index, const Row& row, VerifyReport& report)
{
    const FlashImage& image = s.image();
    const std::int32_t rowAddress = image.base() + index;
    for (int j = 0; j < ReplySize; ++j) {
        if (!image.comparedInVerify(rowAddress + j) || row[std::size_t(j)] == image.at(index + j))
            continue;
        if (report.differing++ == 0) {
            report.firstAt = rowAddress + j;
            s.log().normal(QStringLiteral("Value miscompare at - ") + hex(rowAddress) + QStringLiteral(" value is ")
                           + hex(row[std::size_t(j)]) + QStringLiteral(" Should be ") + hex(image.at(index + j)));
        }
    }
}

std::function<bool(int)> rowsOf(const FlashImage& image, VerifyScope scope)
{
    if (scope == VerifyScope::EveryRow)
        return [&image](int i) { return image.rowHoldsFlash(i); };
    return [&image](int i) { return !image.rowBlank(i); };
}

Outcome forEachRun(Session& s, const std::function<bool(int)>& wanted, int most,
                   const std::function<Outcome(int index, int rows)>& visit)
{
    const FlashImage& image = s.image();
    for (int i = 0; i < image.size();) {
        if (!wanted(i)) {
            i += image.rowSize();
            continue;
        }
        if (s.stopHere())
            return Outcome::Stopped;
        int rows = 1;
        while (rows < most && i + rows * image.rowSize() < image.size() && wanted(i + rows * image.rowSize()))
            ++rows;
        if (const Outcome done = visit(i, rows); done != Outcome::Ok)
            return done;
        i += rows * image.rowSize();
    }
    return Outcome::Ok;
}

namespace {

// Reads back, in address order, the rows that `wanted` picks (by their index
// in the image) and hands each to `use`; a stop takes effect between frames.
Outcome readRows(Session& s, const RowReader& reader, const std::function<bool(int)>& wanted,
                 const std::function<void(int, const Row&)>& use)
{
    const FlashImage& image = s.image();
    s.setProgress(0);
    std::vector<std::uint8_t> bytes;
    const Outcome read = forEachRun(s, wanted, reader.rowsAtOnce, [&](int index, int rows) {
        if (const Outcome got = reader.read(image.base() + index, rows, bytes); got != Outcome::Ok)
            return got;
        for (int r = 0; r < rows; ++r) {
            const int i = index + r * image.rowSize();
            Row row{};
            std::copy_n(bytes.begin() + r * image.rowSize(), image.rowSize(), row.begin());
            use(i, row);
            s.setProgress(session::percentHalfEven(i + image.rowSize(), image.size()));
            s.setText(Text::lblAddr, hex(image.base() + i));
        }
        return Outcome::Ok;
    });
    if (read != Outcome::Ok)
        return read;
    s.setProgress(100);
    return Outcome::Ok;
}

// The classic read command, a row at a time.
RowReader classicReader(Session& s)
{
    return {1, [&s](std::int32_t address, int, std::vector<std::uint8_t>& bytes) {
                Row row{};
                const Outcome read = readRow(s, address, row);
                bytes.assign(row.begin(), row.end());
                return read;
            }};
}

}  // namespace

Outcome showHandshake(Session& s, const std::function<std::optional<int>()>& next)
{
    QString line;
    for (int k = 1; k <= ReplySize; ++k) {
        const auto b = next();
        if (!b)
            return Outcome::NoAnswer;
        line += hex(*b) + QStringLiteral(" ");
        if (k % 16 == 0 && k < ReplySize) {
            s.addDumpLine(line);
            line.clear();
        }
    }
    s.log().normal(QStringLiteral("Handshake ok"));
    s.setText(Text::lblHandOK, Caption::Ok);
    if (!line.isEmpty())
        s.addDumpLine(line);
    return Outcome::Ok;
}

Outcome erased(Session& s)
{
    s.setProgrammedSinceErase(false);
    s.log().normal(QStringLiteral("Handshake ok"));
    if (s.locked()) {
        s.log().normal(QStringLiteral("Secured device - power down before continuing"));
        monitor::closePort(s);
    }
    return Outcome::Ok;
}

Outcome eraseTook(Session& s, int flbpr)
{
    if (flbpr == 0xFF)
        return Outcome::Ok;
    s.log().normal(QStringLiteral("Erase failed: FLBPR at FF7E reads ") + hex(flbpr)
                   + QStringLiteral(", the flash is block protected and was not erased (enter monitor mode with the "
                                    "high voltage on IRQ)"));
    return Outcome::Refused;
}

Outcome handshake(Session& s, const QString& addressText)
{
    auto& x = s.exchange();
    s.clearDump();
    const auto address = monitor::parseAddress(addressText);
    if (!address) {
        s.log().normal(QStringLiteral("Invalid address - ") + addressText);
        return Outcome::BadInput;
    }
    if (!LoaderRead(x, *address, Mode::Read))
        return Outcome::NoAnswer;
    return showHandshake(s, [&x]() -> std::optional<int> {
        const int b = x.Getit();
        return x.TimeOutCount() == 0 ? std::nullopt : std::optional<int>(b);
    });
}

Outcome erase(Session& s)
{
    auto& x = s.exchange();
    if (s.stopHere())
        return Outcome::Stopped;
    s.setFailedFrame(std::nullopt);
    session::FrameReach reach = session::FrameReach::Whole;
    if (!LoaderRead(x, EraseAddress, Mode::Erase, &reach) || !skipReply(x)) {
        s.setFailedFrame(session::FailedFrame{EraseAddress, reach});
        return Outcome::NoAnswer;
    }
    // The loader answers whether or not the erase took; FLBPR tells. A
    // secured part's flash reads as garbage until it is powered again. A
    // stop before the read leaves the erase unconfirmed, not done.
    if (!s.locked()) {
        if (s.stopHere())
            return Outcome::Stopped;
        Row row{};
        if (readRow(s, FlbprAddress, row) != Outcome::Ok)
            return Outcome::NoAnswer;
        if (const Outcome took = eraseTook(s, row[0]); took != Outcome::Ok)
            return took;
    }
    return erased(s);
}

namespace {

// Reads row `i` of the image back through the loader and compares it: at
// the first byte that differs a line, and Mismatch.
Outcome verifyRow(Session& s, int i)
{
    auto& x = s.exchange();
    const FlashImage& image = s.image();
    const std::int32_t rowAddress = image.base() + i;
    if (!LoaderRead(x, rowAddress, Mode::Read))
        return Outcome::NoAnswer;
    for (int j = 1; j <= ReplySize; ++j) {
        // The byte is compared before the time-out is looked at, so a
        // byte that never came shows as 20 in the miscompare line.
        const int v = x.Getit();
        const int expected = image.at(i + j - 1);
        if (image.comparedInVerify(rowAddress + j - 1) && v != expected) {
            s.log().normal(QStringLiteral("Value miscompare at - ") + hex(rowAddress) + QStringLiteral(" value is ")
                           + hex(v) + QStringLiteral(" Should be ") + hex(expected));
            return x.TimeOutCount() == 0 ? Outcome::NoAnswer : Outcome::Mismatch;
        }
        if (x.TimeOutCount() == 0)
            return Outcome::NoAnswer;
    }
    return Outcome::Ok;
}

}  // namespace

Outcome verify(Session& s)
{
    const FlashImage& image = s.image();
    s.log().normal(QStringLiteral("Start Verify"));
    s.setProgress(0);
    std::int32_t rowAddress = 0;  // the last row read, shown as the address
    for (int i = 0; i < image.size(); i += image.rowSize()) {
        if (!image.rowBlank(i)) {
            if (s.stopHere())
                return Outcome::Stopped;
            rowAddress = image.base() + i;
            if (const Outcome row = verifyRow(s, i); row != Outcome::Ok)
                return row;
        }
        s.setProgress(session::percentHalfEven(i + image.rowSize(), image.size()));
        s.setText(Text::lblAddr, hex(rowAddress));
    }
    s.log().normal(QStringLiteral("Verify OK"));
    s.setText(Text::lblVfy, Caption::Ok);
    return Outcome::Ok;
}

Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report)
{
    return verifyAndCount(s, scope, report, classicReader(s));
}

Outcome verifyAndCount(Session& s, VerifyScope scope, VerifyReport& report, const RowReader& reader)
{
    report = {};
    s.log().normal(QStringLiteral("Start Verify"));
    const Outcome read
        = readRows(s, reader, rowsOf(s.image(), scope), [&](int i, const Row& row) { compareRow(s, i, row, report); });
    if (read != Outcome::Ok)
        return read;
    return verifyEnded(s, report);
}

Outcome verifyEnded(Session& s, const VerifyReport& report)
{
    if (report.differing > 0)
        return Outcome::Mismatch;
    s.log().normal(QStringLiteral("Verify OK"));
    s.setText(Text::lblVfy, Caption::Ok);
    return Outcome::Ok;
}

Outcome readFlash(Session& s, FlashImage& image) { return readFlash(s, image, classicReader(s)); }

Outcome readFlash(Session& s, FlashImage& image, const RowReader& reader)
{
    if (s.locked()) {
        s.log().normal(QStringLiteral("The part is secured: its flash cannot be read"));
        return Outcome::Refused;
    }
    image.fill(255);
    return readRows(s, reader, rowsOf(image, VerifyScope::EveryRow), [&image](int i, const Row& row) {
        for (int j = 0; j < ReplySize; ++j)
            if (!image.noFlashAt(image.base() + i + j))
                image.set(i + j, row[std::size_t(j)]);
    });
}

}  // namespace loader
