// The algorithm (flash loader) download into target RAM, and its start.
#include "loader/Delays.h"
#include "loader/Operations.h"
#include "loader/Shared.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/Progress.h"
#include "session/Session.h"
#include "srec/Hex.h"
#include "srec/ImageFiles.h"
#include "srec/LineReader.h"
#include "srec/S1Record.h"

#include <QDir>
#include <QFile>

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
    std::string reason;       // what is wrong with the file, when the check found it
    loader::Bytes counts;     // the delay counts for the session's clock, by RAM address

    QString lineRef() const
    {
        return QStringLiteral("Line: ") + QString::number(lineNumber) + QStringLiteral(" (")
               + QString::fromLatin1(currentLine) + QStringLiteral(")");
    }

    Outcome fail()
    {
        s.log().normal(QStringLiteral("Error reading S19 File: ") + name + QStringLiteral(" ") + lineRef());
        if (!reason.empty())
            s.log().normal(QString::fromStdString(reason));
        return Outcome::BadFile;
    }

    Outcome stopped()
    {
        s.log().normal(QStringLiteral("Algorithm download stopped, no answer from the target at ") + lineRef());
        return Outcome::NoAnswer;
    }

    // First reading: checks every line and counts them, for the progress.
    // A faulty line stops the download before anything of it is sent.
    std::optional<int> countLines(const QFile& file)
    {
        const srec::ImageLoad checked = srec::checkRecordFile(file.fileName());
        lineNumber = checked.lineNumber;
        currentLine = checked.line;
        reason = srec::reasonLine(checked);
        if (checked.outcome != srec::ImageLoad::Ok)
            return std::nullopt;
        return lineNumber;
    }

    // The record's byte at `address`, or the delay count that goes there.
    std::uint8_t byteAt(const srec::S1Record& rec, std::int32_t address) const
    {
        const auto count = counts.find(address);
        return count != counts.end() ? count->second : rec.Data[std::size_t(address - rec.Address)];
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
                monitor::WriteVal(x, address, byteAt(rec, address));
            else
                monitor::WriteNext(x, byteAt(rec, address));
            ++address;
            if (x.TimeOutCount() == 0 || x.portErrors() != portErrors)
                return false;
        }
        return true;
    }

    Outcome run()
    {
        s.setProgress(0);
        s.setCheckedLoader(std::nullopt);  // what RAM held is overwritten
        QFile file(QDir(s.programDir()).filePath(name));
        const auto lineCount = countLines(file);
        if (!lineCount)
            return fail();
        // The delay counts for the clock, before anything is sent.
        const loader::DelayPlan plan = loader::planClassicDelays(file.fileName(), s.clock(), s.part());
        if (plan.refusal) {
            s.log().normal(*plan.refusal);
            return Outcome::BadFile;
        }
        counts = plan.counts;

        if (!file.open(QIODevice::ReadOnly))
            return fail();
        reason.clear();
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
    Download d{s, file, 0, {}, {}, {}};
    return d.run();
}

Outcome loader::checkAlgorithm(Session& s, const QString& file)
{
    Download d{s, file, 0, {}, {}, {}};
    QFile f(QDir(s.programDir()).filePath(file));
    return d.countLines(f) ? Outcome::Ok : d.fail();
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
