// The command line: the same operations and sequences as the windows. Results
// go to standard output, the status log and the progress to standard error.
#include "Cli.h"

#include "CliOptions.h"
#include "OutputFile.h"
#include "Production.h"
#include "StopSignals.h"
#include "Terminal.h"
#include "flow/ClockCheck.h"
#include "flow/WizardFlow.h"
#include "link/PortNames.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "loader/Checked.h"
#include "loader/Operations.h"
#include "loader/Protocol.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"
#include "srec/ImageFiles.h"
#include "srec/ImageWrite.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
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
const QString EchoDamaged = QStringLiteral(
    "the target's echo of a byte came back wrong, damaged on the line: power it off and on, then run again");
const QString PortFailed = QStringLiteral(
    "the port failed: check the adapter and its cable, then power the target off and on and run again");
const QString LineUnfit = QStringLiteral(
    "the line damages the loader's frames, nothing was erased: check the cable and the target's clock, then run again");
const QString LoaderSilent = QStringLiteral("the loader did not start: power the target off and on, then run again");
const QString SecuredErased = QStringLiteral("the part is secured and was erased: power it off and on, then run again");
const QString EntryDamaged
    = QStringLiteral("the security entry was damaged on the line: power the target off and on, then run again");
const QString StatusUnread = QStringLiteral(
    "the line failed while the security status was read, nothing was erased: check the cable, then run again");
const QString CannotWriteOut = QStringLiteral("the result could not be written to standard output: ");
const QString WrongCode = QStringLiteral("security code not accepted: the part stays locked");
const QString Secured
    = QStringLiteral("the part is secured: give its code with --security or --security-from, or erase it");

// The part's security code: the eight bytes from here.
constexpr int SecurityFirst = part::Gp32.security.first;

