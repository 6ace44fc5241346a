#include "Production.h"

#include "Cli.h"
#include "StopSignals.h"
#include "link/PortNames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace cli {

namespace {

// One target's run: its process and what it has printed so far.
struct Run {
    QString port;
    std::unique_ptr<QProcess> process;
    QByteArray outPending, errPending;
    QString lastResult;  // the last line of standard output: the closing line
    QString lastHint;    // the last line of standard error that says what to do
    QString lastLog;     // the last line of standard error
    int status = Failed;

    // What the table says of it: the closing line, else what to do, else the
    // last log line's message.
    QString said() const
    {
        if (!lastResult.isEmpty())
            return lastResult;
        if (!lastHint.isEmpty())
            return lastHint;
        const qsizetype stamp = lastLog.indexOf(QLatin1String(" :"));
        return stamp >= 0 ? lastLog.mid(stamp + 2) : lastLog;
    }
};

// Prints the complete lines of `pending`, each prefixed with the port, and
// hands each to `take`.
void printLines(Run& run, QByteArray& pending, std::FILE* to, const std::function<void(const QString&)>& take,
                bool all = false)
{
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty());) {
        const QByteArray line = end >= 0 ? pending.left(end) : pending;
        pending.remove(0, end >= 0 ? end + 1 : pending.size());
        take(QString::fromLocal8Bit(line));
        std::fprintf(to, "%s: %s\n", run.port.toLocal8Bit().constData(), line.constData());
        std::fflush(to);
    }
}

// A status as the table shows it.
QString statusWord(int status)
{
    switch (status) {
    case Ok:
        return QStringLiteral("ok");
    case Failed:
        return QStringLiteral("failed");
    case Usage:
        return QStringLiteral("usage");
    case Differs:
        return QStringLiteral("differs");
    }
    if (status > 128)
        return QString::fromLatin1(StopSignals::name(status - 128));
    return QString::number(status);
}

// The status of the whole: 0 when every target succeeded, the one status
// the failed targets share, else 1.
int statusOfAll(const std::vector<Run>& runs)
{
    int shared = Ok;
    for (const Run& run : runs) {
        if (run.status == Ok)
            continue;
        if (shared != Ok && shared != run.status)
            return Failed;
        shared = run.status;
    }
    return shared;
}

// The device a port names, with its links resolved, so that two names of
// one port compare equal.
QString deviceOf(const QString& port)
{
    const QString device = serial::portDeviceName(port);
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

void printTable(const std::vector<Run>& runs, std::FILE* out)
{
    int width = 4;
    for (const Run& run : runs)
        width = std::max(width, int(run.port.size()));
    std::fprintf(out, "%-*s  %-7s  %s\n", width, "port", "status", "result");
    for (const Run& run : runs)
        std::fprintf(out, "%-*s  %-7s  %s\n", width, run.port.toLocal8Bit().constData(),
                     statusWord(run.status).toLocal8Bit().constData(), run.said().toLocal8Bit().constData());
    std::fflush(out);
}

}  // namespace

QStringList childArguments(const QStringList& args, const QString& port, const part::Part& part)
{
    static const QStringList replaced{QStringLiteral("-p"), QStringLiteral("--port"), QStringLiteral("--part")};
    QStringList out{QStringLiteral("--port"), port, QStringLiteral("--part"), QString::fromLatin1(part.name)};
    for (int i = 0; i < args.size(); ++i) {
        if (replaced.contains(args[i]))
            ++i;  // and its value
        else
            out << args[i];
    }
    return out;
}

std::optional<QString> portGivenTwice(const QStringList& ports)
{
    QStringList seen;
    for (const QString& port : ports) {
        const QString device = deviceOf(port);
        if (seen.contains(device))
            return port;
        seen << device;
    }
    return std::nullopt;
}

int programEveryPort(const QStringList& args, const QStringList& ports, const part::Part& part, std::FILE* out,
                     std::FILE* err)
{
    std::vector<Run> runs(std::size_t(ports.size()));
    QEventLoop loop;
    int running = int(ports.size());
    // A signal here stops every target after its frame on the wire; each
    // says what its flash holds.
    StopSignals stops([&runs] {
        for (Run& run : runs)
            if (run.process && run.process->state() != QProcess::NotRunning)
                run.process->terminate();
    });
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        run.port = ports[qsizetype(i)];
        run.process = std::make_unique<QProcess>();
        QProcess* p = run.process.get();
        const auto takeResult = [&run](const QString& line) { run.lastResult = line; };
        const auto takeLog = [&run](const QString& line) {
            run.lastLog = line;
            if (line.startsWith(QLatin1String("hc08dl-cli: ")))
                run.lastHint = line;
        };
        QObject::connect(p, &QProcess::readyReadStandardOutput, [&run, p, out, takeResult] {
            run.outPending += p->readAllStandardOutput();
            printLines(run, run.outPending, out, takeResult);
        });
        QObject::connect(p, &QProcess::readyReadStandardError, [&run, p, err, takeLog] {
            run.errPending += p->readAllStandardError();
            printLines(run, run.errPending, err, takeLog);
        });
        QObject::connect(p, &QProcess::finished, [&, p, takeResult, takeLog](int code, QProcess::ExitStatus how) {
            run.outPending += p->readAllStandardOutput();
            run.errPending += p->readAllStandardError();
            printLines(run, run.outPending, out, takeResult, true);
            printLines(run, run.errPending, err, takeLog, true);
            run.status = how == QProcess::NormalExit ? code : Failed;
            if (--running == 0)
                loop.quit();
        });
        QObject::connect(p, &QProcess::errorOccurred, [&](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            run.lastHint = QStringLiteral("could not start");
            if (--running == 0)
                loop.quit();
        });
        p->start(QCoreApplication::applicationFilePath(), childArguments(args, run.port, part));
    }
    if (running > 0)
        loop.exec();

    printTable(runs, out);
    if (const int signal = stops.caught())
        return StopSignals::statusFor(signal);
    return statusOfAll(runs);
}

}  // namespace cli
