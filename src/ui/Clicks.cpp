#include "ui/Clicks.h"

#include "flow/ClockCheck.h"
#include "loader/Operations.h"
#include "loader/Protocol.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Session.h"
#include "srec/FlashImage.h"
#include "srec/ImageWrite.h"
#include "srec/OutputFile.h"

#include <algorithm>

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
        = forTheAlgorithm ? flow::clockRefusal(s, s.text(Text::lblFilename)) : flow::busRefusal(s.part(), s.clock());
    if (refusal)
        s.log().normal(*refusal);
    return !refusal;
}

// The code the opening sends: eight $FF, or the one at $FFF6-$FFFD of the
// download file, read and checked as a programming reads it; the part then
// holds that file, so the file becomes the image a verify compares with.
// False when the file cannot be used (the log says why).
bool chooseSecurityCode(Session& s)
{
    if (!s.codeFromFile()) {
        s.setSecurityCode(Session::ErasedCode);
        return true;
    }
    const QString file = s.findUserFile(s.text(Text::txtDownFile));
    srec::FlashImage image(s.part());
    if (loader::readUserFile(s, file, image) != Outcome::Ok)
        return false;
    Session::SecurityCode code{};
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = image.at(image.part().security.first - image.base() + int(i));
    s.setSecurityCode(code);
    s.image() = image;
    if (code == Session::ErasedCode)
        s.log().normal(file + QStringLiteral(" holds no security code at $FFF6-$FFFD: it leaves an erased part's"));
    else
        s.log().normal(QStringLiteral("Security code from ") + file);
    return true;
}

// Why the flash may not be written to `file`: a name of no format, or what
// stops any output there. Asked before a read that takes minutes.
QString outputRefusal(const QString& file)
{
    const auto format = srec::outputFormatOf(file);
    if (!format || *format == srec::OutputFormat::Listing)
        return QStringLiteral("its name must end in .s19, .srec, .mot, .hex, .ihx or .bin");
    return srec::outputRefusal(file);
}

}  // namespace

// A typed port is saved once an opening uses it, as a picked one is.
void btnComm_Click(Session& s)
{
    if (s.portOpen()) {
        monitor::closePort(s);
    } else if (clockServed(s, false) && chooseSecurityCode(s)) {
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

void readFlashToFile(Session& s, const QString& file)
{
    if (const QString refusal = outputRefusal(file); !refusal.isEmpty()) {
        s.log().normal(QStringLiteral("Cannot write ") + file + QStringLiteral(" - ") + refusal);
        return;
    }
    srec::FlashImage image(s.part());
    if (running(s)->readFlash(s, image) != Outcome::Ok)
        return;  // the log says why
    const QByteArray bytes = srec::writeImage(image, *srec::outputFormatOf(file));
    if (const QString problem = srec::saveOutput(file, bytes); !problem.isEmpty()) {
        s.log().normal(QStringLiteral("Cannot write ") + file + QStringLiteral(" - ") + problem);
        return;
    }
    s.log().normal(QStringLiteral("Flash read into ") + file);
}

}  // namespace ops
