#pragma once

#include "srec/OutputFile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace cli {

using srec::outputRefusal;
using srec::saveOutput;

// Writes `bytes` to `out` and flushes it. Empty when all of it got through, else why
// not (a full disk, a pipe closed early).
QString writeStream(std::FILE* out, const QByteArray& bytes);

}  // namespace cli
