#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace cli {

// Why `path` may not be written: its folder does not exist, what stands there is no
// regular file (a folder, a device, a FIFO) or is a symbolic link, which the write would
// follow onto its target. Empty when it may be written.
QString outputRefusal(const QString& path);

// Writes `bytes` to `path` through a new file renamed into place, so that an output cut
// short leaves the old file. Empty on success, else what went wrong. Ask
// outputRefusal first.
QString saveOutput(const QString& path, const QByteArray& bytes);

// Writes `bytes` to `out` and flushes it. Empty when all of it got through, else why
// not (a full disk, a pipe closed early).
QString writeStream(std::FILE* out, const QByteArray& bytes);

}  // namespace cli
