#pragma once

// For the fuzz targets whose readers take a path: the input written to a file of the
// given name in a folder of this process (removed at its end), and the check that ends
// the run when a result breaks its contract. The folder is in memory where the system
// has /dev/shm: a file on disk, truncated and written again each run, waits on the disk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

inline QString folderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("hc08-fuzz-XXXXXX"));
}

inline QString writeFile(const QString& name, std::string_view bytes)
{
    static const QTemporaryDir folder(folderTemplate());
    require(folder.isValid());
    QString path = folder.filePath(name);
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes.data(), qsizetype(bytes.size())) == qsizetype(bytes.size()));
    return path;
}

}  // namespace fuzz
