// The command line: the same core operations and wizard sequences as the
// windows, with the status log on standard error and outcomes on standard
// output.
#include "Cli.h"

#include "session/Session.h"
#include "session/Defaults.h"
#include "session/SettingsStore.h"
#include "flow/WizardFlow.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "loader/Operations.h"
#include "monitor/Inputs.h"
#include "monitor/Operations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>
#include <map>
#include <optional>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using session::Session;
using session::Outcome;
using session::Text;

namespace cli {

namespace {

const char* const UsageText =
    "usage: hc08dl-cli [--port PORT] [--algorithm FILE] [--level none|normal|all] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  program FILE [--verify]  connect, start the algorithm, erase, program FILE (and verify)\n"
    "  verify FILE              connect, start the algorithm, verify the target against FILE\n"
    "  erase                    connect, start the algorithm, erase the flash\n"
    "  dump ADDR COUNT          read COUNT (decimal) bytes from ADDR (hexadecimal) through the monitor\n"
    "  write ADDR DATA          write DATA (hexadecimal) at ADDR (hexadecimal) through the monitor\n"
    "  image FILE OUT           write the 32768-byte image ($8000 first) that programming FILE builds\n"
    "\n"
    "PORT is a port number (1 is the first serial port) or a device name such as /dev/ttyUSB0.\n"
    "The algorithm defaults to Fp4.SX beside the program. Exit status: 0 success, 1 failure, 2 usage.\n";

struct Options {
    QString port = QStringLiteral("1");
    QString algorithm = session::DefaultAlgorithm;
    serial::Level level = serial::Level::Normal;
    QStringList words;  // the command and its arguments
    bool verify = false;
};

struct UsageError {
    QString message;
};

std::optional<serial::Level> levelNamed(const QString& name)
{
    static const std::map<QString, serial::Level> levels = {
        {QStringLiteral("none"), serial::Level::None},
        {QStringLiteral("normal"), serial::Level::Normal},
        {QStringLiteral("all"), serial::Level::All},
    };
    const auto it = levels.find(name);
    return it == levels.end() ? std::nullopt : std::optional(it->second);
}

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw UsageError{a + QStringLiteral(" needs a value")};
            return args[++i];
        };
        if (a == QLatin1String("--port"))
            o.port = value();
        else if (a == QLatin1String("--algorithm"))
            o.algorithm = value();
        else if (a == QLatin1String("--level")) {
            const QString name = value();
            const auto level = levelNamed(name);
            if (!level)
                throw UsageError{QStringLiteral("unknown level: ") + name};
            o.level = *level;
        } else if (a == QLatin1String("--verify"))
            o.verify = true;
        else if (a.startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("unknown option: ") + a};
        else
            o.words << a;
    }
    if (o.words.isEmpty())
        throw UsageError{QStringLiteral("no command given")};
    return o;
}

// A run of one command on the session.
class Runner {
public:
    Runner(const Options& o, Session& s, std::FILE* out)
        : o_(o)
        , s_(s)
        , out_(out)
    {
    }

    int command()
    {
        const QString& name = o_.words.first();
        using Command = int (Runner::*)();
        struct Entry {
            int arguments;
            Command run;
        };
        static const std::map<QString, Entry> commands = {
            {QStringLiteral("program"), {1, &Runner::program}}, {QStringLiteral("verify"), {1, &Runner::verify}},
            {QStringLiteral("erase"), {0, &Runner::erase}},     {QStringLiteral("dump"), {2, &Runner::dump}},
            {QStringLiteral("write"), {2, &Runner::write}},     {QStringLiteral("image"), {2, &Runner::image}},
        };
        const auto it = commands.find(name);
        if (it == commands.end())
            throw UsageError{QStringLiteral("unknown command: ") + name};
        if (o_.words.size() - 1 != it->second.arguments)
            throw UsageError{name + QStringLiteral(" takes ") + QString::number(it->second.arguments)
                             + QStringLiteral(" argument(s)")};
        if (o_.verify && name != QLatin1String("program"))
            throw UsageError{QStringLiteral("--verify belongs to program")};
        return (this->*it->second.run)();
    }

private:
    QString arg(int i) const { return o_.words[i]; }

    void say(const QString& text)
    {
        std::fputs(text.toLocal8Bit().constData(), out_);
        std::fputs("\n", out_);
        std::fflush(out_);
    }

    int program()
    {
        flow::WizardFlow flow(s_);
        auto outcome = flow.next(o_.port, arg(1));
        // A file that cannot be used: the log line on standard error says why.
        if (!outcome || *outcome == flow::WizardMessage::ReadProblem)
            return Failed;
        say(flow::wizardText(*outcome));
        if (*outcome != flow::WizardMessage::Programmed)
            return Failed;
        if (!o_.verify)
            return Ok;
        outcome = flow.verify();
        if (!outcome)
            return Failed;
        say(flow::wizardText(*outcome));
        return *outcome == flow::WizardMessage::Verified ? Ok : Failed;
    }

