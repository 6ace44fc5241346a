#include "BadFiles.h"

#include <QDir>
#include <QFile>

#ifdef __unix__
#include <sys/stat.h>
#endif

namespace testing_support {

namespace {

QString write(const QDir& dir, const char* name, const QByteArray& content)
{
    QFile f(dir.filePath(QString::fromLatin1(name)));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

QString noS1(const QString& path) { return QStringLiteral("No S1 records in S19 File: ") + path; }

QString unreadable(const QString& path)
{
    return QStringLiteral("Error reading S19 File: ") + path + QStringLiteral(" Line: 0 ()");
}

}  // namespace

std::vector<BadFile> makeBadFiles(const QString& folder)
{
    const QDir dir(folder);
    const QString missing = dir.filePath(QStringLiteral("missing.s19"));
    const QString directory = dir.filePath(QStringLiteral("a-folder.s19"));
    dir.mkpath(directory);
    const QString fifo = dir.filePath(QStringLiteral("fifo.s19"));
#ifdef __unix__
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
#endif

    const QString below = write(dir, "below.s19", "S1048000AA51\r\nS1057000AA55DB\r\n");
    const QString registers = write(dir, "fe80.s19", "S105FE80AA55D3\r\n");
    const QString past = write(dir, "past.s19", "S105FFFFAA5553\r\n");
    const QString empty = write(dir, "empty.s19", "");
    const QString intelHex = write(dir, "intel-hex.s19", ":0480000001020304F2\r\n:00000001FF\r\n");
    const QString noLineEnd = write(dir, "no-line-end.s19", QByteArray(100000, 'Z'));

    return {
        {"missing file", missing, unreadable(missing)},
        {"directory", directory, unreadable(directory)},
        {"FIFO", fifo, unreadable(fifo)},
        {"record below $8000", below, QStringLiteral("Invalid pgm address 28672 Line: 2 (S1057000AA55DB)")},
        {"record at $FE80", registers, QStringLiteral("Invalid pgm address 65152 Line: 1 (S105FE80AA55D3)")},
        {"data past $FFFF", past,
         QStringLiteral("Invalid pgm data past FFFF at address 65535 Line: 1 (S105FFFFAA5553)")},
        {"empty file", empty, noS1(empty)},
        {"Intel HEX text named as S-records", intelHex, noS1(intelHex)},
        {"file without line ends", noLineEnd, noS1(noLineEnd)},
    };
}

}  // namespace testing_support
