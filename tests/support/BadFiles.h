#pragma once

#include <QString>

#include <vector>

namespace testing_support {

// A user file that must be refused before anything reaches the target, and
// the log line that says why.
struct BadFile {
    const char* name;
    QString path;
    QString logLine;
};

// Makes every kind of unusable user file in `folder`: missing, a directory,
// a FIFO, records below $8000, at $FE80 and past $FFFF, an empty file, an
// Intel HEX file, a file without line ends.
std::vector<BadFile> makeBadFiles(const QString& folder);

}  // namespace testing_support
