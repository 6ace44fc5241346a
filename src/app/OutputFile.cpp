#include "OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace cli {

QString outputRefusal(const QString& path)
{
    const QFileInfo target(path);
    // Asked first: QFileInfo answers the other questions of the link's target.
    if (target.isSymLink())
        return QStringLiteral("a symbolic link");
    if (target.exists() && !target.isFile())
        return QStringLiteral("not a regular file");
    // Asked before a read that takes minutes, not after it.
    if (const QFileInfo folder(target.absolutePath()); !folder.isDir())
        return QStringLiteral("no folder ") + QDir::toNativeSeparators(folder.filePath());
    return {};
}

QString saveOutput(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return {};
    return out.errorString();
}

QString writeStream(std::FILE* out, const QByteArray& bytes)
{
    errno = 0;
    const auto size = std::size_t(bytes.size());
    const bool all = std::fwrite(bytes.constData(), 1, size, out) == size;
    const bool flushed = std::fflush(out) == 0;
    if (all && flushed && !std::ferror(out))
        return {};
    return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace cli
