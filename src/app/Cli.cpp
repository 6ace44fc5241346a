// The command line: the same operations and sequences as the windows. Results
// go to standard output, the status log and the progress to standard error.
#include "Cli.h"

#include "CliOptions.h"
#include "Production.h"
#include "Terminal.h"
#include "flow/WizardFlow.h"
#include "link/PortNames.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "loader/Checked.h"
#include "loader/Operations.h"
#include "monitor/Operations.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"
#include "srec/ImageFiles.h"
#include "srec/ImageWrite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <map>

using session::Outcome;
using session::Session;
using srec::FlashImage;

namespace cli {

namespace {

// What a user is told to do when a run fails.
const QString NoAnswer
    = QStringLiteral("no answer from the target: check the port, the cable and that the target is in monitor mode");
const QString StoppedAnswering = QStringLiteral("the target stopped answering: power it off and on, then run again");
const QString LoaderSilent = QStringLiteral("the loader did not start: power the target off and on, then run again");
const QString SecuredErased = QStringLiteral("the part is secured and was erased: power it off and on, then run again");
const QString WrongCode = QStringLiteral("security code not accepted: the part stays locked");
const QString Secured
    = QStringLiteral("the part is secured: give its code with --security or --security-from, or erase it");

// Bytes of the flash that hold data: what a run programs or compares.
int dataBytes(const FlashImage& image)
{
    int n = 0;
    for (int i = 0; i < FlashImage::Size; ++i)
        if (image.at(i) != 255 && FlashImage::comparedInVerify(FlashImage::Base + i))
            ++n;
    return n;
}

// A run of one command on the session.
class Runner {
public:
    Runner(const Options& o, Session& s, Terminal& t, std::FILE* out)
        : o_(o)
        , s_(s)
        , t_(t)
        , out_(out)
    {
        clock_.start();
    }

    int command()
    {
        using Command = int (Runner::*)();
        struct Entry {
            int arguments;
            Command run;
        };
        // clang-format off
        static const std::map<QString, Entry> commands = {
            {QStringLiteral("program"), {1, &Runner::program}}, {QStringLiteral("verify"), {1, &Runner::verify}},
            {QStringLiteral("erase"), {0, &Runner::erase}},     {QStringLiteral("read"), {1, &Runner::read}},
            {QStringLiteral("dump"), {2, &Runner::dump}},       {QStringLiteral("write"), {2, &Runner::write}},
            {QStringLiteral("image"), {2, &Runner::image}},
        };
        // clang-format on
        const QString& name = o_.words.first();
        const auto it = commands.find(name);
        if (it == commands.end())
            throw UsageError{QStringLiteral("unknown command: ") + name};
        if (o_.words.size() - 1 != it->second.arguments)
            throw UsageError{name + QStringLiteral(" takes ") + QString::number(it->second.arguments)
                             + QStringLiteral(" argument(s)")};
        if (!securityCode())
            return Usage;
        return (this->*it->second.run)();
    }

private:
    QString arg(int i) const { return o_.words[i]; }
    QString port() const { return o_.ports.first(); }
    bool mayErase() const
    {
        return o_.words.first() == QLatin1String("program") || o_.words.first() == QLatin1String("erase");
    }

    // One closing line on standard output.
    int result(const QString& line, int status = Ok)
    {
        t_.endBar();
        std::fputs(line.toLocal8Bit().constData(), out_);
        std::fputs("\n", out_);
        std::fflush(out_);
        return status;
    }

    QString cannotOpen() const
    {
        return QStringLiteral("cannot open ") + port()
               + QStringLiteral(": check its name and that no other program uses it");
    }

    int fail(const QString& hint, int status = Failed)
    {
        t_.line(QStringLiteral("hc08dl-cli: ") + hint);
        return status;
    }

    QString took() const { return QStringLiteral(" in %1 s").arg(double(clock_.elapsed()) / 1000.0, 0, 'f', 1); }

    // The code of --security or --security-from goes to the session.
    bool securityCode()
    {
        if (o_.security)
            s_.setSecurityCode(*o_.security);
        if (o_.securityFrom.isEmpty())
            return true;
        FlashImage image;
        const auto load = srec::loadAnyImage(o_.securityFrom, o_.offset, image);
        if (load.outcome != srec::ImageLoad::Ok) {
            fail(QStringLiteral("cannot read the security code from ") + o_.securityFrom);
            return false;
        }
        Session::SecurityCode code{};
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = image.at(0xFFF6 - FlashImage::Base + int(i));
        s_.setSecurityCode(code);
        return true;
    }

    bool codeGiven() const { return o_.security || !o_.securityFrom.isEmpty(); }

