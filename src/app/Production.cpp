#include "Production.h"

#include "Cli.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <memory>
#include <vector>

namespace cli {

namespace {

// The arguments without any port option.
QStringList withoutPorts(const QStringList& args)
{
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-p") || args[i] == QLatin1String("--port"))
            ++i;  // and its value
        else
            rest << args[i];
    }
    return rest;
}

// One target's run: its process and what it has printed so far.
struct Run {
    QString port;
    std::unique_ptr<QProcess> process;
    QByteArray outPending, errPending;
    QString lastResult;  // the last line of standard output
    QString lastHint;    // the last line of standard error
    int status = Failed;
};

// Prints the complete lines of `pending`, each prefixed with the port.
void printLines(Run& run, QByteArray& pending, std::FILE* to, QString& last, bool all = false)
{
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty());) {
        const QByteArray line = end >= 0 ? pending.left(end) : pending;
        pending.remove(0, end >= 0 ? end + 1 : pending.size());
        last = QString::fromLocal8Bit(line);
        std::fprintf(to, "%s: %s\n", run.port.toLocal8Bit().constData(), line.constData());
        std::fflush(to);
    }
}

}  // namespace

int programEveryPort(const QStringList& args, const QStringList& ports, std::FILE* out, std::FILE* err)
{
    const QStringList common = withoutPorts(args);
    std::vector<Run> runs(std::size_t(ports.size()));
    QEventLoop loop;
    int running = int(ports.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        run.port = ports[qsizetype(i)];
        run.process = std::make_unique<QProcess>();
        QProcess* p = run.process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, [&run, p, out] {
            run.outPending += p->readAllStandardOutput();
            printLines(run, run.outPending, out, run.lastResult);
        });
        QObject::connect(p, &QProcess::readyReadStandardError, [&run, p, err] {
            run.errPending += p->readAllStandardError();
            printLines(run, run.errPending, err, run.lastHint);
        });
        QObject::connect(p, &QProcess::finished, [&, p](int code, QProcess::ExitStatus how) {
            run.outPending += p->readAllStandardOutput();
            run.errPending += p->readAllStandardError();
            printLines(run, run.outPending, out, run.lastResult, true);
            printLines(run, run.errPending, err, run.lastHint, true);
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
        p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--port"), run.port} + common);
    }
    if (running > 0)
        loop.exec();

    // The table: one line a target.
    int width = 4;
    for (const Run& run : runs)
        width = std::max(width, int(run.port.size()));
    bool allOk = true;
    std::fprintf(out, "%-*s  %-6s  %s\n", width, "port", "status", "result");
    for (const Run& run : runs) {
        allOk = allOk && run.status == Ok;
        const QString& said
            = run.status == Ok ? run.lastResult : (run.lastHint.isEmpty() ? run.lastResult : run.lastHint);
        std::fprintf(out, "%-*s  %-6s  %s\n", width, run.port.toLocal8Bit().constData(),
                     run.status == Ok ? "ok" : "failed", said.toLocal8Bit().constData());
    }
    std::fflush(out);
    return allOk ? Ok : Failed;
}

}  // namespace cli
