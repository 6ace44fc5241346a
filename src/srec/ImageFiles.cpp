// The choice of reader by the file's name, and the S-record path with the project's
// own lenient reader.
#include "srec/ImageFiles.h"

#include <QFile>
#include <QFileInfo>

namespace srec {

InputFormat inputFormatOf(const QString& path)
{
    // Only the text after the last dot counts, so "a.hex.s19" is read as S-records; a name without
    // a dot has an empty suffix and ends there too.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("hex") || suffix == QLatin1String("ihx"))
        return InputFormat::IntelHex;
    if (suffix == QLatin1String("bin"))
        return InputFormat::Binary;
    return InputFormat::SRecord;
}

std::string unreadableReason(const QString& path)
{
    // The order matters: a missing path is neither folder nor file, so existence is asked first,
    // and the open at the end is reached only by regular files, which cannot block it.
    const QFileInfo info(path);
    if (!info.exists())
        return "the file does not exist";
    if (info.isDir())
        return "it is a folder";
    if (!info.isFile())
        return "it is not a regular file";
    if (!info.isReadable())
        return "permission denied";
    QFile file(path);
    // The trial open catches what the metadata tests miss. The local file closes on return, so
    // callers have to open the path again.
    return file.open(QIODevice::ReadOnly) ? std::string() : file.errorString().toStdString();
}

namespace {

ImageLoad unreadable(std::string reason)
{
    ImageLoad failed;
    failed.outcome = ImageLoad::ReadError;
    failed.detail = std::move(reason);
    return failed;
}

ImageLoad loadSRecords(const QString& path, FlashImage& image, const std::function<void(std::int32_t)>& perLine)
{
    // loadImage fills the image as well, but it is not reached when the file cannot be opened;
    // this leaves the image blank in that case too.
    image.fill(255);
    QFile file(path);
    // The open is tried only when no reason was found. An empty reason inside the branch therefore
    // means that this open failed, and the text comes from the file object.
    if (std::string reason = unreadableReason(path); !reason.empty() || !file.open(QIODevice::ReadOnly))
        return unreadable(reason.empty() ? file.errorString().toStdString() : reason);
    LineReader reader(file);
    return loadImage(reader, image, perLine);
}

}  // namespace

ImageLoad checkRecordFile(const QString& path)
{
    QFile file(path);
    if (std::string reason = unreadableReason(path); !reason.empty() || !file.open(QIODevice::ReadOnly))
        return unreadable(reason.empty() ? file.errorString().toStdString() : reason);
    LineReader reader(file);
    ImageLoad result;
    std::string line;
    while (reader.next(line)) {
        // Counted before decoding, so a fault reports its own line, the first being 1.
        ++result.lineNumber;
        const DecodedLine decoded = decodeSRecord(line, reader.overlong());
        if (decoded.kind == DecodedLine::Fault) {
            result.outcome = ImageLoad::ReadError;
            result.line = HeldLine(line);
            result.detail = decoded.fault;
            return result;
        }
        if (decoded.kind == DecodedLine::Record && decoded.record.holdsData())
            ++result.records;
    }
    // The loop ends alike at the end of the data and on a read error; only failed() tells them
    // apart. The lines counted so far stay in the result.
    if (reader.failed()) {
        result.outcome = ImageLoad::ReadError;
        result.detail = file.errorString().toStdString();
    }
    return result;
}

ImageLoad loadAnyImage(const QString& path, std::uint32_t offset, FlashImage& image,
                       const std::function<void(std::int32_t)>& perLine)
{
    switch (inputFormatOf(path)) {
    case InputFormat::IntelHex:
        return loadIntelHex(path, image, perLine);
    case InputFormat::Binary:
        return loadBinary(path, offset, image, perLine);
    case InputFormat::SRecord:
        // S-records leave the switch for the common return below.
        break;
    }
    return loadSRecords(path, image, perLine);
}

}  // namespace srec