    // The checked frames when the loader's file says it speaks them, unless
    // --protocol classic. Usage when --protocol checked cannot be had.
    int chooseProtocol()
    {
        if (o_.protocol != Options::Protocol::Classic)
            checked_ = loader::findCheckedLoader(s_, o_.algorithm);
        if (o_.protocol == Options::Protocol::Checked && !checked_)
            return fail(QStringLiteral("the algorithm ") + o_.algorithm
                            + QStringLiteral(" does not speak the checked protocol"),
                        Usage);
        return Ok;
    }

    QString protocolNote() const
    {
        return checked_ ? QStringLiteral(" (checked protocol, %1 baud)").arg(baud_)
                        : QStringLiteral(" (classic protocol, 9600 baud)");
    }

    // Verifies by CRC over the checked frames, or by reading back through
    // whichever protocol the loader speaks.
    Outcome verifyRows(loader::VerifyScope scope, loader::VerifyReport& report)
    {
        if (!checked_)
            return loader::verifyAndCount(s_, scope, report);
        return o_.verifyRead ? loader::verifyCheckedByReading(s_, scope, report)
                             : loader::verifyChecked(s_, scope, report);
    }

    // Opens the port and enters the monitor. 0 when the run may go on.
    int connect()
    {
        const Outcome opened = monitor::openPort(s_, port());
        if (opened == Outcome::NotOpened)
            return fail(cannotOpen());
        locked_ = opened == Outcome::Locked;
        if (opened != Outcome::Ok && !locked_)
            return fail(NoAnswer);
        if (locked_ && !mayErase())
            return fail(codeGiven() ? WrongCode : Secured);
        if (locked_ && codeGiven())
            t_.line(QStringLiteral("hc08dl-cli: ") + WrongCode + QStringLiteral("; the flash is erased"));
        return Ok;
    }

    int startAlgorithm()
    {
        if (const int status = connect(); status != Ok)
            return status;
        t_.setStage(QStringLiteral("download"));
        const Outcome started
            = checked_ ? loader::startCheckedLoader(s_, *checked_) : loader::startAlgorithm(s_, o_.algorithm);
        if (started == Outcome::BadFile)
            return fail(QStringLiteral("cannot use the algorithm ") + o_.algorithm, Usage);
        if (started != Outcome::Ok)
            return fail(LoaderSilent);
        if (checked_ && checked_->canSpeedUp() && o_.baud != 9600 && loader::speedUp(s_, baud_) != Outcome::Ok)
            return fail(StoppedAnswering);
        return Ok;
    }

    int verifyResult(Outcome verified, const loader::VerifyReport& report, const QString& okLine)
    {
        if (verified == Outcome::Ok)
            return result(okLine);
        if (verified == Outcome::Mismatch)
            return result(QStringLiteral("verify failed at $") + srec::hex(report.firstAt) + QStringLiteral(": ")
                              + QString::number(report.differing) + QStringLiteral(" bytes differ"),
                          Differs);
        return fail(StoppedAnswering);
    }

    int program()
    {
        if (const int status = chooseProtocol(); status != Ok)
            return status;
        flow::WizardFlow flow(s_);
        if (checked_)
            flow.useChecked(*checked_, o_.baud != 9600);
        QObject::connect(&flow, &flow::WizardFlow::message, [this](flow::WizardMessage m) {
            if (m == flow::WizardMessage::Loading)
                t_.setStage(QStringLiteral("download"));
            else if (m == flow::WizardMessage::Erasing)
                t_.setStage(QStringLiteral("erase"));
            else if (m == flow::WizardMessage::Programming)
                t_.setStage(QStringLiteral("program"));
        });
        s_.setText(session::Text::lblFilename, o_.algorithm);
        const auto outcome = flow.next(port(), arg(1), o_.offset);
        if (!outcome)
            return fail(QStringLiteral("stopped"));
        switch (*outcome) {
        case flow::WizardMessage::ReadProblem:
            return Usage;  // the log line says why
        case flow::WizardMessage::PortProblem:
            return flow.lastOutcome() == Outcome::NotOpened ? fail(cannotOpen()) : fail(NoAnswer);
        case flow::WizardMessage::NotStarted:
        case flow::WizardMessage::NoHandshake:
            return fail(LoaderSilent);
        case flow::WizardMessage::ErasedWhileSecured:
            return fail(SecuredErased);
        case flow::WizardMessage::Programmed:
            break;
        default:
            if (rowsVerifiedAsProgrammed() && flow.lastOutcome() == Outcome::Mismatch)
                return verifyImageRows(QString());
            return fail(QStringLiteral("programming stopped: ") + StoppedAnswering);
        }
        baud_ = flow.baud();
        if (flow.resent() > 0)
            t_.line(QStringLiteral("hc08dl-cli: ") + QString::number(flow.resent())
                    + QStringLiteral(" frames damaged on the line were sent again"));
        const QString bytes = QString::number(dataBytes(s_.image())) + QStringLiteral(" bytes");
        if (!o_.verify)
            return result(QStringLiteral("programmed ") + bytes + took() + protocolNote());
        if (rowsVerifiedAsProgrammed())
            return result(QStringLiteral("programmed and verified ") + bytes + took() + protocolNote());
        return verifyImageRows(QStringLiteral("programmed and verified ") + bytes + took() + protocolNote());
    }

