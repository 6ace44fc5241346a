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

// Reads the user file into the image. False (with a line saying why) when
// the file cannot be read or holds a record the flash cannot take. A file
// that cannot be opened leaves the image as it was.
bool loader::loadUserFile(Session& s)
{
    const QString name = s.text(Text::txtDownFile);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        log(s, QStringLiteral("Error reading S19 File: ") + name + QStringLiteral(" Line: 0 ()"));
        return false;
    }
    srec::LineReader reader(file);
    const auto load = srec::loadImage(reader, s.image(), [&s](std::int32_t address) {
        s.setText(Text::lblProg, QString::number(s.progress()));
        s.setText(Text::lblAddr, hex(address));
    });
    switch (load.outcome) {
    case srec::ImageLoad::Ok:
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

namespace {

bool programRows(Session& s)
{
    auto& x = s.exchange();
    const FlashImage& image = s.image();
    std::int32_t rowAddress = 0;
    s.setProgress(0);
    for (int i = 0; i <= FlashImage::LastProgramRow; i += FlashImage::RowSize) {
        if (!image.rowBlank(i)) {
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

void ops::btnDownUSer_Click(Session& s)
{
    s.programmingCompleted = false;
    s.setProgress(0);
    if (!loader::loadUserFile(s))
        return;
    log(s, QStringLiteral("File Read Ok, Starting programming"));
    core::applyStateEvent(s, core::StateEvent::Programming);
    s.setText(Text::lblVfy, QString());

    if (!programRows(s))
        return;
    const auto vectors = s.image().vectors();
    if (!loader::LoaderProgramVectors(s.exchange(), vectors))
        return;
    s.setText(Text::lblAddr, hex(loader::VectorAddress));
    log(s, QStringLiteral("File Sent and programmed Ok"));
    s.programmingCompleted = true;
}