// Why a byte the monitor wrote reads back as something else, by where it
// is in the GP32's memory map.
QString whyNotWritten(std::uint32_t at)
{
    const part::Part& p = part::Gp32;
    if (p.io.holds(at) || p.registers.holds(at))
        return QStringLiteral("a register reads back what the hardware makes of a write");
    if (p.ram.holds(at))
        return QStringLiteral("the monitor did not keep the byte");
    if (p.rom.holds(at))
        return QStringLiteral("the monitor ROM cannot be written");
    const bool flash = p.userFlash.holds(at) || at == p.flbpr || p.vectors.holds(at);
    if (flash)
        return QStringLiteral("flash changes only by programming (erase, then program)");
    return QStringLiteral("no memory there");
}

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
    Runner(const Options& o, Session& s, Terminal& t, std::FILE* out, const StopSignals& stops)
        : o_(o)
        , s_(s)
        , t_(t)
        , out_(out)
        , stops_(stops)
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

    // After a signal: the line that says what the flash holds, on standard
    // error whatever the log level, and the signal's status.
    int stoppedBy(int signal)
    {
        t_.line(QStringLiteral("hc08dl-cli: stopped by ") + QLatin1String(StopSignals::name(signal))
                + QStringLiteral(". ") + flow::flashStateLine(flash_));
        return StopSignals::statusFor(signal);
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
        return toOut(line.toLocal8Bit() + '\n') ? status : Failed;
    }

    // A result on standard output: false, with the line that says so, when
    // not all of it got there.
    bool toOut(const QByteArray& bytes)
    {
        const QString problem = writeStream(out_, bytes);
        if (!problem.isEmpty())
            fail(CannotWriteOut + problem);
        return problem.isEmpty();
    }

    // At a clock whose monitor rate is no standard one the adapter may be
    // what cannot follow.
    QString cannotOpen() const
    {
        const QString hint = s_.monitorBaud() == part::Gp32.monitorBaud
                                 ? QStringLiteral(": check its name and that no other program uses it")
                                 : QStringLiteral(
                                       ": check its name, that no other program uses it and that it makes "
                                       "%1 baud")
                                       .arg(s_.monitorBaud());
        return QStringLiteral("cannot open ") + port() + hint;
    }

    // After a signal the run ends with what stoppedBy says instead.
    int fail(const QString& hint, int status = Failed)
    {
        if (!stops_.caught())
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
            code[i] = image.at(SecurityFirst - FlashImage::Base + int(i));
        // The image is $FF where the file holds nothing: eight $FF is a file
        // without a code (or with the erased part's, which needs no option).
        if (std::all_of(code.begin(), code.end(), [](std::uint8_t b) { return b == 0xFF; })) {
            fail(QStringLiteral("--security-from ") + o_.securityFrom
                 + QStringLiteral(" holds no security code at $FFF6-$FFFD (an erased part needs no code)"));
            return false;
        }
        s_.setSecurityCode(code);
        return true;
    }

    // Why an entry into the monitor did not get through, and what to do.
    QString notConnected(Outcome opened)
    {
        if (opened == Outcome::NotOpened)
            return cannotOpen();
        if (s_.exchange().portErrors() > 0)
            return PortFailed;
        if (opened == Outcome::EntryDamaged)
            return EntryDamaged;
        return opened == Outcome::StatusUnread ? StatusUnread : NoAnswer;
    }

    // What to do when the target went quiet or an echo came back wrong (the
    // classic frames stop there): the port itself may be what failed.
    QString stopped()
    {
        if (s_.exchange().portErrors() > 0)
            return PortFailed;
        return s_.exchange().wrongEchoes() > 0 ? EchoDamaged : StoppedAnswering;
    }
    // The same, and then what the flash holds; for a failed port its line alone.
    QString stopped(const QString& flashLine)
    {
        return s_.exchange().portErrors() > 0 ? PortFailed : stopped() + QStringLiteral(". ") + flashLine;
    }
    QString loaderSilent() { return s_.exchange().portErrors() > 0 ? PortFailed : LoaderSilent; }

    bool codeGiven() const { return o_.security || !o_.securityFrom.isEmpty(); }

    // The checked frames when the loader's file says it speaks them, unless
    // --protocol classic. Usage when --protocol checked cannot be had.
    int chooseProtocol()
    {
        // A damaged loader file is refused before the port is opened.
        if (loader::checkAlgorithm(s_, o_.algorithm) != Outcome::Ok)
            return fail(QStringLiteral("cannot use the algorithm ") + o_.algorithm, Usage);
        // So is a clock the loader's delays or the part cannot serve.
        if (const auto refusal = flow::clockRefusal(s_, o_.algorithm))
            return fail(*refusal, Usage);
        if (o_.protocol == Options::Protocol::Checked && !loader::findCheckedLoader(s_, o_.algorithm))
            return fail(QStringLiteral("the algorithm ") + o_.algorithm
                            + QStringLiteral(" does not speak the checked protocol"),
                        Usage);
        choice_ = {o_.protocol == Options::Protocol::Classic, o_.baud, o_.verifyRead};
        protocol_ = loader::chooseProtocol(s_, o_.algorithm, choice_);
        return Ok;
    }

    QString protocolNote() const { return QStringLiteral(" (") + protocol_->name(s_) + QStringLiteral(")"); }

    // Verifies by CRC over the checked frames, or by reading back through
    // whichever protocol the loader speaks.
    Outcome verifyRows(loader::VerifyScope scope, loader::VerifyReport& report)
    {
        return protocol_->verifyAndCount(s_, scope, report);
    }

    // Opens the port and enters the monitor. 0 when the run may go on.
    int connect()
    {
        // The monitor's commands need only a clock the part runs at; the
        // loader's commands were checked against the loader before.
        if (const auto refusal = flow::busRefusal(s_.clock()))
            return fail(*refusal, Usage);
        const Outcome opened = monitor::openPort(s_, port());
        if (opened != Outcome::Ok && opened != Outcome::Locked)
            return fail(notConnected(opened));
        locked_ = opened == Outcome::Locked;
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
        const Outcome started = protocol_->start(s_);
        if (started == Outcome::BadFile)
            return fail(QStringLiteral("cannot use the algorithm ") + o_.algorithm, Usage);
        if (started != Outcome::Ok)
            return fail(loaderSilent());
        if (protocol_->agreeRate(s_) != Outcome::Ok)
            return fail(stopped());
        return Ok;
    }

    // `flashLine`, when given, says what the flash holds should the verify
    // stop: the run programmed it.
    int verifyResult(Outcome verified, const loader::VerifyReport& report, const QString& okLine,
                     const QString& flashLine = {})
    {
        if (verified == Outcome::Ok)
            return result(okLine);
        if (verified == Outcome::Stopped)
            return Failed;
        if (verified == Outcome::Mismatch)
            return result(QStringLiteral("verify failed at $") + srec::hex(report.firstAt) + QStringLiteral(": ")
                              + QString::number(report.differing) + QStringLiteral(" bytes differ"),
                          Differs);
        if (!flashLine.isEmpty())
            return fail(QStringLiteral("verify stopped: ") + stopped(flashLine));
        return fail(stopped());
    }

    int program()
    {
        if (const int status = chooseProtocol(); status != Ok)
            return status;
        flow::WizardFlow flow(s_);
        flow.setProtocolChoice(choice_);
        QObject::connect(&flow, &flow::WizardFlow::message, [this](flow::WizardMessage m) {
            if (m == flow::WizardMessage::Loading)
                t_.setStage(QStringLiteral("download"));
            else if (m == flow::WizardMessage::Erasing)
                t_.setStage(QStringLiteral("erase"));
            else if (m == flow::WizardMessage::Programming)
                t_.setStage(QStringLiteral("program"));
        });
        const auto outcome = flow.next(port(), arg(1), o_.algorithm, s_.text(session::Text::txtHandAdr), o_.offset);
        flash_ = flow.flashState();
        if (!outcome)
            return fail(QStringLiteral("stopped"));
        switch (*outcome) {
        case flow::WizardMessage::ReadProblem:
            return Usage;  // the log line says why
        case flow::WizardMessage::PortProblem:
            return fail(notConnected(flow.lastOutcome()));
        case flow::WizardMessage::NotStarted:
        case flow::WizardMessage::NoHandshake:
            return fail(loaderSilent());
        case flow::WizardMessage::ErasedWhileSecured:
            return fail(SecuredErased);
        case flow::WizardMessage::Programmed:
            break;
        default:
            if (rowsVerifiedAsProgrammed() && flow.lastOutcome() == Outcome::Mismatch)
                return verifyImageRows(nullptr);
            if (flow.lastOutcome() == Outcome::Refused && flow.flashState() == flow::FlashState::Untouched)
                return fail(LineUnfit);
            return fail(QStringLiteral("programming stopped: ") + stopped(flow.flashLine()));
        }
        if (flow.resent() > 0)
            t_.line(QStringLiteral("hc08dl-cli: ") + QString::number(flow.resent())
                    + QStringLiteral(" frames damaged on the line were sent again"));
        // Timed when it is written: the whole run, the verify included.
        const auto closing = [this](const char* what) {
            return QLatin1String(what) + QString::number(dataBytes(s_.image())) + QStringLiteral(" bytes") + took()
                   + protocolNote();
        };
        if (!o_.verify)
            return result(closing("programmed "));
        if (rowsVerifiedAsProgrammed()) {
            flash_ = flow::FlashState::Verified;
            return result(closing("programmed and verified "));
        }
        return verifyImageRows([&] { return closing("programmed and verified "); });
    }

    // With the checked frames every row is answered with the CRC of what the
    // loader read back from the flash right after programming it, compared
    // with the image's: the rows are verified as they go, and a separate
    // pass would read the same flash again. --verify-read asks for one.
    bool rowsVerifiedAsProgrammed() const { return protocol_->verifiesAsItPrograms(); }

    // The verify of the rows the image holds; `okLine` gives the line that
    // closes a clean one. After a row that read back wrong as it was
    // programmed there is none: the verify names its bytes, and the run
    // fails even if this second read finds them right.
    int verifyImageRows(const std::function<QString()>& okLine)
    {
        t_.setStage(QStringLiteral("verify"));
        loader::VerifyReport report;
        Outcome verified = Outcome::Ok;
        s_.runExclusive([&] { verified = verifyRows(loader::VerifyScope::ImageRows, report); });
        if (verified == Outcome::Ok && !okLine)
            return fail(QStringLiteral("a row read back wrong as it was programmed"), Differs);
        if (verified == Outcome::Ok)
            flash_ = flow::FlashState::Verified;
        return verifyResult(verified, report, verified == Outcome::Ok ? okLine() : QString(),
                            flow::flashStateLine(flash_));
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
            const Outcome erased = protocol_->erase(s_);
            if (erased != Outcome::Stopped)  // the erase frame went out
                flash_ = flow::flashAfter(flow::FlashState::Erased, s_.failedFrame(), s_.image());
            if (erased == Outcome::Refused) {  // block protected, or a line that damages frames: the log says
                flash_ = flow::FlashState::Untouched;
                status = fail(QStringLiteral("the erase did not take: the flash is as it was"));
            } else if (erased != Outcome::Ok) {
                status = fail(QStringLiteral("erase stopped: ") + stopped(flow::flashStateLine(flash_)));
            } else if (locked_)
                status = result(QStringLiteral("erased") + took()
                                + QStringLiteral("; the part was secured: power it off and on before the next run"));
            else
                status = result(QStringLiteral("erased") + took());
        });
        return status;
    }

    // The format OUT's name gives; a usage error for any other name.
    static srec::OutputFormat outputFormat(const QString& command, const QString& out)
    {
        const auto format = srec::outputFormatOf(out);
        if (!format)
            throw UsageError{command + QStringLiteral(" writes .s19, .srec, .mot, .hex, .ihx, .bin or - : ") + out};
        return *format;
    }

    int read()
    {
        const srec::OutputFormat format = outputFormat(QStringLiteral("read"), arg(1));
        if (!writable(arg(1)))
            return Usage;
        int status = Ok;
        FlashImage image;
        s_.runExclusive([&] {
            if ((status = chooseProtocol()) != Ok || (status = startAlgorithm()) != Ok)
                return;
            t_.setStage(QStringLiteral("read"));
            const Outcome read = protocol_->readFlash(s_, image);
            if (read == Outcome::Refused)
                status = fail(Secured);
            else if (read != Outcome::Ok)
                status = fail(stopped());
        });
        if (status != Ok)
            return status;
        return output(arg(1), srec::writeImage(image, format, o_.skipBlank), QStringLiteral("read the flash") + took(),
                      QStringLiteral(" into "));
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
        if (!toOut(srec::hexListing(*from, bytes)))
            return Failed;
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
        const int value = int(*data & 0xFF);
        std::optional<int> holds;
        s_.runExclusive([&] {
            if ((status = connect()) != Ok)
                return;
            if (monitor::write(s_, arg(1), arg(2)) != Outcome::Ok) {
                status = fail(NoAnswer);
                return;
            }
            // Read back: a write the byte did not take is no success.
            if (monitor::readMemory(s_, std::int32_t(*at), 1, [&](std::int32_t, std::uint8_t b) { holds = b; })
                != Outcome::Ok)
                status = fail(NoAnswer);
        });
        if (status != Ok || !holds)
            return status == Ok ? Failed : status;
        const QString where = QStringLiteral("$") + srec::hex(int(*at));
        if (*holds != value)
            return fail(QStringLiteral("the byte at ") + where + QStringLiteral(" holds $") + srec::hex(*holds)
                        + QStringLiteral(", not $") + srec::hex(value) + QStringLiteral(": ") + whyNotWritten(*at));
        return result(QStringLiteral("wrote $") + srec::hex(value) + QStringLiteral(" at ") + where);
    }

    int image()
    {
        const srec::OutputFormat format = outputFormat(QStringLiteral("image"), arg(2));
        if (loader::readUserFile(s_, arg(1), s_.image(), o_.offset) != Outcome::Ok)
            return Usage;
        if (!writable(arg(2)))
            return Usage;
        return output(arg(2), srec::writeImage(s_.image(), format, o_.skipBlank),
                      QStringLiteral("wrote the image of ") + arg(1), QStringLiteral(" to "));
    }

    // `bytes` into OUT, closed by `done` and the name; for "-" on standard
    // output, and `done` alone goes to standard error.
    int output(const QString& out, const QByteArray& bytes, const QString& done, const QString& into)
    {
        if (out == QLatin1String("-")) {
            t_.endBar();
            if (!toOut(bytes))
                return Failed;
            t_.line(done);
            return Ok;
        }
        // Asked again: a read takes minutes, and a link put in place
        // meanwhile would be followed.
        if (!writable(out))
            return Usage;
        if (const QString problem = saveOutput(out, bytes); !problem.isEmpty()) {
            s_.log().normal(QStringLiteral("Cannot write ") + out + QStringLiteral(" - ") + problem);
            return Failed;
        }
        return result(done + into + out);
    }

    // Checked before anything is read or opened.
    bool writable(const QString& path)
    {
        if (path == QLatin1String("-"))
            return true;
        const QString refusal = outputRefusal(path);
        if (refusal.isEmpty())
            return true;
        s_.log().normal(QStringLiteral("Cannot write ") + path + QStringLiteral(" - ") + refusal);
        return false;
    }

    const Options& o_;
    Session& s_;
    Terminal& t_;
    std::FILE* out_;
    const StopSignals& stops_;
    flow::FlashState flash_ = flow::FlashState::Untouched;  // what a stop leaves
    QElapsedTimer clock_;
    bool locked_ = false;  // the security entry was not accepted
    loader::ProtocolChoice choice_;
    std::unique_ptr<loader::Protocol> protocol_;  // chosen from the loader file
};

