#pragma once

#include "Cli.h"
#include "CliMessages.h"
#include "CliOptions.h"
#include "flow/WizardFlow.h"
#include "loader/Protocol.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace cli {

class StopSignals;
class Terminal;

// What every command of one run shares: the options, the session, the
// streams, what the flash holds so far, and the protocol once chosen.
// Commands end through result() on success, through fail() otherwise.
class Context {
public:
    Context(const Options& o, session::Session& s, Terminal& t, std::FILE* out, const StopSignals& stops);

    const Options& o;
    session::Session& s;
    Terminal& t;

    QString arg(int i) const { return o.words[i]; }
    QString port() const { return o.ports.first(); }
    QString command() const { return o.words.first(); }

    // One closing line on standard output.
    int result(const QString& line, int status = Ok);
    // A result on standard output: false, with the line that says so, when
    // not all of it got there.
    bool toOut(const QByteArray& bytes);
    // The line that says what to do, on standard error; after a signal the
    // run ends with what stoppedBy says instead.
    int fail(const QString& hint, int status = Failed);
    int fail(Say hint, int status = Failed) { return fail(text(hint), status); }
    // After a signal: the line that says what the flash holds, on standard
    // error whatever the log level, and the signal's status.
    int stoppedBy(int signal);

    // " in 9.1 s": the run so far.
    QString took() const;
    // " (checked protocol, 57600 baud)".
    QString protocolNote() const;

    // The code of --security or --security-from goes to the session; false,
    // said why, when the file holds none.
    bool securityCode();

    // Why an entry into the monitor did not get through, and what to do.
    QString notConnected(session::Outcome opened);
    // What to do when the target went quiet or an echo came back wrong (the
    // classic frames stop there): the port itself may be what failed.
    QString stopped();
    // The same, and then what the flash holds; for a failed port its line alone.
    QString stopped(const QString& flashLine);
    QString loaderSilent();

    // The checked frames when the loader's file says it speaks them, unless
    // --protocol classic. Usage when --protocol checked cannot be had.
    int chooseProtocol();
    // Opens the port and enters the monitor. Ok when the run may go on.
    int connect();
    // connect(), then the loader's download, start and rate.
    int startAlgorithm();

    // `flashLine`, when given, says what the flash holds should the verify
    // stop: the run programmed it.
    int verifyResult(session::Outcome verified, const loader::VerifyReport& report, const QString& okLine,
                     const QString& flashLine = {});
    // With the checked frames every row is answered with the CRC of what the
    // loader read back from the flash right after programming it, compared
    // with the image's: the rows are verified as they go, and a separate
    // pass would read the same flash again. --verify-read asks for one.
    bool rowsVerifiedAsProgrammed() const { return protocol_->verifiesAsItPrograms(); }
    // The verify of the rows the image holds; `okLine` gives the line that
    // closes a clean one. After a row that read back wrong as it was
    // programmed there is none: the verify names its bytes, and the run
    // fails even if this second read finds them right.
    int verifyImageRows(const std::function<QString()>& okLine);
    // Verifies by CRC over the checked frames, or by reading back through
    // whichever protocol the loader speaks.
    session::Outcome verifyRows(loader::VerifyScope scope, loader::VerifyReport& report)
    {
        return protocol_->verifyAndCount(s, scope, report);
    }

    // `bytes` into OUT, closed by `done` and the name; for "-" on standard
    // output, and `done` alone goes to standard error.
    int output(const QString& out, const QByteArray& bytes, const QString& done, const QString& into);
    // Checked before anything is read or opened.
    bool writable(const QString& path);
    // The input FILE could not be used: the line that says why and what to
    // do, whatever the log level, and Usage.
    int fileRefused(const QString& file);

    loader::Protocol& protocol() { return *protocol_; }
    const loader::ProtocolChoice& choice() const { return choice_; }
    bool locked() const { return locked_; }
    void setFlash(flow::FlashState f) { flash_ = f; }
    flow::FlashState flash() const { return flash_; }

private:
    bool mayErase() const;
    bool codeGiven() const { return o.security || !o.securityFrom.isEmpty(); }
    QString cannotOpen() const;
    QString clockGiven() const;

    std::FILE* out_;
    const StopSignals& stops_;
    flow::FlashState flash_ = flow::FlashState::Untouched;  // what a stop leaves
    QElapsedTimer clock_;
    bool locked_ = false;  // the security entry was not accepted
    loader::ProtocolChoice choice_;
    std::unique_ptr<loader::Protocol> protocol_;  // chosen from the loader file
};

}  // namespace cli
