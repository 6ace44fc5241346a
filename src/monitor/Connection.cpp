// Opening the port and entering the monitor, and closing the port.
#include "link/PortNames.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/ControlStates.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <algorithm>
#include <optional>

namespace monitor {

namespace Caption = session::Caption;
using session::Text;

namespace {
constexpr int BreakTicks = 5;   // ticks of 10 ms; the break ends 12 bit times after the echo
constexpr int StatusReads = 3;  // one bad byte on the line costs one of them

// The port opens at the monitor's rate of the standard clock; at another
// clock it goes to that clock's rate (OSC1 / divide) before a byte is sent.
std::optional<serial::PortError> openAtMonitorRate(Session& s, const QString& device)
{
    auto error = s.port().open(device);
    if (!error && s.monitorBaud() != part::Gp32.monitorBaud)
        error = s.port().setBaudRate(s.monitorBaud());
    return error;
}

// The status byte, read until a READ comes back clean. A READ whose echo
// or answer went wrong leaves the monitor inside the command; after the
// resync the READ is sent again, which changes nothing on the target.
// Nothing when no read came back clean: the port failed, the resync lost
// an echo too (a line that stays bad), every read went wrong, or a stop
// was asked for.
std::optional<int> readStatus(Session& s)
{
    auto& x = s.exchange();
    // A target silent from the READ on is given up at the resync's first
    // byte, not after each of its three.
    const serial::SilenceWatch watch(x, s.ticksAtBus(ProbeTicks));
    for (int read = 0; read < StatusReads; ++read) {
        const long failures = x.failures();
        const long portErrors = x.portErrors();
        const int value = ReadVal(x, s.part().securityStatus);
        if (x.failures() == failures)
            return value;
        if (x.portErrors() != portErrors || s.stopRequested())
            break;
        const long beforeResync = x.failures();
        resync(s);
        if (x.failures() != beforeResync || read + 1 == StatusReads)
            break;
        s.log().normal(QStringLiteral("Reading the security status again"));
    }
    return std::nullopt;
}

}  // namespace

void closePort(Session& s)
{
    session::applyStateEvent(s, session::StateEvent::Closing);
    s.setText(Text::lblHandOK, QString());
    s.setText(Text::btnComm, Caption::OpenCom);
    s.port().close();
}

Outcome openPort(Session& s, const QString& port)
{
    auto& log = s.log();
    const QString before = s.text(Text::lblAlogStat);
    s.setText(Text::lblAlogStat, Caption::PortOpen);
    const QString device = serial::portDeviceName(port);
    if (auto error = openAtMonitorRate(s, device)) {
        log.normal(QStringLiteral("Cannot open port ") + port + QStringLiteral(" (") + device + QStringLiteral(") - ")
                   + error->description);
        s.setOpenFailure(error->description);
        s.port().close();
        s.setText(Text::lblAlogStat, before);  // the port never was open
        return Outcome::NotOpened;
    }
    s.setOpenFailure({});
    s.setText(Text::btnComm, Caption::CloseCom);
    s.setProgrammedSinceErase(false);  // a new connection, maybe a new part
    s.setCheckedLoader(std::nullopt);  // and no loader in its RAM yet
    log.normal(QStringLiteral("Port Open"));
    s.exchange().portOpened();
    // The part's own code is a secret: the log says only that one was sent.
    const auto& code = s.securityCode();
    const bool erasedCode = std::all_of(code.begin(), code.end(), [](std::uint8_t b) { return b == SecurityByte; });
    log.normal(erasedCode ? QStringLiteral("Sending Security all FFs") : QStringLiteral("Sending Security code"));

    auto& x = s.exchange();
    const long portErrors = x.portErrors();
    const long wrongEchoes = x.wrongEchoes();
    x.setEchoesLogged(erasedCode);
    const auto taken = std::find_if_not(code.begin(), code.end(), [&x](std::uint8_t b) { return x.sendToMonitor(b); });
    x.setEchoesLogged(true);
    if (taken != code.end()) {
        s.port().close();
        s.setText(Text::btnComm, Caption::OpenCom);
        // A target that echoed a byte of the code, or answered something
        // else, is there: the line damaged the entry, and the monitor will
        // not take the code again before a power-on reset.
        const bool answered = taken != code.begin() || x.wrongEchoes() != wrongEchoes;
        if (!answered || x.portErrors() != portErrors)
            return Outcome::NoAnswer;
        log.normal(QStringLiteral("Security entry damaged on the line - power the target off and on"));
        return Outcome::EntryDamaged;
    }
    // The monitor sends a break after the eighth byte; the READ waits for
    // it, so as not to start while the line is still low. A port that does
    // not pass breaks on costs this wait once.
    x.waitByte(BreakTicks);

    const auto status = readStatus(s);
    const int unlocked = s.part().securityOkBit;
    if (status && (*status & unlocked)) {
        s.setText(Text::lblSecure, Caption::Unlocked);
        log.normal(QStringLiteral("Security Ok - ") + srec::hex(*status));
    } else if (status) {
        s.setText(Text::lblSecure, Caption::Locked);
        log.normal(QStringLiteral("Security Locked - ") + srec::hex(*status));
    } else {
        // Shown as locked, so that the expert window offers the erase; the
        // sequences stop here instead (nothing is erased on a guess).
        s.setText(Text::lblSecure, Caption::Locked);
        log.normal(QStringLiteral("Security status not read - the line failed, the part may or may not be locked"));
    }
    s.setText(Text::lblAlogStat, Caption::NotLoaded);
    session::applyStateEvent(s, session::StateEvent::Opening);
    if (!status)
        return Outcome::StatusUnread;
    return *status & unlocked ? Outcome::Ok : Outcome::Locked;
}

}  // namespace monitor
