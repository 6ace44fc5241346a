#include "Hc08Tools.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace hc08test {

namespace {

bool runTool(const QString& tool, const QStringList& args, const QString& dir, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(findTool(tool), args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString output = QString::fromLocal8Bit(p.readAll());
    if (!ok || output.contains(QLatin1String("Error"))) {
        *error += tool + QLatin1String(": ") + output;
        return false;
    }
    return true;
}

// Intel hex: ":LLAAAATT<data>CC"; only data records (type 00) carry bytes.
bool readHex(const QString& path, Assembled& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out.hexFile = f.readAll();
    for (const QByteArray& raw : out.hexFile.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.size() < 11 || line[0] != ':')
            continue;
        const QByteArray bytes = QByteArray::fromHex(line.mid(1));
        const int count = std::uint8_t(bytes[0]);
        if (bytes.size() < count + 5 || bytes[3] != 0)
            continue;
        const int address = std::uint8_t(bytes[1]) << 8 | std::uint8_t(bytes[2]);
        for (int i = 0; i < count; ++i)
            out.image[std::uint16_t(address + i)] = std::uint8_t(bytes[4 + i]);
    }
    return true;
}

// Listing lines of instructions: "   8000 A6 12         [ 2]    3 start:  lda #0x12".
void readListing(const QString& path, std::map<std::uint16_t, int>& cycles)
{
    static const QRegularExpression line(QStringLiteral(R"(^\s*([0-9A-F]{4})\s+(?:[0-9A-F]{2}\s)+\s*\[\s*(\d+)\])"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const auto m = line.match(in.readLine());
        if (m.hasMatch())
            cycles[std::uint16_t(m.captured(1).toUInt(nullptr, 16))] = m.captured(2).toInt();
    }
}

}  // namespace

QString findTool(const QString& name) { return QStandardPaths::findExecutable(name); }

std::optional<Assembled> assemble(const QString& source, QString* error)
{
    QTemporaryDir dir;
    const QFileInfo src(source);
    const QString base = dir.filePath(src.completeBaseName());
    if (!runTool(QStringLiteral("sdas6808"),
                 {QStringLiteral("-l"), QStringLiteral("-I") + src.absolutePath(), QStringLiteral("-o"),
                  base + QStringLiteral(".rel"), src.absoluteFilePath()},
                 dir.path(), error))
        return std::nullopt;
    if (!runTool(
            QStringLiteral("sdld6808"),
            {QStringLiteral("-n"), QStringLiteral("-i"), base + QStringLiteral(".ihx"), base + QStringLiteral(".rel")},
            dir.path(), error))
        return std::nullopt;
    Assembled out;
    if (!readHex(base + QStringLiteral(".ihx"), out)) {
        *error += QStringLiteral("no hex file");
        return std::nullopt;
    }
    readListing(base + QStringLiteral(".lst"), out.listingCycles);
    return out;
}

}  // namespace hc08test
