// Programming the user file: load it into the flash image, send every
// non-blank row and then the vector block to the loader.
#include "core/ControlStates.h"
#include "core/Operations.h"
#include "core/Progress.h"
#include "core/Session.h"
#include "loader/LoaderCommands.h"
#include "loader/UserFile.h"
#include "srec/Hex.h"
#include "srec/ImageLoad.h"

#include <QFile>
#include <QFileInfo>

using core::Session;
using core::Text;
using srec::FlashImage;
using srec::hex;

namespace {

void log(Session& s, const QString& msg) { s.log().PrintMsg(msg, 1); }

QString lineRef(const srec::ImageLoad& load)
{
    return QStringLiteral(" Line: ") + QString::number(load.lineNumber) + QStringLiteral(" (")
        + QString::fromLatin1(load.line) + QStringLiteral(")");
}

}  // namespace

bool loader::readUserFile(Session& s, const QString& name, FlashImage& image)
{
    // A FIFO or a device would block the read or never end it.
    QFile file(name);
    if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly)) {
        log(s, QStringLiteral("Error reading S19 File: ") + name + QStringLiteral(" Line: 0 ()"));
        return false;
    }
    srec::LineReader reader(file);
    const auto load = srec::loadImage(reader, image, [&s](std::int32_t address) {
        s.setText(Text::lblProg, QString::number(s.progress()));
        s.setText(Text::lblAddr, hex(address));
    });
    switch (load.outcome) {
    case srec::ImageLoad::Ok:
        // Without one S1 record the run would erase the chip and call a
        // blank flash programmed and verified.
        if (load.records == 0) {
            log(s, QStringLiteral("No S1 records in S19 File: ") + name);
            return false;
        }
        return true;
    case srec::ImageLoad::InvalidAddress:
        log(s, QStringLiteral("Invalid pgm address ") + QString::number(load.address) + lineRef(load));
        return false;
    case srec::ImageLoad::PastEnd:
        log(s, QStringLiteral("Invalid pgm data past FFFF at address ") + QString::number(load.address)
                   + lineRef(load));
        return false;
    case srec::ImageLoad::ReadError:
        log(s, QStringLiteral("Error reading S19 File: ") + name + lineRef(load));
        return false;
    }
    return false;
}

bool loader::loadUserFile(Session& s)
{
    return readUserFile(s, s.text(Text::txtDownFile), s.image());
}

namespace {

// Sends the rows; a stop takes effect between rows.
bool programRows(Session& s)
{
    auto& x = s.exchange();
    const FlashImage& image = s.image();
    std::int32_t rowAddress = 0;
    s.setProgress(0);
    for (int i = 0; i < FlashImage::UnprogrammedRow; i += FlashImage::RowSize) {
        if (!image.rowBlank(i)) {
            if (s.stopHere())
                return false;
            rowAddress = FlashImage::Base + i;
            const auto row = image.row(i);
            if (!loader::LoaderProgramRow(x, rowAddress, row) || !loader::skipReply(x))
                return false;
        }
        s.setProgress(core::percentHalfEven(i + FlashImage::RowSize, FlashImage::Size));
        s.setText(Text::lblAddr, hex(rowAddress));
    }
    s.setProgress(100);
    return true;
}

}  // namespace

namespace {

// A row may take at most 4 ms of high voltage between erases (tHV); one
// programming takes about 2.2 ms of it, so a second one would exceed it.
bool mayProgram(Session& s)
{
    if (!s.programmedSinceErase())
        return true;
    log(s, QStringLiteral("Erase the flash before programming it again"));
    return false;
}

}  // namespace

bool loader::programImage(Session& s)
{
    s.programmingCompleted = false;
    if (!mayProgram(s))
        return false;
    log(s, QStringLiteral("File Read Ok, Starting programming"));
    core::applyStateEvent(s, core::StateEvent::Programming);
    s.setText(Text::lblVfy, QString());

    s.setProgrammedSinceErase(true);
    const bool sent = programRows(s) && !s.stopHere()
        && loader::LoaderProgramVectors(s.exchange(), s.image().vectors());
    if (!sent) {
        if (s.stopRequested())
            s.reportPartlyProgrammed();
        return false;
    }
    s.setText(Text::lblAddr, hex(loader::VectorAddress));
    log(s, QStringLiteral("File Sent and programmed Ok"));
    s.programmingCompleted = true;
    return true;
}

void ops::btnDownUSer_Click(Session& s)
{
    s.programmingCompleted = false;
    if (!mayProgram(s))
        return;
    s.setProgress(0);
    if (loader::loadUserFile(s))
        loader::programImage(s);
}
