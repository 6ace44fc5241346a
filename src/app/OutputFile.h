#pragma once

#include <QByteArray>
#include <QString>

namespace cli {

// Why `path` may not be written: what stands there is no regular file (a folder, a
// device, a FIFO) or is a symbolic link, which the write would follow onto its target.
// Empty when it may be written.
QString outputRefusal(const QString& path);

// Writes `bytes` to `path` through a new file renamed into place, so that an output cut
// short leaves the old file. Empty on success, else what went wrong. Ask
// outputRefusal first.
QString saveOutput(const QString& path, const QByteArray& bytes);

}  // namespace cli
