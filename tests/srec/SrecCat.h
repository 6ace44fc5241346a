#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// Runs of srec_cat (the command behind libsrecord) for the comparison tests.

bool srecCatInstalled();

// srec_cat's binary of `in` (read in the format `inputFormat` names, e.g. {"-intel"}; an
// S-record file needs none): 32768 bytes for $8000-$FFFF with $FF where the file has no
// data, the later record winning where records overlap. Empty on failure, which is also
// reported as a test failure.
QByteArray srecCatImage(const QString& in, const QStringList& inputFormat, const QString& out);

// Converts `in` (an S-record file, or in the format `inputFormat` names, e.g.
// {"-binary", "-offset", "0x8000"}) into `out` in the format `outputFormat` names, e.g.
// {"-intel"}; true when srec_cat succeeded.
bool srecCatConvert(const QString& in, const QString& out, const QStringList& outputFormat,
                    const QStringList& inputFormat = {});

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// "none", or where two images first differ.
std::string firstDifference(const QByteArray& ours, const QByteArray& theirs);