    // With the checked frames every row is answered with the CRC of what the
    // loader read back from the flash right after programming it, compared
    // with the image's: the rows are verified as they go, and a separate
    // pass would read the same flash again. --verify-read asks for one.
    bool rowsVerifiedAsProgrammed() const { return checked_ && !o_.verifyRead; }

    // The verify of the rows the image holds; `okLine` closes a clean one.
    // After a row that read back wrong as it was programmed, `okLine` is
    // empty: the verify names its bytes, and the run fails even if this
    // second read finds them right.
    int verifyImageRows(const QString& okLine)
    {
        t_.setStage(QStringLiteral("verify"));
        loader::VerifyReport report;
        Outcome verified = Outcome::Ok;
        s_.runExclusive([&] { verified = verifyRows(loader::VerifyScope::ImageRows, report); });
        if (verified == Outcome::Ok && okLine.isEmpty())
            return fail(QStringLiteral("a row read back wrong as it was programmed"), Differs);
        return verifyResult(verified, report, okLine);
    }

    int verify()
    {
        int status = Ok;
        Outcome verified = Outcome::Ok;
        loader::VerifyReport report;
        s_.runExclusive([&] {
            // The file is read before the port is opened: nothing is sent
            // for a file that cannot be used.
            if (loader::readUserFile(s_, arg(1), s_.image(), o_.offset) != Outcome::Ok) {
                status = Usage;
                return;
            }
            if ((status = chooseProtocol()) != Ok || (status = startAlgorithm()) != Ok)
                return;
            t_.setStage(QStringLiteral("verify"));
            verified = verifyRows(loader::VerifyScope::EveryRow, report);
        });
        if (status != Ok)
            return status;
        return verifyResult(verified, report,
                            QStringLiteral("verified ") + QString::number(dataBytes(s_.image()))
                                + QStringLiteral(" bytes") + took() + protocolNote());
    }

    int erase()
    {
        int status = Ok;
        s_.runExclusive([&] {
            if ((status = chooseProtocol()) != Ok || (status = startAlgorithm()) != Ok)
                return;
            t_.setStage(QStringLiteral("erase"));
            if ((checked_ ? loader::eraseChecked(s_) : loader::erase(s_)) != Outcome::Ok)
                status = fail(StoppedAnswering);
            else if (locked_)
                status = result(QStringLiteral("erased") + took()
                                + QStringLiteral("; the part was secured: power it off and on before the next run"));
            else
                status = result(QStringLiteral("erased") + took());
        });
        return status;
    }

    int read()
    {
        const auto format = srec::outputFormatOf(arg(1));
        if (!format)
            throw UsageError{QStringLiteral("read writes .s19, .srec, .mot, .hex, .ihx, .bin or - : ") + arg(1)};
        if (arg(1) != QLatin1String("-") && !writable(arg(1)))
            return Usage;
        int status = Ok;
        FlashImage image;
        s_.runExclusive([&] {
            if ((status = chooseProtocol()) != Ok || (status = startAlgorithm()) != Ok)
                return;
            t_.setStage(QStringLiteral("read"));
            const Outcome read = checked_ ? loader::readFlashChecked(s_, image) : loader::readFlash(s_, image);
            if (read == Outcome::Refused)
                status = fail(Secured);
            else if (read != Outcome::Ok)
                status = fail(StoppedAnswering);
        });
        if (status != Ok)
            return status;
        const QByteArray bytes = srec::writeImage(image, *format, o_.skipBlank);
        const QString done = QStringLiteral("read the flash") + took();
        if (arg(1) == QLatin1String("-")) {
            t_.endBar();
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out_);
            std::fflush(out_);
            t_.line(done);
            return Ok;
        }
        if (!save(arg(1), bytes))
            return Failed;
        return result(done + QStringLiteral(" into ") + arg(1));
    }