int runOn(const Options& o, serial::SerialPort& port, serial::EventPump& pump, std::FILE* out, std::FILE* err)
{
    session::NullSettingsStore settings;
    Session s(port, pump, settings);
    s.setProgramDir(QCoreApplication::applicationDirPath());
    s.setClock(o.clock);
    s.setText(session::Text::lblFilename, o.algorithm);
    s.log().setLevel(o.level);
    s.log().setMilliseconds(o.milliseconds);
    Terminal terminal(err, isTerminal(err));
    QObject::connect(&s.log(), &serial::StatusLog::appended, [&terminal](const QString& line) { terminal.line(line); });
    QObject::connect(&s, &Session::progressChanged, [&terminal](int percent) { terminal.progress(percent); });
    StopSignals stops([&s] { s.cancel(); });
    Runner runner(o, s, terminal, out, stops);
    int status = runner.command();
    if (const int signal = stops.caught())
        status = runner.stoppedBy(signal);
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

// What went to standard output and did not get through there fails the
// run; a run that failed already has said why.
int checkedOut(int status, std::FILE* out, std::FILE* err)
{
    const QString problem = writeStream(out, {});
    if (problem.isEmpty() || status != Ok)
        return status;
    std::fprintf(err, "hc08dl-cli: %s\n", (CannotWriteOut + problem).toLocal8Bit().constData());
    return Failed;
}

// Every command; `one` runs those of one target.
int runAny(const QStringList& args, std::FILE* out, std::FILE* err, const std::function<int(const Options&)>& one)
{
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
    if (o.ports.size() > 1) {
        if (const auto twice = portGivenTwice(o.ports))
            throw UsageError{QStringLiteral("the port ") + *twice + QStringLiteral(" is given twice")};
        return programEveryPort(args, o.ports, out, err);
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
