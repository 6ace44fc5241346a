/*
 * Writes a set of S19 inputs that a loader must refuse and pairs each with a description, its path
 * and the exact messages expected. makeBadFiles creates the hand-written cases first, then
 * addDamaged appends cases made by damaging srec_cat's own output one line at a time. Those last
 * cases are left out when srec_cat is absent or fails, so the length of the list depends on the
 * machine.
 */
#include "BadFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

#ifdef __unix__
#include <sys/stat.h>
#endif

namespace testing_support {

namespace {

// Creates the file, or empties an existing one, and returns its path for use in the expected
// messages. The content is flushed when f is destroyed on return.
QString write(const QDir& dir, const char* name, const QByteArray& content)
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList noS1(const QString& path) { return {QStringLiteral("No S1 records in S19 File: ") + path}; }

QStringList unreadable(const QString& path, const char* reason)
{
    return {QStringLiteral("Error reading S19 File: ") + path + QStringLiteral(" Line: 0 ()"),
            QString::fromLatin1(reason)};
}

// Lines are numbered from 1. The text is what the message is expected to quote, which for an
// overlong line is only its beginning.
QStringList faulty(const QString& path, int line, const QByteArray& text, const QString& reason)
{
    return {QStringLiteral("Error reading S19 File: ") + path + QStringLiteral(" Line: ") + QString::number(line)
                + QStringLiteral(" (") + QString::fromLatin1(text) + QStringLiteral(")"),
            QStringLiteral("Line ") + QString::number(line) + QStringLiteral(": ") + reason};
}

// The lines of a file srec_cat wrote, to be damaged one at a time.
struct Made {
    QList<QByteArray> lines;
    QByteArray joined() const { return lines.join("\r\n") + "\r\n"; }
};

// $8000-$80BF of counting bytes in records of `size`, and $9000-$90FF, as
// srec_cat writes them: an S0 header, S1 records, an S5 count.
std::optional<Made> madeBySrecCat(const QDir& dir, int size)
{
    // The size is part of the name, so the two calls in addDamaged don't overwrite each other's
    // file.
    const QString out = dir.filePath(QStringLiteral("made-%1.s19").arg(size));
    if (!runSrecCat({"-generate", "0x8000",
                     "0x80C0",    "-repeat-data",
                     "1",         "2",
                     "3",         "4",
                     "5",         "6",
                     "7",         "-generate",
                     "0x9000",    "0x9100",
                     "-constant", "0x5A",
                     "-obs",      QString::number(size),
                     "-o",        out}))
        return std::nullopt;
    Made made;
    // Splitting at LF leaves a CR on each line of a CR LF file and an empty piece after the last
    // end; trimming removes the first and the test drops the second.
    for (const QByteArray& line : readAll(out).split('\n'))
        if (!line.trimmed().isEmpty())
            made.lines << line.trimmed();
    return made;
}

// Only the low byte is kept, so a value one above $FF wraps to "00" and the result stays two
// digits long.
QByteArray hexByte(unsigned value) { return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0'); }

// The checksum of a record line: the complement of its bytes' sum.
QByteArray withChecksum(const QByteArray& withoutIt)
{
    // Skips the mark and the type, which are not summed. For S104800099 the bytes 04, 80, 00 and
    // 99 add up to $11D, and the complement of $1D gives the checksum E2.
    const QByteArray bytes = QByteArray::fromHex(withoutIt.mid(2));
    unsigned sum = 0;
    for (char b : bytes)
        sum += std::uint8_t(b);
    return withoutIt + hexByte(~sum);
}

// The files made from srec_cat's: each one fault in one line.
void addDamaged(const QDir& dir, std::vector<BadFile>& out)
{
    const std::optional<Made> made = madeBySrecCat(dir, 32);
    const std::optional<Made> longest = madeBySrecCat(dir, 252);
    // The edits below index these lines directly, so a shorter file, or none at all, ends the work
    // before anything is added.
    if (!made || !longest || made->lines.size() < 4 || longest->lines.size() < 3)
        return;

    // Each case starts from a fresh copy, so that a file holds one fault and not those of earlier
    // cases too.
    Made checksum = *made;
    QByteArray& damaged = checksum.lines[2];  // line 3, the record at $8020
    // Taken before the line is changed, because the message must name both the wrong checksum and
    // the right one.
    const QByteArray good = damaged.right(2);
    damaged = damaged.chopped(2) + hexByte(good.toUInt(nullptr, 16) + 1);
    out.push_back({"a wrong checksum", write(dir, "checksum.s19", checksum.joined()),
                   faulty(dir.filePath("checksum.s19"), 3, damaged,
                          "the checksum is " + damaged.right(2) + ", the record's bytes give " + good)});

    Made nonHex = *made;
    // Index 12 is character 13 in the message. Eight characters of mark, type, count and address
    // come first, so this is the first digit of the third data byte.
    nonHex.lines[1][12] = 'G';
    out.push_back(
        {"a character that is no hex digit", write(dir, "non-hex.s19", nonHex.joined()),
         faulty(dir.filePath("non-hex.s19"), 2, nonHex.lines[1], "'G' at character 13 is no hexadecimal digit")});

    // One data byte fewer than the count says, the checksum made right.
    Made count = *made;
    // Cutting four characters removes the last data byte and the old checksum. The count stays
    // $23, that is 35 bytes or 70 digits, while 66 digits and the new checksum make 68.
    QByteArray& shorter = count.lines[1];
    shorter = withChecksum(shorter.left(shorter.size() - 4));
    out.push_back(
        {"a count that disagrees with its line", write(dir, "count.s19", count.joined()),
         faulty(dir.filePath("count.s19"), 2, shorter, "the count 23 says 70 digits follow it, the line has 68")});

    // Line 2 again, with one byte changed: $8000 given two values.
    Made twice = *made;
    const QByteArray again = withChecksum("S1048000" + hexByte(0x99));
    twice.lines.insert(3, again);
    out.push_back({"an address given two values", write(dir, "twice.s19", twice.joined()),
                   faulty(dir.filePath("twice.s19"), 4, again, "$8000 is given $99 here and $1 on line 2")});

    // Two records of 252 bytes on one line.
    Made joined = *longest;
    joined.lines[1] += joined.lines[2];
    joined.lines.removeAt(2);
    out.push_back({"a line longer than any S-record", write(dir, "too-long.s19", joined.joined()),
                   faulty(dir.filePath("too-long.s19"), 2, joined.lines[1].left(514),
                          "the line is longer than any S-record (514 characters)")});
}

}  // namespace

// Returns false without starting anything when the program is not installed, which callers treat
// like a failed run.
bool runSrecCat(const QStringList& arguments)
{
    const QString srecCat = QStringLiteral("/usr/bin/srec_cat");
    if (!QFileInfo::exists(srecCat))
        return false;
    QProcess p;
    p.start(srecCat, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::vector<BadFile> makeBadFiles(const QString& folder)
{
    const QDir dir(folder);
    // Only the path is made; nothing may create this file.
    const QString missing = dir.filePath(QStringLiteral("missing.s19"));
    const QString directory = dir.filePath(QStringLiteral("a-folder.s19"));
    dir.mkpath(directory);
    const QString fifo = dir.filePath(QStringLiteral("fifo.s19"));
#ifdef __unix__
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
#endif

    const QString below = write(dir, "below.s19", "S1048000AAD1\r\nS1057000AA558B\r\n");
    const QString registers = write(dir, "fe80.s19", "S105FE80AA557D\r\n");
    const QString unwritten = write(dir, "ffc0.s19", "S105FFDAFFFF23\r\nS104FFDB1110\r\n");
    // Two bytes from $FFFF: the first fits, the second would fall on $10000. The message gives the
    // record's start, 65535.
    const QString past = write(dir, "past.s19", "S105FFFFAA55FD\r\n");
    // A sound record with the three-byte address $018000, which is 98304, so it is refused for its
    // address and not for its type.
    const QString s2 = write(dir, "s2.s19", "S206018000112245\r\n");
    const QString empty = write(dir, "empty.s19", "");
    const QString intelHex = write(dir, "intel-hex.s19", ":0480000001020304F2\r\n:00000001FF\r\n");
    // Far longer than a record and without a mark; the length is the fault expected, with the
    // first 514 characters quoted.
    const QString noLineEnd = write(dir, "no-line-end.s19", QByteArray(100000, 'Z'));

    std::vector<BadFile> out = {
        {"missing file", missing, unreadable(missing, "The file does not exist")},
        {"folder", directory, unreadable(directory, "It is a folder")},
        {"FIFO", fifo, unreadable(fifo, "It is not a regular file")},
        {"record below $8000", below, {QStringLiteral("Invalid pgm address 28672 Line: 2 (S1057000AA558B)")}},
        {"record at $FE80",
         registers,
         {QStringLiteral("Invalid pgm address 65152 Line: 1 (S105FE80AA557D)"),
          QStringLiteral("Line 1: the GP32 has no flash at $FE80")}},
        {"data at $FFDB",
         unwritten,
         {QStringLiteral("Invalid pgm address 65499 Line: 2 (S104FFDB1110)"),
          QStringLiteral("Line 2: the GP32 has no flash at $FFDB")}},
        {"data past $FFFF",
         past,
         {QStringLiteral("Invalid pgm data past FFFF at address 65535 Line: 1 (S105FFFFAA55FD)")}},
        {"S2 record beyond $FFFF",
         s2,
         {QStringLiteral("Invalid pgm data past FFFF at address 98304 Line: 1 (S206018000112245)")}},
        {"empty file", empty, noS1(empty)},
        {"Intel HEX text named as S-records", intelHex,
         faulty(intelHex, 1, ":0480000001020304F2", QStringLiteral("the line is no S-record"))},
        {"file without line ends", noLineEnd,
         faulty(noLineEnd, 1, QByteArray(514, 'Z'),
                QStringLiteral("the line is longer than any S-record (514 characters)"))},
    };
    addDamaged(dir, out);
    return out;
}

}  // namespace testing_support
