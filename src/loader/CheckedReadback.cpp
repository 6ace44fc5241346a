// The checked loader's operations that read or erase: the handshake, the
// mass erase, the verify by CRC and the read-back through CRC queries.
#include "loader/Checked.h"

#include "link/Crc16.h"
#include "loader/CheckedFrames.h"
#include "loader/Shared.h"
#include "monitor/Inputs.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"

#include <algorithm>

namespace loader {

using srec::FlashImage;
using srec::hex;

namespace {

// The loader puts the mass erase's select write on FLBPR whatever the frame
// says (a secured part erases only so); the frame names it all the same.
constexpr std::int32_t EraseSelect = FlbprAddress;

// Rows a verify asks for in one CRC query, and rows a read takes in one:
// 256 two-byte blocks.
constexpr int VerifyRows = 64;
constexpr int ReadRows = 8;

RowReader checkedReader(Session& s)
{
    return {ReadRows, [&s](std::int32_t address, int rows, std::vector<std::uint8_t>& bytes) {
                return checked::readRows(s, address, rows * s.image().rowSize(), bytes);
            }};
}

}  // namespace

Outcome handshakeChecked(Session& s, const QString& addressText)
{
    s.clearDump();
    const auto address = monitor::parseAddress(addressText);
    if (!address) {
        s.log().normal(QStringLiteral("Invalid address - ") + addressText);
        return Outcome::BadInput;
    }
    std::vector<std::uint8_t> bytes;
    if (const Outcome read = checked::readBytes(s, *address, ReplySize, bytes); read != Outcome::Ok)
        return read;
    std::size_t next = 0;
    return showHandshake(s, [&] { return std::optional<int>(bytes[next++]); });
}

Outcome eraseChecked(Session& s)
{
    if (s.stopHere())
        return Outcome::Stopped;
    if (const Outcome proved = proveLink(s); proved != Outcome::Ok)
        return proved;
    const std::uint8_t ignored[] = {0x00};
    std::vector<std::uint8_t> answer;
    if (s.stopHere())
        return Outcome::Stopped;
    const Outcome asked = checked::ask(s, checked::frame(checked::Command::Erase, EraseSelect, ignored), 2,
                                       {QStringLiteral("Erase"), QStringLiteral("the erase")}, answer);
    // A stop ask() took after its first frame: the erase may have run.
    if (asked == Outcome::Stopped)
        return Outcome::NoAnswer;
    if (asked != Outcome::Ok)
        return asked;
    // The loader answers whether or not the erase took; FLBPR tells. A
    // secured part's flash reads as garbage until it is powered again.
    if (!s.locked()) {
        std::vector<std::uint8_t> flbpr;
        if (const Outcome read = checked::readBytes(s, FlbprAddress, 2, flbpr); read != Outcome::Ok)
            return read;
        if (const Outcome took = eraseTook(s, flbpr[0]); took != Outcome::Ok)
            return took;
    }
    return erased(s);
}

Outcome compareRowsByCrc(Session& s, const std::function<bool(int)>& wanted, VerifyReport& report,
                         const std::function<void(int end)>& done)
{
    const FlashImage& image = s.image();
    return forEachRun(s, wanted, VerifyRows, [&](int index, int rows) {
        const std::int32_t address = image.base() + index;
        const QString at = hex(address);
        std::vector<std::uint16_t> crcs;
        const Outcome asked
            = checked::queryCrcs(s, address, rows, image.rowSize(),
                                 {QStringLiteral("Verify at ") + at, QStringLiteral("the verify at ") + at}, crcs);
        if (asked != Outcome::Ok)
            return asked;
        for (int r = 0; r < rows; ++r) {
            const int i = index + r * image.rowSize();
            if (crcs[std::size_t(r)] == serial::crc16(image.row(i)))
                continue;
            // The row differs somewhere (or holds bytes that are no flash):
            // read it to compare the bytes that count.
            std::vector<std::uint8_t> bytes;
            if (const Outcome read = checked::readRows(s, image.base() + i, ReplySize, bytes); read != Outcome::Ok)
                return read;
            Row row{};
            std::copy_n(bytes.begin(), ReplySize, row.begin());
            compareRow(s, i, row, report);
        }
        if (done)
            done(index + rows * image.rowSize());
        return Outcome::Ok;
    });
}

Outcome verifyChecked(Session& s, VerifyScope scope, VerifyReport& report)
{
    report = {};
    s.log().normal(QStringLiteral("Start Verify"));
    s.setProgress(0);
    const auto shown = [&s](int end) { s.setProgress(session::percentHalfEven(end, s.image().size())); };
    if (const Outcome walked = compareRowsByCrc(s, rowsOf(s.image(), scope), report, shown); walked != Outcome::Ok)
        return walked;
    s.setProgress(100);
    return verifyEnded(s, report);
}

Outcome verifyCheckedByReading(Session& s, VerifyScope scope, VerifyReport& report)
{
    return verifyAndCount(s, scope, report, checkedReader(s));
}

Outcome readFlashChecked(Session& s, FlashImage& image) { return readFlash(s, image, checkedReader(s)); }

}  // namespace loader
