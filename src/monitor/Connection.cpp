// Opening the port and entering the monitor, and closing the port.
#include "core/ControlStates.h"
#include "core/Operations.h"
#include "core/Session.h"
#include "link/PortNames.h"
#include "monitor/MonitorCommands.h"
#include "srec/Hex.h"

using core::Session;
using core::Text;

namespace {

void log(Session& s, const QString& msg) { s.log().PrintMsg(msg, 1); }

void closePort(Session& s)
{
    core::applyStateEvent(s, core::StateEvent::Closing);
    s.setText(Text::lblHandOK, QString());
    s.setText(Text::btnComm, QStringLiteral("Open Com"));
    s.port().close();
}

void openAndEnter(Session& s)
{
    const QString before = s.text(Text::lblAlogStat);
    s.setText(Text::lblAlogStat, QStringLiteral("Port Open"));
    const QString name = s.text(Text::cmbSer);
    const QString device = serial::portDeviceName(name);
    if (auto error = s.port().open(device)) {
        log(s, QStringLiteral("Cannot open port ") + name + QStringLiteral(" (") + device + QStringLiteral(") - ")
                   + error->description);
        s.port().close();
        s.setText(Text::lblAlogStat, before);  // the port never was open
        return;
    }
    s.setText(Text::btnComm, QStringLiteral("Close Com"));
    s.setProgrammedSinceErase(false);  // a new connection, maybe a new part
    log(s, QStringLiteral("Port Open"));
    log(s, QStringLiteral("Sending Security all FFs"));

    for (int i = 0; i < monitor::SecurityCount; ++i) {
        if (!s.exchange().Sendit(monitor::SecurityByte)) {
            s.port().close();
            s.setText(Text::btnComm, QStringLiteral("Open Com"));
            return;
        }
    }

    // A status read that fails gives 0, which shows as locked.
    const int status = monitor::ReadVal(s.exchange(), monitor::StatusAddress);
    if (status & monitor::UnlockedBit) {
        s.setText(Text::lblSecure, QStringLiteral("UNLOCK"));
        log(s, QStringLiteral("Security Ok - ") + srec::hex(status));
    } else {
        s.setText(Text::lblSecure, QStringLiteral("LOCKED"));
        log(s, QStringLiteral("Security Locked - ") + srec::hex(status));
    }
    s.setText(Text::lblAlogStat, QStringLiteral("Not Loaded"));
    core::applyStateEvent(s, core::StateEvent::Opening);
}

}  // namespace

void ops::btnComm_Click(Session& s)
{
    if (s.text(Text::btnComm) == QLatin1String("Open Com"))
        openAndEnter(s);
    else
        closePort(s);
}
