// Loader operations that read back: the handshake dump, the erase and the
// verify.
#include "core/Operations.h"
#include "core/Progress.h"
#include "core/Session.h"
#include "loader/LoaderCommands.h"
#include "monitor/Inputs.h"
#include "srec/Hex.h"

using core::Session;
using core::Text;
using srec::FlashImage;
using srec::hex;

namespace {

void log(Session& s, const QString& msg) { s.log().PrintMsg(msg, 1); }

}  // namespace

void ops::btnHand_Click(Session& s)
{
    auto& x = s.exchange();
    s.clearDump();
    const auto address = monitor::parseAddress(s.text(Text::txtHandAdr));
    if (!address) {
        log(s, QStringLiteral("Invalid address - ") + s.text(Text::txtHandAdr));
        return;
    }
    if (!loader::LoaderRead(x, *address, loader::Mode::Read))
        return;

    QString line;
    for (int k = 1; k <= loader::ReplySize; ++k) {
        line += hex(x.Getit()) + QStringLiteral(" ");
        if (x.TimeOutCount() == 0)
            return;
        if (k % 16 == 0 && k < loader::ReplySize) {
            s.addDumpLine(line);
            line.clear();
        }
    }
    log(s, QStringLiteral("Handshake ok"));
    s.setText(Text::lblHandOK, QStringLiteral("OK"));
    if (!line.isEmpty())
        s.addDumpLine(line);
}

void ops::btnErase_Click(Session& s)
{
    auto& x = s.exchange();
    if (s.stopHere())
        return;
    if (!loader::LoaderRead(x, loader::EraseAddress, loader::Mode::Erase) || !loader::skipReply(x))
        return;
    s.setProgrammedSinceErase(false);
    log(s, QStringLiteral("Handshake ok"));
    if (s.text(Text::lblSecure) == QLatin1String("LOCKED")) {
        log(s, QStringLiteral("Secured device - power down before continuing"));
        btnComm_Click(s);
    }
}

void ops::btnVerify_Click(Session& s)
{
    auto& x = s.exchange();
    const FlashImage& image = s.image();
    log(s, QStringLiteral("Start Verify"));
    s.setProgress(0);
    std::int32_t rowAddress = 0;
    for (int i = 0; i < FlashImage::Size; i += FlashImage::RowSize) {
        if (!image.rowBlank(i)) {
            if (s.stopHere())
                return;
            rowAddress = FlashImage::Base + i;
            if (!loader::LoaderRead(x, rowAddress, loader::Mode::Read))
                return;
            for (int j = 1; j <= loader::ReplySize; ++j) {
                // The byte is compared before the time-out is looked at, so a
                // byte that never came shows as 20 in the miscompare line.
                const int v = x.Getit();
                const int expected = image.at(i + j - 1);
                if (FlashImage::comparedInVerify(rowAddress + j - 1) && v != expected) {
                    log(s, QStringLiteral("Value miscompare at - ") + hex(rowAddress) + QStringLiteral(" value is ")
                               + hex(v) + QStringLiteral(" Should be ") + hex(expected));
                    return;
                }
                if (x.TimeOutCount() == 0)
                    return;
            }
        }
        s.setProgress(core::percentHalfEven(i + FlashImage::RowSize, FlashImage::Size));
        s.setText(Text::lblAddr, hex(rowAddress));
    }
    log(s, QStringLiteral("Verify OK"));
    s.setText(Text::lblVfy, QStringLiteral("OK"));
}
