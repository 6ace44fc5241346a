// The algorithm (flash loader) download into target RAM, and its start.
#include "loader/Operations.h"
#include "loader/Shared.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"
#include "srec/LineReader.h"
#include "srec/S1Record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using session::Outcome;
using session::Session;
using session::Text;

namespace {

// One run of the download: the state that its messages report.
struct Download {
    Session& s;
    QString name;  // as lblFilename shows it
    int lineNumber = 0;
    std::string currentLine;  // as the decoder holds it

    QString lineRef() const
    {
        return QStringLiteral("Line: ") + QString::number(lineNumber) + QStringLiteral(" (")
               + QString::fromLatin1(currentLine) + QStringLiteral(")");
    }

    Outcome fail()
    {
        s.log().normal(QStringLiteral("Error reading S19 File: ") + name + QStringLiteral(" ") + lineRef());
        return Outcome::BadFile;
    }

    Outcome stopped()
    {
        s.log().normal(QStringLiteral("Algorithm download stopped, no answer from the target at ") + lineRef());
        return Outcome::NoAnswer;
    }

    // First reading: only counts the lines, for the progress.
    std::optional<int> countLines(QFile& file)
    {
        // A FIFO or a device would block the read or never end it.
        if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        srec::LineReader reader(file);
        std::string line;
        while (reader.next(line)) {
            ++lineNumber;
            currentLine = srec::HeldLine(line);
        }
        file.close();
        if (reader.failed())
            return std::nullopt;
        return lineNumber;
    }

    // Writes one record: WRITE to its first address, IWRITE for the rest. A
    // failed write leaves the time-out counter; a failed port ends it too.
    bool writeRecord(const srec::S1Record& rec, std::int32_t& address)
    {
        address = rec.Address;
        auto& x = s.exchange();
        const long portErrors = x.portErrors();
        for (std::size_t k = 0; k < rec.Data.size(); ++k) {
            if (s.stopHere())
                return false;
            if (k == 0)
                monitor::WriteVal(x, address, rec.Data[k]);
            else
                monitor::WriteNext(x, rec.Data[k]);
            ++address;
            if (x.TimeOutCount() == 0 || x.portErrors() != portErrors)
                return false;
        }
        return true;
    }

    Outcome run()
    {
        s.setProgress(0);
        QFile file(QDir(s.programDir()).filePath(name));
        const auto lineCount = countLines(file);
        if (!lineCount)
            return fail();

        if (!file.open(QIODevice::ReadOnly))
            return fail();
        srec::LineReader reader(file);
        lineNumber = 0;
        std::int32_t address = 0;
        std::string line;
        while (reader.next(line)) {
            ++lineNumber;
            currentLine = srec::HeldLine(line);
            if (auto rec = srec::ParseS1Line(line); rec && !writeRecord(*rec, address))
                return s.stopRequested() ? Outcome::Stopped : stopped();
            // The file may have grown since it was counted.
            s.setProgress(session::percentHalfEven(lineNumber, std::max(*lineCount, lineNumber)));
            s.setText(Text::lblAddr, srec::hex(address));
        }
        if (reader.failed())
            return fail();
        s.log().normal(QStringLiteral("File Sent Ok"));
        s.setText(Text::lblAlogStat, session::Caption::Loaded);
        return Outcome::Ok;
    }
};

}  // namespace

Outcome loader::downloadAlgorithm(Session& s, const QString& file)
{
    Download d{s, file, 0, {}};
    return d.run();
}

// The frame step follows only a complete download and the run step only a
// frame step that was answered, so a target that holds no loader is never
// reported running.
Outcome loader::startAlgorithm(Session& s, const QString& file)
{
    const Outcome downloaded = downloadAlgorithm(s, file);
    return downloaded == Outcome::Ok ? runAtEntry(s) : downloaded;
}

Outcome loader::runAtEntry(Session& s)
{
    const Outcome stacked = monitor::setStack(s);
    return stacked == Outcome::Ok ? monitor::run(s) : stacked;
}
