// The choice of reader by the file's name, and the S-record path with the project's
// own lenient reader.
#include "srec/ImageFiles.h"

#include <QFile>
#include <QFileInfo>

namespace srec {

InputFormat inputFormatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("hex") || suffix == QLatin1String("ihx"))
        return InputFormat::IntelHex;
    if (suffix == QLatin1String("bin"))
        return InputFormat::Binary;
    return InputFormat::SRecord;
}

namespace {

ImageLoad loadSRecords(const QString& path, FlashImage& image, const std::function<void(std::int32_t)>& perLine)
{
    image.fill(255);
    // A FIFO or a device would block the read or never end it.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        ImageLoad failed;
        failed.outcome = ImageLoad::ReadError;
        return failed;
    }
    LineReader reader(file);
    return loadImage(reader, image, perLine);
}

}  // namespace

ImageLoad loadAnyImage(const QString& path, std::uint32_t offset, FlashImage& image,
                       const std::function<void(std::int32_t)>& perLine)
{
    switch (inputFormatOf(path)) {
    case InputFormat::IntelHex:
        return loadIntelHex(path, image, perLine);
    case InputFormat::Binary:
        return loadBinary(path, offset, image, perLine);
    case InputFormat::SRecord:
        break;
    }
    return loadSRecords(path, image, perLine);
}

}  // namespace srec
