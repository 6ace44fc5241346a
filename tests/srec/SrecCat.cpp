/*
 * Runs the srec_cat program as a reference for the tests and moves file contents to and from disk.
 * Both srecCatImage and srecCatConvert put the lenient options before the input file and go
 * through run, which hands back the program's error output for the failure message.
 */
#include "SrecCat.h"

#include "srec/Hex.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Overlapping records are no error for srec_cat with these, and the later one wins.
const QStringList Lenient{"-contradictory-bytes=ignore", "-redundant-bytes=ignore", "-disable-sequence-warnings"};

bool run(const QStringList& arguments, QString* errors)
{
    QProcess process;
    process.start(QStringLiteral(SREC_CAT_PATH), arguments);
    // A program that fails to start, runs over 30 seconds, crashes or returns a nonzero code
    // counts as failed alike.
    const bool ok
        = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && errors != nullptr)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return ok;
}

}  // namespace

bool srecCatInstalled() { return QFileInfo::exists(QStringLiteral(SREC_CAT_PATH)); }

QByteArray srecCatImage(const QString& in, const QStringList& inputFormat, const QString& out)
{
    QString errors;
    // The fill uses addresses from before the move, so it comes first. Its end is exclusive: $8000
    // to $FFFF is filled, then shifted down so that $8000 lands at offset 0 of the binary.
    if (!run(Lenient + QStringList{in} + inputFormat
                 + QStringList{"-fill", "0xFF", "0x8000", "0x10000", "-offset", "-0x8000", "-o", out, "-binary"},
             &errors)) {
        ADD_FAILURE() << "srec_cat failed on " << in.toStdString() << ": " << errors.toStdString();
        return {};
    }
    return readFile(out);
}

bool srecCatConvert(const QString& in, const QString& out, const QStringList& outputFormat,
                    const QStringList& inputFormat)
{
    QString errors;
    const bool ok = run(Lenient + QStringList{in} + inputFormat + QStringList{"-o", out} + outputFormat, &errors);
    EXPECT_TRUE(ok) << "srec_cat failed on " << in.toStdString() << ": " << errors.toStdString();
    return ok;
}

// A failed ASSERT leaves only this function; the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string firstDifference(const QByteArray& ours, const QByteArray& theirs)
{
    // Equal sizes let one index serve both arrays below. Index 0 stands for $8000, so index $7F7E
    // is reported as $FF7E.
    if (ours.size() != theirs.size())
        return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i])
            return "first difference at $" + srec::hex(0x8000 + i).toStdString();
    }
    return "none";
}
