#include "core/WizardFlow.h"

#include "core/Operations.h"
#include "core/Session.h"

#include <QStringList>

namespace core {

namespace {

struct MessageText {
    WizardMessage message;
    QStringList pieces;
    bool endsWithLineEnd;
};

// Each message is its pieces joined by CR LF.
const MessageText Messages[] = {
    {WizardMessage::Instructions,
     {"This Utility will re-program the Flash memory on ", "the Pelion and other 68HC908GP32 products",
      "To Start, ", "- Turn Off Unit", "- Select Pgm (On Pelion Slide Pgm/Run switch ",
      "   on top of unit to the left)", "   On other types of targets select monitor mode",
      "- Select the Serial Port Connected to Unit", "- Select the File (usually a .s19 file)  to Download",
      "- Turn On Unit", "- Press Next"},
     true},
    {WizardMessage::Starting, {"OK Getting Started ", " Ok Opening Port"}, false},
    {WizardMessage::PortProblem,
     {"OK There was a problem Getting Started ",
      " Try turning off the power wait a few seconds and then turning on the power and ", "then select next"},
     false},
    {WizardMessage::Loading, {"Good, Now Loading  Algorithm  ", " Please Wait"}, false},
    {WizardMessage::NotStarted,
     {"OK There was a strange problem Getting Started ", "Looks the the algorithm did not get started",
      "Try turning off and on the power and ", "then clicking next"},
     false},
    {WizardMessage::NoHandshake,
     {"OK There was a strange problem Getting Started ", "Looks the the algorithm got loaded but not started",
      "Try turning off and on the power and ", "then clicking next"},
     false},
    {WizardMessage::Erasing, {"Ok Erase Flash  ", " Please Wait"}, false},
    {WizardMessage::ErasedWhileSecured,
     {"OK, We just cleaned out the flash", "But We are not unloaded (secure), Thats ok though",
      "Now turn off and on the power and ", "then click next"},
     false},
    {WizardMessage::Programming, {"Ok Starting Programmming  ", " This could take a few minutes", "Please Wait"}, false},
    {WizardMessage::Programmed,
     {"Ok Looks Like its programmed ", " You may want to verify", "Or Click Next to Start Again",
      "Remember to Turn off the power and slide the Pgm/Run to the right"},
     false},
    {WizardMessage::ProgrammingProblem,
     {"OK There was a problem with the programming", "Check the status box in expert mode for more information"},
     true},
    {WizardMessage::Verifying, {"Ok Starting Verify ", " This could take a few minutes", "Please Wait"}, false},
    {WizardMessage::Verified,
     {"Ok Looks Like it Verified OK ", " You may want to verify", "Or Click Next to Start Programming Again",
      "Remember to Turn off the power and slide the Pgm/Run to the right"},
     false},
    {WizardMessage::VerifyProblem,
     {"OK There was a problem with the verify", "Check the status box in expert mode for more information"},
     true},
};

const QString CrLf = QStringLiteral("\r\n");

}  // namespace

QString wizardText(WizardMessage m)
{
    for (const MessageText& t : Messages) {
        if (t.message == m)
            return t.pieces.join(CrLf) + (t.endsWithLineEnd ? CrLf : QString());
    }
    return {};
}

WizardFlow::WizardFlow(Session& s, QObject* parent)
    : QObject(parent)
    , s_(s)
{
}

void WizardFlow::show(WizardMessage m)
{
    emit message(m);
}

// Runs one operation and lets the window repaint. False once the sequence
// was cancelled (the wizard is closing).
bool WizardFlow::step(void (*op)(Session&))
{
    op(s_);
    s_.yieldOnce();
    return !s_.exchange().cancelled();
}

std::optional<WizardMessage> WizardFlow::next(const QString& port, const QString& file)
{
    std::optional<WizardMessage> outcome;
    s_.runExclusive([&] { outcome = runNext(port, file); });
    if (outcome)
        show(*outcome);
    return outcome;
}

std::optional<WizardMessage> WizardFlow::runNext(const QString& port, const QString& file)
{
    const auto portOpen = [this] { return s_.text(Text::btnComm) == QLatin1String("Close Com"); };

    show(WizardMessage::Starting);
    s_.setText(Text::cmbSer, port);
    if (portOpen())
        ops::btnComm_Click(s_);  // closes, so the entry starts afresh
    if (!step(ops::btnComm_Click))
        return std::nullopt;
    if (!portOpen())
        return WizardMessage::PortProblem;

    show(WizardMessage::Loading);
    if (!step(ops::btnAlog_Click))
        return std::nullopt;
    if (s_.text(Text::lblAlogStat) != QLatin1String("Running"))
        return WizardMessage::NotStarted;

    if (!step(ops::btnHand_Click))
        return std::nullopt;
    if (s_.text(Text::lblHandOK) != QLatin1String("OK"))
        return WizardMessage::NoHandshake;

    show(WizardMessage::Erasing);
    if (!step(ops::btnErase_Click))
        return std::nullopt;
    if (!portOpen())
        return WizardMessage::ErasedWhileSecured;

    show(WizardMessage::Programming);
    s_.setText(Text::txtDownFile, file);
    if (!step(ops::btnDownUSer_Click))
        return std::nullopt;
    // Programmed only when the run reached its end; otherwise say so.
    if (!s_.programmingCompleted)
        return WizardMessage::ProgrammingProblem;
    verifyOffered_ = true;
    return WizardMessage::Programmed;
}

std::optional<WizardMessage> WizardFlow::verify()
{
    std::optional<WizardMessage> outcome;
    s_.runExclusive([&] {
        show(WizardMessage::Verifying);
        if (!step(ops::btnVerify_Click))
            return;
        outcome = s_.text(Text::lblVfy) == QLatin1String("OK") ? WizardMessage::Verified : WizardMessage::VerifyProblem;
    });
    if (outcome)
        show(*outcome);
    return outcome;
}

}  // namespace core
