// Opening the port and entering the monitor, and closing the port.
#include "link/PortNames.h"
#include "monitor/MonitorCommands.h"
#include "monitor/Operations.h"
#include "session/Captions.h"
#include "session/ControlStates.h"
#include "session/Session.h"
#include "srec/Hex.h"

#include <algorithm>

namespace monitor {

namespace Caption = session::Caption;
using session::Text;

namespace {
constexpr int BreakTicks = 5;  // ticks of 10 ms; the break ends 12 bit times after the echo

// The port opens at the monitor's rate of the standard clock; at another
// clock it goes to that clock's rate (OSC1 / divide) before a byte is sent.
std::optional<serial::PortError> openAtMonitorRate(Session& s, const QString& device)
{
    auto error = s.port().open(device);
    if (!error && s.monitorBaud() != part::Gp32.monitorBaud)
        error = s.port().setBaudRate(s.monitorBaud());
    return error;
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
        s.port().close();
        s.setText(Text::lblAlogStat, before);  // the port never was open
        return Outcome::NotOpened;
    }
    s.setText(Text::btnComm, Caption::CloseCom);
    s.setProgrammedSinceErase(false);  // a new connection, maybe a new part
    s.setCheckedLoader(std::nullopt);  // and no loader in its RAM yet
    log.normal(QStringLiteral("Port Open"));
    s.exchange().portOpened();
    // The part's own code is a secret: the log says only that one was sent.
    const auto& code = s.securityCode();
    const bool erasedCode = std::all_of(code.begin(), code.end(), [](std::uint8_t b) { return b == SecurityByte; });
    log.normal(erasedCode ? QStringLiteral("Sending Security all FFs") : QStringLiteral("Sending Security code"));

    s.exchange().setEchoesLogged(erasedCode);
    const bool sent
        = std::all_of(code.begin(), code.end(), [&s](std::uint8_t b) { return s.exchange().sendToMonitor(b); });
    s.exchange().setEchoesLogged(true);
    if (!sent) {
        s.port().close();
        s.setText(Text::btnComm, Caption::OpenCom);
        return Outcome::NoAnswer;
    }
    // The monitor sends a break after the eighth byte; the READ waits for
    // it, so as not to start while the line is still low. A port that does
    // not pass breaks on costs this wait once.
    s.exchange().waitByte(BreakTicks);

    // A status read that fails gives 0, which shows as locked.
    const int status = ReadVal(s.exchange(), StatusAddress);
    if (status & UnlockedBit) {
        s.setText(Text::lblSecure, Caption::Unlocked);
        log.normal(QStringLiteral("Security Ok - ") + srec::hex(status));
    } else {
        s.setText(Text::lblSecure, Caption::Locked);
        log.normal(QStringLiteral("Security Locked - ") + srec::hex(status));
    }
    s.setText(Text::lblAlogStat, Caption::NotLoaded);
    session::applyStateEvent(s, session::StateEvent::Opening);
    return status & UnlockedBit ? Outcome::Ok : Outcome::Locked;
}

}  // namespace monitor