    static int status(Outcome o) { return o == Outcome::Ok ? Ok : Failed; }

    Outcome startAlgorithm()
    {
        const Outcome opened = monitor::openPort(s_, o_.port);
        return opened == Outcome::Ok ? loader::startAlgorithm(s_, o_.algorithm) : opened;
    }

    int verify()
    {
        Outcome o = Outcome::Ok;
        s_.runExclusive([&] {
            // The file is read before the port is opened: nothing is sent
            // for a file that cannot be used.
            o = loader::readUserFile(s_, arg(1), s_.image());
            if (o == Outcome::Ok)
                o = startAlgorithm();
            if (o == Outcome::Ok)
                o = loader::verify(s_);
        });
        return status(o);
    }

    int erase()
    {
        Outcome o = Outcome::Ok;
        s_.runExclusive([&] {
            o = startAlgorithm();
            if (o == Outcome::Ok)
                o = loader::erase(s_);
        });
        return status(o);
    }

    int dump()
    {
        const auto from = monitor::parseAddress(arg(1));
        if (!from || !monitor::parseCount(arg(2), *from))
            throw UsageError{QStringLiteral("dump needs a hexadecimal address up to FFFF and a decimal count "
                                            "up to 32767 that stays within FFFF")};
        return monitorUtility(monitor::dump);
    }

    int write()
    {
        if (!monitor::parseAddress(arg(1)) || !monitor::parseData(arg(2)))
            throw UsageError{QStringLiteral("write needs a hexadecimal address up to FFFF and hexadecimal data "
                                            "up to 7FFF")};
        return monitorUtility(monitor::write);
    }

    int monitorUtility(Outcome (*op)(Session&, const QString&, const QString&))
    {
        Outcome o = Outcome::Ok;
        s_.runExclusive([&] {
            o = monitor::openPort(s_, o_.port);
            if (o == Outcome::Ok)
                o = op(s_, arg(1), arg(2));
        });
        return status(o);
    }

    int image()
    {
        if (loader::readUserFile(s_, arg(1), s_.image()) != Outcome::Ok)
            return Failed;
        // Writing goes through a new file renamed into place: over a device
        // or a FIFO (as root) that would replace it.
        const QFileInfo target(arg(2));
        if (target.exists() && !target.isFile()) {
            s_.log().normal(QStringLiteral("Cannot write ") + arg(2) + QStringLiteral(" - not a regular file"));
            return Failed;
        }
        QSaveFile out(arg(2));
        const auto& bytes = s_.image().bytes();
        if (!out.open(QIODevice::WriteOnly)
            || out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())
            || !out.commit()) {
            s_.log().normal(QStringLiteral("Cannot write ") + arg(2) + QStringLiteral(" - ") + out.errorString());
            return Failed;
        }
        return Ok;
    }

    const Options& o_;
    Session& s_;
    std::FILE* out_;
};

bool isTerminal(std::FILE* f)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

// A bar on standard error, only when that is a terminal.
void showProgress(int percent)
{
    constexpr int Width = 40;
    const int filled = percent * Width / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(std::size_t(filled), '#').c_str(),
                 std::string(std::size_t(Width - filled), ' ').c_str(), percent);
    if (percent >= 100)
        std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace

int run(const QStringList& args, std::FILE* out, std::FILE* err)
{
    if (args.contains(QStringLiteral("--help"))) {
        std::fputs(UsageText, out);
        return Ok;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::fprintf(out, "hc08dl-cli %s\n", HC08_VERSION);
        return Ok;
    }
    try {
        const Options o = parse(args);
        const auto port = serial::makeQtSerialPort();
        serial::QtEventPump pump;
        session::NullSettingsStore settings;
        Session s(*port, pump, settings);
        s.setProgramDir(QCoreApplication::applicationDirPath());
        s.setText(Text::lblFilename, o.algorithm);
        s.log().setLevel(o.level);
        QObject::connect(&s.log(), &serial::StatusLog::appended, [err](const QString& line) {
            std::fputs(line.toLocal8Bit().constData(), err);
            std::fputs("\n", err);
            std::fflush(err);
        });
        if (isTerminal(stderr))
            QObject::connect(&s, &Session::progressChanged, showProgress);
        Runner runner(o, s, out);
        const int status = runner.command();
        port->close();
        return status;
    } catch (const UsageError& e) {
        std::fprintf(err, "hc08dl-cli: %s\n%s", e.message.toLocal8Bit().constData(), UsageText);
        return Usage;
    }
}

}  // namespace cli
