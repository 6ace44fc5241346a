// The algorithm (flash loader) download into target RAM, and its start.
#include "core/Operations.h"
#include "core/Progress.h"
#include "core/Session.h"
#include "monitor/Frame.h"
#include "monitor/MonitorCommands.h"
#include "srec/Hex.h"
#include "srec/LineReader.h"
#include "srec/S1Record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using core::Session;
using core::Text;

namespace {

// One run of the download: the state that its messages report.
struct Download {
    Session& s;
    QString name;             // as lblFilename shows it
    int lineNumber = 0;
    std::string currentLine;  // as the decoder holds it

    bool fail()
    {
        s.log().PrintMsg(QStringLiteral("Error reading S19 File: ") + name + QStringLiteral(" Line: ")
                             + QString::number(lineNumber) + QStringLiteral(" (")
                             + QString::fromLatin1(currentLine) + QStringLiteral(")"),
                         1);
        return false;
    }

    bool stopped()
    {
        s.log().PrintMsg(QStringLiteral("Algorithm download stopped, no answer from the target at Line: ")
                             + QString::number(lineNumber) + QStringLiteral(" (")
                             + QString::fromLatin1(currentLine) + QStringLiteral(")"),
                         1);
        return false;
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

    // Writes one record: WRITE to its first address, IWRITE for the rest.
    bool writeRecord(const srec::S1Record& rec, std::int32_t& address)
    {
        address = rec.Address;
        auto& x = s.exchange();
        for (std::size_t k = 0; k < rec.Data.size(); ++k) {
            if (s.stopHere())
                return false;
            if (k == 0)
                monitor::WriteVal(x, address, rec.Data[k]);
            else
                monitor::WriteNext(x, rec.Data[k]);
            ++address;
            if (x.TimeOutCount() == 0)
                return false;
        }
        return true;
    }

    bool run()
    {
        s.setProgress(0);
        QFile file(QDir(s.programDir).filePath(name));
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
                return s.stopRequested() ? false : stopped();
            // The file may have grown since it was counted.
            s.setProgress(core::percentHalfEven(lineNumber, std::max(*lineCount, lineNumber)));
            s.setText(Text::lblAddr, srec::hex(address));
        }
        if (reader.failed())
            return fail();
        s.log().PrintMsg(QStringLiteral("File Sent Ok"), 1);
        s.setText(Text::lblAlogStat, QStringLiteral("Loaded"));
        return true;
    }
};

bool downloadAlgorithm(Session& s)
{
    Download d{s, s.text(Text::lblFilename), 0, {}};
    return d.run();
}

}  // namespace

void ops::btnDownloadAlog_Click(Session& s)
{
    downloadAlgorithm(s);
}

// The frame step follows only a complete download and the run step only a
// frame step that was answered, so a target that holds no loader is never
// reported running.
void ops::btnAlog_Click(Session& s)
{
    if (!downloadAlgorithm(s) || !monitor::setStack(s))
        return;
    btnRunAlog_Click(s);
}
