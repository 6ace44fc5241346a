// Intel HEX and binary files, read with libsrecord (the library behind srec_cat) into
// the flash image. libsrecord reports a bad file through a quit object that prints and
// ends the process; here it keeps the message and throws, so that a file ends in an
// outcome and never in an exit. Only this file sees libsrecord.
#include "srec/Hex.h"
#include "srec/ImageFiles.h"

#include <QFile>
#include <QFileInfo>

#include <srecord/input/file/binary.h>
#include <srecord/input/file/intel.h>
#include <srecord/quit.h>
#include <srecord/record.h>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>

namespace srec {

namespace {

// Just past the image: $10000 on the GP32.
std::int64_t endOf(const FlashImage& image) { return std::int64_t{image.base()} + image.size(); }

// What a reader may hand over: its own records and the offset the data is moved by.
struct Source {
    srecord::input::pointer input;
    std::int64_t offset = 0;
    bool hasLines = false;
};

// "name: 12: ..." to 12; 0 when the reader names no line.
int lineOf(const srecord::input& input)
{
    const std::string where = input.filename_and_line();
    const std::string name = input.filename();
    if (where.size() <= name.size() + 2 || where.compare(0, name.size(), name) != 0)
        return 0;
    try {
        return std::stoi(where.substr(name.size() + 2));
    } catch (const std::exception&) {
        return 0;
    }
}

// libsrecord's message without the file name and line it starts with.
std::string complaint(const std::string& message, const srecord::input& input)
{
    const std::string where = input.filename_and_line() + ": ";
    if (message.compare(0, where.size(), where) == 0)
        return message.substr(where.size());
    const std::string name = input.filename() + ": ";
    return message.compare(0, name.size(), name) == 0 ? message.substr(name.size()) : message;
}

// libsrecord's warnings worded as the fault they are here.
std::string plainWarning(const std::string& warning)
{
    static const std::map<std::string, std::string> Plain{
        {"ignoring garbage lines", "a line that is no Intel HEX record"},
    };
    const auto it = Plain.find(warning);
    return it == Plain.end() ? warning : it->second;
}

struct ReaderStop {
    std::string message;
};

// Prints nothing. A fatal error's message comes just before its exit, which throws it;
// the first warning (a missing end record, lines that are no record) is kept with its
// line, since a strict reader takes it as a fault of the file.
class QuietQuit : public srecord::quit {
public:
    explicit QuietQuit(const srecord::input& input)
        : input_(input)
    { }
    void message_v(const char* format, va_list args) override
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        last_ = complaint(text, input_);
        static const std::string Warning = "warning: ";
        if (!warned_ && last_.compare(0, Warning.size(), Warning) == 0) {
            warned_ = true;
            warning_ = plainWarning(last_.substr(Warning.size()));
            warningLine_ = lineOf(input_);
        }
    }
    void exit(int) override { throw ReaderStop{last_}; }

