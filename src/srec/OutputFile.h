#pragma once

#include <QByteArray>
#include <QString>

// Writing a result to a file, for the command line and the expert window.
namespace srec {

// Why `path` may not be written: its folder does not exist, what stands there is no
// regular file (a folder, a device, a FIFO) or is a symbolic link, which the write would
// follow onto its target. Empty when it may be written. Asked before a read that takes
// minutes, not after it.
QString outputRefusal(const QString& path);

// Writes `bytes` to `path` through a new file renamed into place, so that an output cut
// short leaves the old file. Empty on success, else what went wrong. Ask
// outputRefusal first.
QString saveOutput(const QString& path, const QByteArray& bytes);

}  // namespace srec
