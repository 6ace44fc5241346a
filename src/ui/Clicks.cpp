#include "ui/Clicks.h"

#include "loader/Operations.h"
#include "monitor/Operations.h"
#include "session/Session.h"

namespace ops {

using session::Text;

void btnComm_Click(Session& s)
{
    if (s.portOpen())
        monitor::closePort(s);
    else
        monitor::openPort(s, s.text(Text::cmbSer));
}

void btnStack_Click(Session& s) { monitor::setStack(s); }
void btnRunAlog_Click(Session& s) { monitor::run(s); }
void btnRead_Click(Session& s) { monitor::dump(s, s.text(Text::txtAddrs), s.text(Text::cmbBytes)); }
void btnWrite_Click(Session& s) { monitor::write(s, s.text(Text::txtAddrs), s.text(Text::txtDat)); }

void btnDownloadAlog_Click(Session& s) { loader::downloadAlgorithm(s, s.text(Text::lblFilename)); }
void btnAlog_Click(Session& s) { loader::startAlgorithm(s, s.text(Text::lblFilename)); }
void btnHand_Click(Session& s) { loader::handshake(s, s.text(Text::txtHandAdr)); }
void btnErase_Click(Session& s) { loader::erase(s); }
void btnDownUSer_Click(Session& s) { loader::programFile(s, s.text(Text::txtDownFile)); }
void btnVerify_Click(Session& s) { loader::verify(s); }

}  // namespace ops
