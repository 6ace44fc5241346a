#include "CliContext.h"

#include "OutputFile.h"
#include "StopSignals.h"
#include "Terminal.h"
#include "flow/ClockCheck.h"
#include "loader/Checked.h"
#include "loader/Operations.h"
#include "monitor/Operations.h"
#include "session/ClockText.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"
#include "srec/ImageFiles.h"

#include <algorithm>

using session::Outcome;
using session::Session;
using srec::FlashImage;

namespace cli {

namespace {

// Why a load of an input file stopped, as part of a sentence.
QString whyUnusable(const srec::ImageLoad& load)
{
    QString reason = QString::fromStdString(srec::reasonLine(load));
    if (!reason.isEmpty() && load.lineNumber == 0)
        reason[0] = reason[0].toLower();
    if (!reason.isEmpty())
        return reason.startsWith(QLatin1String("Line ")) ? QStringLiteral("l") + reason.mid(1) : reason;
    switch (load.outcome) {
    case srec::ImageLoad::InvalidAddress:
        return QStringLiteral("data at $") + srec::hex(int(load.address))
               + QStringLiteral(", where the part has no flash");
    case srec::ImageLoad::PastEnd:
        return QStringLiteral("data past $FFFF");
    case srec::ImageLoad::ReadError:
        return QStringLiteral("it cannot be read");
    case srec::ImageLoad::Ok:
        break;
    }
    return QStringLiteral("it holds no data");
}

}  // namespace

Context::Context(const Options& options, Session& session, Terminal& terminal, std::FILE* out, const StopSignals& stops)
    : o(options)
    , s(session)
    , t(terminal)
    , out_(out)
    , stops_(stops)
{
    clock_.start();
}

bool Context::mayErase() const { return command() == QLatin1String("program") || command() == QLatin1String("erase"); }

int Context::result(const QString& line, int status)
{
    t.endBar();
    return toOut(line.toLocal8Bit() + '\n') ? status : Failed;
}

bool Context::toOut(const QByteArray& bytes)
{
    const QString problem = writeStream(out_, bytes);
    if (!problem.isEmpty())
        fail(text(Say::CannotWriteOut) + problem);
    return problem.isEmpty();
}

int Context::fail(const QString& hint, int status)
{
    if (!stops_.caught())
        t.line(QStringLiteral("hc08dl-cli: ") + hint);
    return status;
}

int Context::stoppedBy(int signal)
{
    t.line(QStringLiteral("hc08dl-cli: stopped by ") + QLatin1String(StopSignals::name(signal)) + QStringLiteral(". ")
           + flow::flashStateLine(flash_));
    return StopSignals::statusFor(signal);
}

QString Context::took() const { return QStringLiteral(" in %1 s").arg(double(clock_.elapsed()) / 1000.0, 0, 'f', 1); }

QString Context::protocolNote() const { return QStringLiteral(" (") + protocol_->name(s) + QStringLiteral(")"); }

// At a clock whose monitor rate is no standard one the adapter may be what
// cannot follow.
QString Context::cannotOpen() const
{
    const QString hint = s.monitorBaud() == s.part().monitorBaud
                             ? QStringLiteral(": check its name and that no other program uses it")
                             : QStringLiteral(
                                   ": check its name, that no other program uses it and that it makes "
                                   "%1 baud")
                                   .arg(s.monitorBaud());
    return QStringLiteral("cannot open ") + port() + hint;
}

bool Context::securityCode()
{
    if (o.security)
        s.setSecurityCode(*o.security);
    if (o.securityFrom.isEmpty())
        return true;
    FlashImage image(s.part());
    const auto load = srec::loadAnyImage(o.securityFrom, o.offset, image);
    if (load.outcome != srec::ImageLoad::Ok) {
        fail(QStringLiteral("cannot read the security code from ") + o.securityFrom);
        return false;
    }
    Session::SecurityCode code{};
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = image.at(image.part().security.first - image.base() + int(i));
    // The image is $FF where the file holds nothing: eight $FF is a file
    // without a code (or with the erased part's, which needs no option).
    if (std::all_of(code.begin(), code.end(), [](std::uint8_t b) { return b == 0xFF; })) {
        fail(QStringLiteral("--security-from ") + o.securityFrom
             + QStringLiteral(" holds no security code at $FFF6-$FFFD (an erased part needs no code)"));
        return false;
    }
    s.setSecurityCode(code);
    return true;
}

QString Context::notConnected(Outcome opened)
{
    if (opened == Outcome::NotOpened)
        return cannotOpen();
    if (s.exchange().portErrors() > 0)
        return text(Say::PortFailed);
    if (opened == Outcome::EntryDamaged)
        return text(Say::EntryDamaged);
    if (opened == Outcome::StatusUnread)
        return text(Say::StatusUnread);
    return text(Say::NoAnswerAtEntry).arg(clockGiven());
}

// The clock the host assumes, as the options give it: "4.9152 MHz
// (--clock)", with the divide when it is not the default.
QString Context::clockGiven() const
{
    const QString divide = s.clock().divide == part::StandardClock.divide
                               ? QString()
                               : QStringLiteral(" and its divide %1 (--divide)").arg(s.clock().divide);
    return session::frequencyText(double(s.clock().oscHz)) + QStringLiteral(" (--clock)") + divide;
}

QString Context::stopped()
{
    if (s.exchange().portErrors() > 0)
        return text(Say::PortFailed);
    return text(s.exchange().wrongEchoes() > 0 ? Say::EchoDamaged : Say::StoppedAnswering);
}

QString Context::stopped(const QString& flashLine)
{
    return s.exchange().portErrors() > 0 ? text(Say::PortFailed) : stopped() + QStringLiteral(". ") + flashLine;
}

QString Context::loaderSilent() { return text(s.exchange().portErrors() > 0 ? Say::PortFailed : Say::LoaderSilent); }

int Context::chooseProtocol()
{
    // A damaged loader file is refused before the port is opened.
    if (loader::checkAlgorithm(s, o.algorithm) != Outcome::Ok)
        return fail(QStringLiteral("cannot use the algorithm ") + o.algorithm, Usage);
    // So is a clock the loader's delays or the part cannot serve.
    if (const auto refusal = flow::clockRefusal(s, o.algorithm))
        return fail(*refusal, Usage);
    if (o.protocol == Options::Protocol::Checked && !loader::findCheckedLoader(s, o.algorithm))
        return fail(QStringLiteral("the algorithm ") + o.algorithm
                        + QStringLiteral(" does not speak the checked protocol"),
                    Usage);
    choice_ = {o.protocol == Options::Protocol::Classic, o.baud, o.verifyRead};
    protocol_ = loader::chooseProtocol(s, o.algorithm, choice_);
    return Ok;
}

int Context::connect()
{
    // The monitor's commands need only a clock the part runs at; the
    // loader's commands were checked against the loader before.
    if (const auto refusal = flow::busRefusal(s.part(), s.clock()))
        return fail(*refusal, Usage);
    const Outcome opened = monitor::openPort(s, port());
    if (opened != Outcome::Ok && opened != Outcome::Locked)
        return fail(notConnected(opened));
    locked_ = opened == Outcome::Locked;
    if (locked_ && !mayErase())
        return fail(codeGiven() ? Say::WrongCode : Say::Secured);
    if (locked_ && codeGiven())
        t.line(QStringLiteral("hc08dl-cli: ") + text(Say::WrongCode) + QStringLiteral("; the flash is erased"));
    return Ok;
}

int Context::startAlgorithm()
{
    if (const int status = connect(); status != Ok)
        return status;
    t.setStage(QStringLiteral("download"));
    const Outcome started = protocol_->start(s);
    if (started == Outcome::BadFile)
        return fail(QStringLiteral("cannot use the algorithm ") + o.algorithm, Usage);
    if (started != Outcome::Ok)
        return fail(loaderSilent());
    if (protocol_->agreeRate(s) != Outcome::Ok)
        return fail(stopped());
    return Ok;
}

int Context::verifyResult(Outcome verified, const loader::VerifyReport& report, const QString& okLine,
                          const QString& flashLine)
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

int Context::verifyImageRows(const std::function<QString()>& okLine)
{
    t.setStage(QStringLiteral("verify"));
    loader::VerifyReport report;
    Outcome verified = Outcome::Ok;
    s.runExclusive([&] { verified = verifyRows(loader::VerifyScope::ImageRows, report); });
    if (verified == Outcome::Ok && !okLine)
        return fail(Say::RowWrongAsProgrammed, Differs);
    if (verified == Outcome::Ok)
        flash_ = flow::FlashState::Verified;
    return verifyResult(verified, report, verified == Outcome::Ok ? okLine() : QString(), flow::flashStateLine(flash_));
}

int Context::output(const QString& out, const QByteArray& bytes, const QString& done, const QString& into)
{
    if (out == QLatin1String("-")) {
        t.endBar();
        if (!toOut(bytes))
            return Failed;
        t.line(done);
        return Ok;
    }
    // Asked again: a read takes minutes, and a link put in place meanwhile
    // would be followed.
    if (!writable(out))
        return Usage;
    if (const QString problem = saveOutput(out, bytes); !problem.isEmpty()) {
        s.log().normal(QStringLiteral("Cannot write ") + out + QStringLiteral(" - ") + problem);
        return Failed;
    }
    return result(done + into + out);
}

int Context::fileRefused(const QString& file)
{
    // Read once more to learn why: the log may be off.
    FlashImage scratch(s.part());
    const srec::ImageLoad load = srec::loadAnyImage(file, o.offset, scratch);
    return fail(QStringLiteral("cannot use ") + file + QStringLiteral(": ") + whyUnusable(load)
                    + QStringLiteral("; check the file's name and contents, then run again"),
                Usage);
}

bool Context::writable(const QString& path)
{
    if (path == QLatin1String("-"))
        return true;
    const QString refusal = outputRefusal(path);
    if (refusal.isEmpty())
        return true;
    s.log().normal(QStringLiteral("Cannot write ") + path + QStringLiteral(" - ") + refusal);
    return false;
}

}  // namespace cli
