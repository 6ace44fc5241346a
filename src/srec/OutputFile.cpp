#include "srec/OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace srec {

QString outputRefusal(const QString& path)
{
    const QFileInfo target(path);
    // Asked first: QFileInfo answers the other questions of the link's target.
    if (target.isSymLink())
        return QStringLiteral("a symbolic link");
    if (target.exists() && !target.isFile())
        return QStringLiteral("not a regular file");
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

}  // namespace srec
