#include "ui/Clicks.h"

#include "flow/ClockCheck.h"
#include "loader/Operations.h"
#include "loader/Protocol.h"
#include "monitor/Operations.h"
#include "session/Session.h"

namespace ops {

using session::Outcome;
using session::Text;

namespace {

// The clock is checked against the part before the port opens (the
// monitor's utilities need no more), and against the algorithm too before
// a download: the algorithm may be chosen after the port.
bool clockServed(Session& s, bool forTheAlgorithm)
{
    const auto refusal
        = forTheAlgorithm ? flow::clockRefusal(s, s.text(Text::lblFilename)) : flow::busRefusal(s.clock());
    if (refusal)
        s.log().normal(*refusal);
    return !refusal;
}

}  // namespace

// A typed port is saved once an opening uses it, as a picked one is.
void btnComm_Click(Session& s)
{
    if (s.portOpen()) {
        monitor::closePort(s);
    } else if (clockServed(s, false)) {
        s.savePort(s.text(Text::cmbSer));
        monitor::openPort(s, s.text(Text::cmbSer));
    }
}

void btnStack_Click(Session& s) { monitor::setStack(s); }
void btnRead_Click(Session& s) { monitor::dump(s, s.text(Text::txtAddrs), s.text(Text::cmbBytes)); }
void btnWrite_Click(Session& s) { monitor::write(s, s.text(Text::txtAddrs), s.text(Text::txtDat)); }

// The loader is chosen from its file at each download, in the frames its
// file speaks unless the window keeps the classic ones; the operations that
// follow speak whatever was downloaded last.
namespace {

std::unique_ptr<loader::Protocol> chosen(Session& s)
{
    return loader::chooseProtocol(s, s.text(Text::lblFilename), {s.classicFrames()});
}

std::unique_ptr<loader::Protocol> running(Session& s) { return loader::runningProtocol(s, s.text(Text::lblFilename)); }

}  // namespace

void btnDownloadAlog_Click(Session& s)
{
    if (clockServed(s, true))
        chosen(s)->download(s);
}

void btnAlog_Click(Session& s)
{
    if (!clockServed(s, true))
        return;
    const auto protocol = chosen(s);
    if (protocol->start(s) == Outcome::Ok)
        protocol->agreeRate(s);
}

// RUN; once the checked loader runs, the line's rate is agreed with it.
void btnRunAlog_Click(Session& s)
{
    const auto protocol = running(s);
    if (protocol->run(s) == Outcome::Ok)
        protocol->agreeRate(s);
}

void btnHand_Click(Session& s) { running(s)->handshake(s, s.text(Text::txtHandAdr)); }
void btnErase_Click(Session& s) { running(s)->erase(s); }

void btnDownUSer_Click(Session& s)
{
    int resent = 0;
    running(s)->programFile(s, s.findUserFile(s.text(Text::txtDownFile)), resent);
}

void btnVerify_Click(Session& s) { running(s)->verify(s); }

}  // namespace ops
