// Intel HEX and binary files into the flash image: the same image as the S-record file
// they were made from, the same address rules, and a clear outcome for a bad file.
#include "srec/ImageFiles.h"
#include "SrecPrinters.h"

#include "SrecCat.h"
#include "SrecGenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using srec::FlashImage;
using srec::ImageLoad;

QByteArray bytesOf(const FlashImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.bytes().data()), part::Gp32.imageWindow.size());
}

// One Intel HEX record with its checksum and an LF.
std::string hexRecord(int type, int address, const std::vector<int>& data)
{
    char field[16];
    int sum = int(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", unsigned(data.size()), unsigned(address), unsigned(type));
    std::string line = field;
    for (const int b : data) {
        std::snprintf(field, sizeof field, "%02X", unsigned(b));
        line += field;
        sum += b;
    }
    std::snprintf(field, sizeof field, "%02X\n", unsigned(-sum & 0xFF));
    return line + field;
}

const std::string EndRecord = ":00000001FF\n";

class ImageFiles : public ::testing::Test {
protected:
    QString put(const QString& name, const QByteArray& bytes)
    {
        QString path = dir_.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    QString put(const QString& name, const std::string& text) { return put(name, QByteArray::fromStdString(text)); }

    // The S-record reader's image of `path`, which must load.
    QByteArray s19Image(const QString& path)
    {
        FlashImage image;
        EXPECT_EQ(srec::loadAnyImage(path, 0, image).outcome, ImageLoad::Ok) << path.toStdString();
        return bytesOf(image);
    }

    QByteArray loadedImage(const QString& path, std::uint32_t offset = 0)
    {
        FlashImage image;
        const ImageLoad load = srec::loadAnyImage(path, offset, image);
        EXPECT_EQ(load.outcome, ImageLoad::Ok) << path.toStdString() << ": " << load.detail;
        return bytesOf(image);
    }

    QTemporaryDir dir_;
};

TEST_F(ImageFiles, IntelHexAndBinaryOfTheReferenceFilesLoadAsTheirS19)
{
    const QDir data(QStringLiteral(SREC_TEST_DATA_DIR));
    for (const QString& name : data.entryList({"ref*.s19"}, QDir::Files, QDir::Name)) {
        const QString s19 = data.filePath(name);
        const QByteArray expected = s19Image(s19);
        const QString base = QFileInfo(name).completeBaseName();
        EXPECT_TRUE(loadedImage(data.filePath(base + ".bin"), 0x8000) == expected) << name.toStdString();

        if (!srecCatInstalled())
            continue;
        // ref2 and ref3 end lines with a lone CR, which srec_cat refuses: it reads an
        // LF-ended copy.
        QByteArray text = readFile(s19);
        text.replace("\r\n", "\n").replace('\r', '\n');
        const QString lf = put(base + "-lf.s19", text);
        const QString hex = dir_.filePath(base + ".hex");
        ASSERT_TRUE(srecCatConvert(lf, hex, {"-intel"}));
        const QByteArray actual = loadedImage(hex);
        EXPECT_TRUE(actual == expected) << name.toStdString() << ": " << firstDifference(actual, expected);
    }
}

// srec_cat writes its Intel HEX with an extended linear address record and records that
// need not follow the S19's; the image must not care.
TEST_F(ImageFiles, IntelHexOfRandomS19FilesLoadsAsTheS19)
{
    if (!srecCatInstalled())
        GTEST_SKIP() << "srec_cat not installed";
    for (std::uint32_t seed = 7100; seed < 7130; ++seed) {
        const GeneratedFile file = generateSrecFile(seed);
        const QString s19 = put(QStringLiteral("seed-%1.s19").arg(seed), file.lfText);
        const QString hex = dir_.filePath(QStringLiteral("seed-%1.hex").arg(seed));
        ASSERT_TRUE(srecCatConvert(s19, hex, {"-intel", "-line-length=76"}));
        const QByteArray expected = s19Image(s19);
        const QByteArray actual = loadedImage(hex);
        ASSERT_TRUE(actual == expected) << "seed " << seed << ": " << firstDifference(actual, expected);
    }
}

TEST_F(ImageFiles, SdccIntelHexLoadsAsItsS19)
{
    const QString ihx = QStringLiteral(HC08_SDCC_IHX);
    if (ihx.isEmpty())
        GTEST_SKIP() << "sdcc not installed";
    const QByteArray expected = s19Image(QStringLiteral(HC08_SDCC_S19));
    const QByteArray actual = loadedImage(ihx);
    EXPECT_TRUE(actual == expected) << firstDifference(actual, expected);
    EXPECT_NE(expected, QByteArray(part::Gp32.imageWindow.size(), char(0xFF)));  // the program is there
}

// The name picks the reader: the lenient S-record reader takes a record with a wrong
// checksum, the strict Intel HEX reader refuses one.
TEST_F(ImageFiles, TheExtensionChoosesTheReader)
{
    const struct {
        const char* name;
        srec::InputFormat format;
    } cases[] = {
        {"a.hex", srec::InputFormat::IntelHex},    {"a.IHX", srec::InputFormat::IntelHex},
        {"a.bin", srec::InputFormat::Binary},      {"a.s19", srec::InputFormat::SRecord},
        {"a.mot", srec::InputFormat::SRecord},     {"hex", srec::InputFormat::SRecord},
        {"a.hex.s19", srec::InputFormat::SRecord},
    };
    for (const auto& c : cases)
        EXPECT_EQ(srec::inputFormatOf(QString::fromLatin1(c.name)), c.format) << c.name;

    // A wrong checksum is refused in either format.
    FlashImage image;
    EXPECT_EQ(srec::loadAnyImage(put("wrong-sum.s19", std::string("S1058000AA1100\n")), 0, image).outcome,
              ImageLoad::ReadError);
    const std::string hex = ":02800000AA1100\n" + EndRecord;
    EXPECT_EQ(srec::loadAnyImage(put("wrong-sum.hex", hex), 0, image).outcome, ImageLoad::ReadError);
}

// Line `number` (first is 1) of `text`, with its LF.
std::string splitOff(const std::string& text, int number)
{
    std::size_t begin = 0;
    for (int k = 1; k < number; ++k)
        begin = text.find('\n', begin) + 1;
    return text.substr(begin, text.find('\n', begin) - begin + 1);
}

struct AddressCase {
    const char* name;
    std::string hex;
    ImageLoad::Outcome outcome;
    std::int64_t address;
    int lineNumber;
};

// The rules of FlashImage::store, held by the Intel HEX reader, with the line and the
// address the host reports.
TEST_F(ImageFiles, IntelHexKeepsTheAddressRules)
{
    const std::string ok = hexRecord(0, 0x8000, {0xAA});
    // clang-format off
    const AddressCase cases[] = {
        {"below $8000", ok + hexRecord(0, 0x7FFF, {1, 2}) + EndRecord, ImageLoad::InvalidAddress, 0x7FFF, 2},
        {"data in the registers", ok + hexRecord(0, 0xFE00, {0}) + EndRecord, ImageLoad::InvalidAddress,
         0xFE00, 2},
        {"data beside FLBPR", ok + hexRecord(0, 0xFF7D, {1, 2}) + EndRecord, ImageLoad::InvalidAddress,
         0xFF7D, 2},
        {"running past $FFFF", ok + hexRecord(0, 0xFFFE, {1, 2, 3}) + EndRecord, ImageLoad::PastEnd, 0xFFFE, 2},
        {"above 16 bits", ok + hexRecord(4, 0, {0, 1}) + hexRecord(0, 0x8000, {1}) + EndRecord,
         ImageLoad::PastEnd, 0x18000, 3},
        {"above 31 bits", ok + hexRecord(4, 0, {0xFF, 0xFF}) + hexRecord(0, 0xFFFF, {1}) + EndRecord,
         ImageLoad::PastEnd, 0xFFFFFFFF, 3},
        {"$FF in the registers, FLBPR, vectors",
         ok + hexRecord(0, 0xFE00, {0xFF, 0xFF}) + hexRecord(0, 0xFF7E, {0x12})
             + hexRecord(0, 0xFFFE, {0x80, 0x00}) + EndRecord,
         ImageLoad::Ok, 0, 5},
    };
    // clang-format on
    for (const AddressCase& c : cases) {
        FlashImage image;
        const ImageLoad load = srec::loadAnyImage(put("rules.hex", c.hex), 0, image);
        EXPECT_EQ(load.outcome, c.outcome) << c.name << ": " << load.detail;
        EXPECT_EQ(load.address, c.address) << c.name;
        EXPECT_EQ(load.lineNumber, c.lineNumber) << c.name;
        EXPECT_EQ(image.at(0), 0xAA) << c.name;  // stored before the stop
        if (c.outcome != ImageLoad::Ok) {
            EXPECT_EQ(load.line + "\n", splitOff(c.hex, c.lineNumber)) << c.name;
        }
    }
}

struct BinaryCase {
    const char* name;
    QByteArray bytes;
    std::uint32_t offset;
    ImageLoad::Outcome outcome;
    std::int64_t address;  // the first offending byte
};

QByteArray withByteAt(int size, int at, char value)
{
    QByteArray bytes(size, char(0xFF));
    bytes[at] = value;
    return bytes;
}

// A binary file has no lines: the address reported is that of the first byte that
// breaks the rule.
TEST_F(ImageFiles, BinaryKeepsTheAddressRules)
{
    // clang-format off
    const BinaryCase cases[] = {
        {"the whole flash at $8000", withByteAt(part::Gp32.imageWindow.size(), 0x7F7E, 0x12), 0x8000, ImageLoad::Ok, 0},
        {"one byte below $8000", withByteAt(16, 0, 0x12), 0x7FFF, ImageLoad::InvalidAddress, 0x7FFF},
        {"$FF below $8000 too", QByteArray(16, char(0xFF)), 0x7FF0, ImageLoad::InvalidAddress, 0x7FF0},
        {"a register byte", withByteAt(0x300, 0x205, 0), 0xFC00, ImageLoad::InvalidAddress, 0xFE05},
        {"one byte past $FFFF", QByteArray(0x8001, char(0xFF)), 0x8000, ImageLoad::PastEnd, 0x10000},
        {"an offset past $FFFF", QByteArray(4, 0), 0x20000, ImageLoad::PastEnd, 0x20000},
        {"the largest offset", QByteArray(4, 0), 0xFFFFFFFF, ImageLoad::PastEnd, 0xFFFFFFFF},
        {"an empty file", QByteArray(), 0x8000, ImageLoad::Ok, 0},
    };
    // clang-format on
    for (const BinaryCase& c : cases) {
        FlashImage image;
        const ImageLoad load = srec::loadAnyImage(put("rules.bin", c.bytes), c.offset, image);
        EXPECT_EQ(load.outcome, c.outcome) << c.name << ": " << load.detail;
        EXPECT_EQ(load.address, c.address) << c.name;
        EXPECT_EQ(load.lineNumber, 0) << c.name;
    }
    FlashImage image;
    srec::loadAnyImage(put("flbpr.bin", cases[0].bytes), 0x8000, image);
    EXPECT_EQ(image.at(0x7F7E), 0x12);  // FLBPR
    EXPECT_EQ(srec::loadAnyImage(put("empty.bin", QByteArray()), 0x8000, image).records, 0);
}

struct BadFile {
    const char* name;
    std::string text;
    int lineNumber;
    const char* detail;  // part of the reader's complaint
};

// A file that is not good Intel HEX ends in ReadError with the line and a reason; the
// image holds what came before, and nothing of it crashes or prints.
TEST_F(ImageFiles, MalformedIntelHexEndsInReadErrorWithItsLine)
{
    const std::string ok = hexRecord(0, 0x8000, {0xAA});
    // clang-format off
    const BadFile cases[] = {
        {"bad checksum", ok + ":01800100BBC4\n" + EndRecord, 2, "checksum"},
        {"cut inside a record", ok + ":0280010", 2, "hexadecimal digit expected"},
        {"cut before the end record", ok, 2, "end-of-file record"},
        {"a line that is no record", ok + "hello\n" + EndRecord, 2, "no Intel HEX record"},
        {"a count longer than the line", ok + ":10800100BB\n" + EndRecord, 2, ""},
        {"lone CR line ends", ":01800000AAD5\r:00000001FF\r", 1, "end-of-line"},
        {"an empty file", "", 0, ""},
        {"a line of 300000 digits", ok + std::string(300000, '0') + "\n" + EndRecord, 2, ""},
        {"binary noise", ok + std::string("\x00\xFF\x3A\x80\x01\x00", 6) + EndRecord, 2, ""},
    };
    // clang-format on
    for (const BadFile& c : cases) {
        FlashImage image;
        const ImageLoad load = srec::loadAnyImage(put("bad.hex", c.text), 0, image);
        EXPECT_EQ(load.outcome, ImageLoad::ReadError) << c.name;
        if (c.lineNumber > 0) {
            EXPECT_EQ(load.lineNumber, c.lineNumber) << c.name;
        }
        if (c.lineNumber > 1) {
            EXPECT_EQ(image.at(0), 0xAA) << c.name;
        }
        EXPECT_FALSE(load.detail.empty()) << c.name;
        EXPECT_NE(load.detail.find(c.detail), std::string::npos) << c.name << ": " << load.detail;
        EXPECT_LE(load.line.size(), srec::LongestRecord) << c.name;
    }
}

// Neither reader opens what is no regular file (a FIFO would block the read).
TEST_F(ImageFiles, PathThatIsNoFileEndsInReadErrorBeforeReading)
{
    QDir(dir_.path()).mkdir("folder.hex");
    for (const QString& path : {dir_.filePath("missing.hex"), dir_.filePath("folder.hex"), dir_.filePath("missing.bin"),
                                QStringLiteral("/dev/null")}) {
        FlashImage image;
        const ImageLoad load = srec::loadAnyImage(path, 0x8000, image);
        EXPECT_EQ(load.outcome, ImageLoad::ReadError) << path.toStdString();
        EXPECT_EQ(load.lineNumber, 0) << path.toStdString();
        EXPECT_TRUE(image.rowBlank(0)) << path.toStdString();
    }
}

// Why a file cannot be read, in words a user acts on. Permission is no bar to
// root, so that case needs another user.
TEST_F(ImageFiles, TheReasonAFileCannotBeReadIsNamed)
{
    QDir(dir_.path()).mkdir("folder.s19");
    const QString fifo = dir_.filePath("fifo.s19");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString readable = put("readable.s19", std::string("S9030000FC\n"));
    const QString locked = put("locked.s19", std::string("S9030000FC\n"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    struct Case {
        QString path;
        std::string reason;
    };
    const Case cases[] = {
        {dir_.filePath("missing.s19"), "the file does not exist"},
        {dir_.filePath("folder.s19"), "it is a folder"},
        {fifo, "it is not a regular file"},
        {QStringLiteral("/dev/null"), "it is not a regular file"},
        {readable, ""},
        {locked, ::geteuid() == 0 ? "" : "permission denied"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(srec::unreadableReason(c.path), c.reason) << c.path.toStdString();
        FlashImage image;
        const ImageLoad load = srec::loadAnyImage(c.path, 0x8000, image);
        EXPECT_EQ(load.detail, c.reason) << c.path.toStdString();
        EXPECT_EQ(load.outcome, c.reason.empty() ? ImageLoad::Ok : ImageLoad::ReadError) << c.path.toStdString();
    }
}

}  // namespace