    int dump()
    {
        const auto from = hexNumber(arg(1), 4);
        bool counted = false;
        const int count = arg(2).toInt(&counted, 10);
        if (!from || !counted || count < 1 || *from + std::uint32_t(count) > 0x10000)
            throw UsageError{
                QStringLiteral("dump needs a hexadecimal address up to FFFF and a decimal count "
                               "from 1 that stays within FFFF")};
        std::vector<std::uint8_t> bytes;
        int status = Ok;
        s_.runExclusive([&] {
            if ((status = connect()) != Ok)
                return;
            const Outcome read = monitor::readMemory(s_, std::int32_t(*from), count,
                                                     [&bytes](std::int32_t, std::uint8_t b) { bytes.push_back(b); });
            if (read != Outcome::Ok)
                status = fail(NoAnswer);
        });
        // Whatever was read is shown, whatever the log level.
        const QByteArray listing = srec::hexListing(*from, bytes);
        std::fwrite(listing.constData(), 1, std::size_t(listing.size()), out_);
        std::fflush(out_);
        return status;
    }

    int write()
    {
        const auto at = hexNumber(arg(1), 4);
        const auto data = hexNumber(arg(2), 4);
        if (!at || !data || *data > 0x7FFF)
            throw UsageError{
                QStringLiteral("write needs a hexadecimal address up to FFFF and hexadecimal data "
                               "up to 7FFF")};
        int status = Ok;
        s_.runExclusive([&] {
            if ((status = connect()) != Ok)
                return;
            status = monitor::write(s_, arg(1), arg(2)) == Outcome::Ok
                         ? result(QStringLiteral("wrote $") + srec::hex(int(*data & 0xFF)) + QStringLiteral(" at $")
                                  + srec::hex(int(*at)))
                         : fail(NoAnswer);
        });
        return status;
    }

    int image()
    {
        if (loader::readUserFile(s_, arg(1), s_.image(), o_.offset) != Outcome::Ok)
            return Usage;
        if (!writable(arg(2)))
            return Usage;
        const auto& bytes = s_.image().bytes();
        if (!save(arg(2), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))))
            return Failed;
        return result(QStringLiteral("wrote the image of ") + arg(1) + QStringLiteral(" to ") + arg(2));
    }

    // Writing goes through a new file renamed into place: over a device or a
    // FIFO (as root) that would replace it.
    bool writable(const QString& path)
    {
        const QFileInfo target(path);
        if (target.exists() && !target.isFile()) {
            s_.log().normal(QStringLiteral("Cannot write ") + path + QStringLiteral(" - not a regular file"));
            return false;
        }
        return true;
    }

    bool save(const QString& path, const QByteArray& bytes)
    {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
            return true;
        s_.log().normal(QStringLiteral("Cannot write ") + path + QStringLiteral(" - ") + out.errorString());
        return false;
    }

    const Options& o_;
    Session& s_;
    Terminal& t_;
    std::FILE* out_;
    QElapsedTimer clock_;
    bool locked_ = false;                           // the security entry was not accepted
    std::optional<loader::CheckedLoader> checked_;  // the loader speaks the checked frames
    int baud_ = 9600;
};

int runOne(const Options& o, std::FILE* out, std::FILE* err)
{
    const auto port = serial::makeQtSerialPort();
    serial::QtEventPump pump;
    session::NullSettingsStore settings;
    Session s(*port, pump, settings);
    s.setProgramDir(QCoreApplication::applicationDirPath());
    s.setText(session::Text::lblFilename, o.algorithm);
    s.log().setLevel(o.level);
    s.log().setMilliseconds(o.milliseconds);
    Terminal terminal(err, isTerminal(err));
    QObject::connect(&s.log(), &serial::StatusLog::appended, [&terminal](const QString& line) { terminal.line(line); });
    QObject::connect(&s, &Session::progressChanged, [&terminal](int percent) { terminal.progress(percent); });
    Runner runner(o, s, terminal, out);
    const int status = runner.command();
    terminal.endBar();
    port->close();
    return status;
}

}  // namespace

int run(const QStringList& args, std::FILE* out, std::FILE* err)
{
    try {
        const Options o = parseOptions(args);
        if (o.help) {
            std::fputs(UsageText, out);
            return Ok;
        }
        if (o.version) {
            std::fprintf(out, "hc08dl-cli %s\n", HC08_VERSION);
            return Ok;
        }
        if (o.listPorts) {
            for (const QString& line : serial::portListing(serial::portList()))
                std::fprintf(out, "%s\n", line.toLocal8Bit().constData());
            return Ok;
        }
        if (o.ports.size() > 1)
            return programEveryPort(args, o.ports, out, err);
        return runOne(o, out, err);
    } catch (const UsageError& e) {
        std::fprintf(err, "hc08dl-cli: %s\nRun hc08dl-cli --help for the commands and options.\n",
                     e.message.toLocal8Bit().constData());
        return Usage;
    }
}

}  // namespace cli