    bool warned() const { return warned_; }
    const std::string& firstWarning() const { return warning_; }
    int warningLine() const { return warningLine_; }

private:
    const srecord::input& input_;
    std::string last_;
    bool warned_ = false;
    std::string warning_;
    int warningLine_ = 0;
};

// The text of line `number` of the file, as the S-record reader would hold it.
std::string lineText(const QString& path, int number)
{
    QFile file(path);
    if (number <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    LineReader reader(file);
    std::string line;
    for (int k = 0; k < number; ++k)
        if (!reader.next(line))
            return {};
    return HeldLine(line);
}

// The address of the first byte that breaks the store's rule, for a format without lines.
std::int64_t firstOffending(const FlashImage& image, std::int64_t first, const std::vector<std::uint8_t>& data,
                            FlashImage::Store store)
{
    if (store == FlashImage::Store::PastEnd)
        return std::max(first, endOf(image));
    if (store == FlashImage::Store::NoFlash)
        return image.firstRefused(first, data).value_or(first);
    return first;
}

// Stores one data record; an address past the image never reaches the 16-bit record.
FlashImage::Store storeData(FlashImage& image, std::int64_t first, const std::vector<std::uint8_t>& data)
{
    if (first >= endOf(image))
        return FlashImage::Store::PastEnd;
    S1Record rec;
    rec.Address = static_cast<std::int32_t>(first);
    rec.ByteCount = static_cast<int>(data.size()) + FramingBytes;
    rec.Data = data;
    return image.store(rec);
}

// A byte given twice with two values: the file does not say which it means. Only asked
// of data that the store takes.
std::optional<std::string> clash(const GivenBytes& given, const FlashImage& image, std::int64_t first,
                                 const std::vector<std::uint8_t>& data)
{
    if (first < image.base() || first + std::int64_t(data.size()) > endOf(image) || image.firstRefused(first, data))
        return std::nullopt;
    return given.conflict(image, first, data);
}

// The load stopped at the record just read, from `first`.
ImageLoad stoppedAt(const Source& source, const QString& path, ImageLoad::Outcome outcome, std::int64_t first,
                    std::int64_t address, int records, std::string detail)
{
    ImageLoad result;
    result.outcome = outcome;
    result.records = records;
    result.detail = std::move(detail);
    if (source.hasLines) {
        result.address = first;
        result.lineNumber = lineOf(*source.input);
        result.line = lineText(path, result.lineNumber);
    } else {
        result.address = address;
    }
    return result;
}

ImageLoad readAll(const Source& source, const QString& path, FlashImage& image,
                  const std::function<void(std::int32_t)>& perLine)
{
    ImageLoad result;
    GivenBytes given(image);
    srecord::record rec;
    while (source.input->read(rec)) {
        if (rec.get_type() != srecord::record::type_data)
            continue;
        ++result.records;
        const std::int64_t first = std::int64_t{rec.get_address()} + source.offset;
        const std::vector<std::uint8_t> data(rec.get_data(), rec.get_data() + rec.get_length());
        if (auto twice = source.hasLines ? clash(given, image, first, data) : std::nullopt)
            return stoppedAt(source, path, ImageLoad::ReadError, first, first, result.records, *twice);
        const FlashImage::Store store = storeData(image, first, data);
        if (store != FlashImage::Store::Ok) {
            const std::int64_t at = firstOffending(image, first, data, store);
            const std::string detail = store == FlashImage::Store::NoFlash ? noFlashDetail(image, at) : std::string();
            const auto outcome = store == FlashImage::Store::PastEnd ? ImageLoad::PastEnd : ImageLoad::InvalidAddress;
            return stoppedAt(source, path, outcome, first, at, result.records, detail);
        }
        if (source.hasLines)
            given.mark(first, data.size(), lineOf(*source.input));
        if (perLine)
            perLine(static_cast<std::int32_t>(first + std::int64_t(data.size())));
    }
    result.lineNumber = source.hasLines ? lineOf(*source.input) : 0;
    return result;
}

ImageLoad unreadable(std::string reason = {})
{
    ImageLoad failed;
    failed.outcome = ImageLoad::ReadError;
    failed.detail = std::move(reason);
    return failed;
}

ImageLoad failedAt(const QString& path, int lineNumber, const std::string& detail)
{
    ImageLoad failed = unreadable();
    failed.lineNumber = lineNumber;
    failed.line = lineText(path, lineNumber);
    failed.detail = detail;
    return failed;
}

ImageLoad load(const Source& source, const QString& path, FlashImage& image,
               const std::function<void(std::int32_t)>& perLine)
{
    QuietQuit quit(*source.input);
    source.input->set_quit(quit);
    try {
        ImageLoad result = readAll(source, path, image, perLine);
        if (result.outcome == ImageLoad::Ok && quit.warned())
            return failedAt(path, source.hasLines ? quit.warningLine() : 0, quit.firstWarning());
        return result;
    } catch (const ReaderStop& stop) {
        return failedAt(path, source.hasLines ? lineOf(*source.input) : 0, stop.message);
    } catch (const std::exception& e) {
        ImageLoad failed = unreadable();
        failed.detail = e.what();
        return failed;
    }
}

}  // namespace

ImageLoad loadIntelHex(const QString& path, FlashImage& image, const std::function<void(std::int32_t)>& perLine)
{
    image.fill(255);
    if (std::string reason = unreadableReason(path); !reason.empty())
        return unreadable(reason);
    return load({srecord::input_file_intel::create(QFile::encodeName(path).toStdString()), 0, true}, path, image,
                perLine);
}

ImageLoad loadBinary(const QString& path, std::uint32_t offset, FlashImage& image,
                     const std::function<void(std::int32_t)>& perLine)
{
    image.fill(255);
    if (std::string reason = unreadableReason(path); !reason.empty())
        return unreadable(reason);
    return load({srecord::input_file_binary::create(QFile::encodeName(path).toStdString()), offset, false}, path, image,
                perLine);
}

}  // namespace srec
