// The command line: the same operations and sequences as the windows. Results
// go to standard output, the status log and the progress to standard error.
#include "Cli.h"

#include "CliCommands.h"
#include "CliContext.h"
#include "CliOptions.h"
#include "OutputFile.h"
#include "Production.h"
#include "ResetPort.h"
#include "StopSignals.h"
#include "Terminal.h"
#include "link/PortNames.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "part/PartList.h"
#include "session/Session.h"
#include "session/SettingsStore.h"

#include <QCoreApplication>

#include <functional>
#include <optional>

using session::Session;

namespace cli {

namespace {

int runOn(const Options& o, serial::SerialPort& port, serial::EventPump& pump, std::FILE* out, std::FILE* err)
{
    session::NullSettingsStore settings;
    // With --reset every opening pulses the line first.
    std::optional<ResetPort> reset;
    if (o.reset)
        reset.emplace(port, pump, *o.reset);
    Session s(reset ? static_cast<serial::SerialPort&>(*reset) : port, pump, settings);
    s.setProgramDir(QCoreApplication::applicationDirPath());
    s.setPart(*o.part);
    s.setClock(o.clock);
    s.setText(session::Text::lblFilename, o.algorithm);
    s.log().setLevel(o.level);
    s.log().setMilliseconds(o.milliseconds);
    Terminal terminal(err, isTerminal(err));
    QObject::connect(&s.log(), &serial::StatusLog::appended, [&terminal](const QString& line) { terminal.line(line); });
    QObject::connect(&s, &Session::progressChanged, [&terminal](int percent) { terminal.progress(percent); });
    StopSignals stops([&s] { s.cancel(); });
    Context context(o, s, terminal, out, stops);
    const Command& command = commandOf(o);
    int status = context.securityCode() ? command.run(context) : Usage;
    if (const int signal = stops.caught())
        status = context.stoppedBy(signal);
    terminal.endBar();
    port.close();
    return status;
}

// The usage errors of `command` on `err`.
int guarded(std::FILE* err, const std::function<int()>& command)
{
    try {
        return command();
    } catch (const UsageError& e) {
        std::fprintf(err, "hc08dl-cli: %s\nRun hc08dl-cli --help for the commands and options.\n",
                     e.message.toLocal8Bit().constData());
        return Usage;
    }
}

// Failed, said so on `err`: standard output did not take it all.
int notWritten(const QString& problem, std::FILE* err)
{
    std::fprintf(err, "hc08dl-cli: %s\n", (text(Say::CannotWriteOut) + problem).toLocal8Bit().constData());
    return Failed;
}

// What went to standard output and did not get through there fails the
// run; a run that failed already has said why.
int checkedOut(int status, std::FILE* out, std::FILE* err)
{
    const QString problem = writeStream(out, {});
    return problem.isEmpty() || status != Ok ? status : notWritten(problem, err);
}

// `bytes` on standard output, all of it in one write: Failed, said so,
// when they did not all get there.
int printed(const QByteArray& bytes, std::FILE* out, std::FILE* err)
{
    const QString problem = writeStream(out, bytes);
    return problem.isEmpty() ? Ok : notWritten(problem, err);
}

// Every command; `one` runs those of one target.
int runAny(const QStringList& args, std::FILE* out, std::FILE* err, const std::function<int(const Options&)>& one)
{
    const Options o = parseOptions(args);
    if (o.help)
        return printed(UsageText, out, err);
    if (o.version)
        return printed(QByteArray("hc08dl-cli ") + HC08_VERSION + '\n', out, err);
    if (o.listPorts) {
        QByteArray listing;
        for (const QString& line :
             serial::portListing(serial::presentOnly(serial::portList(), serial::presentDevices())))
            listing += line.toLocal8Bit() + '\n';
        return printed(listing, out, err);
    }
    if (o.listParts) {
        QByteArray listing;
        for (const part::Part& p : part::Parts)
            listing += QByteArray::fromStdString(part::listLine(p)) + '\n';
        return printed(listing, out, err);
    }
    if (o.ports.size() > 1) {
        if (const auto twice = portGivenTwice(o.ports))
            throw UsageError{QStringLiteral("the port ") + *twice + QStringLiteral(" is given twice")};
        return programEveryPort(args, o.ports, *o.part, out, err);
    }
    return one(o);
}

}  // namespace

int run(const QStringList& args, std::FILE* out, std::FILE* err)
{
    const int status = guarded(err, [&] {
        return runAny(args, out, err, [&](const Options& o) {
            const auto port = serial::makeQtSerialPort();
            serial::QtEventPump pump;
            return runOn(o, *port, pump, out, err);
        });
    });
    return checkedOut(status, out, err);
}

int run(const QStringList& args, serial::SerialPort& port, serial::EventPump& pump, std::FILE* out, std::FILE* err)
{
    const int status = guarded(
        err, [&] { return runAny(args, out, err, [&](const Options& o) { return runOn(o, port, pump, out, err); }); });
    return checkedOut(status, out, err);
}

}  // namespace cli
