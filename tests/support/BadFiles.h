#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace testing_support {

// A user file that must be refused before anything reaches the target, and
// the log lines that say why.
struct BadFile {
    const char* name;
    QString path;
    QStringList log;
};

// Makes every kind of unusable user file in `folder`: missing, a folder, a
// FIFO, records below $8000, at $FE80, in $FFC0-$FFDB and past $FFFF, an S2
// record beyond $FFFF, an empty file, Intel HEX text, a file without line
// ends; and, from files srec_cat writes (when it is installed), a wrong
// checksum, a character that is no hex digit, a count that disagrees with
// its line, an address given two values and a line longer than any record.
std::vector<BadFile> makeBadFiles(const QString& folder);

// srec_cat (Debian package srecord) run with `arguments`; false when it is
// not installed or fails.
bool runSrecCat(const QStringList& arguments);

}  // namespace testing_support
