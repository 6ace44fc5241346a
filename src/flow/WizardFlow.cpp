#include "flow/WizardFlow.h"

#include "loader/Operations.h"
#include "monitor/Operations.h"
#include "session/Session.h"
#include "srec/FlashImage.h"

#include <QStringList>

namespace flow {

using session::Outcome;
using session::Text;

namespace {

struct MessageText {
    WizardMessage message;
    QStringList pieces;
    bool endsWithLineEnd;
};

// Each message is its pieces joined by CR LF.
// clang-format off
const MessageText Messages[] = {
    {WizardMessage::Instructions,
     {"This Utility will re-program the Flash memory on ", "the Pelion and other 68HC908GP32 products",
      "To Start, ", "- Turn Off Unit", "- Select Pgm (On Pelion Slide Pgm/Run switch ",
      "   on top of unit to the left)", "   On other types of targets select monitor mode",
      "- Select the Serial Port Connected to Unit", "- Select the File (usually a .s19 file)  to Download",
      "- Turn On Unit", "- Press Next"},
     true},
    {WizardMessage::ReadProblem,
     {"OK There was a problem reading the download file", "Check the status box in expert mode for more information"},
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
// clang-format on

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
{ }

void WizardFlow::show(WizardMessage m) { emit message(m); }

// Runs one operation and lets the window repaint. False once a stop was
// asked for (the wizard is closing).
bool WizardFlow::step(const std::function<Outcome()>& op)
{
    last_ = op();
    s_.processEvents();
    return !stopped();
}

// A stop between steps; after the erase the flash no longer holds the
// user's program, and the log says so.
bool WizardFlow::stopped()
{
    if (!s_.stopHere())
        return false;
    if (flashTouched_)
        s_.reportPartlyProgrammed();
    return true;
}

std::optional<WizardMessage> WizardFlow::next(const QString& port, const QString& file, std::uint32_t offset)
{
    std::optional<WizardMessage> outcome;
    s_.runExclusive([&] { outcome = runNext(port, file, offset); });
    if (outcome)
        show(*outcome);
    return outcome;
}

std::optional<WizardMessage> WizardFlow::runNext(const QString& port, const QString& file, std::uint32_t offset)
{
    flashTouched_ = false;

    // Read before anything is opened: a file that cannot be used must not
    // cost the target its firmware.
    srec::FlashImage checked;
    s_.setProgress(0);
    if (loader::readUserFile(s_, file, checked, offset) != Outcome::Ok)
        return WizardMessage::ReadProblem;

    show(WizardMessage::Starting);
    s_.setText(Text::cmbSer, port);
    if (s_.portOpen())
        monitor::closePort(s_);  // so the entry starts afresh
    if (!step([&] { return monitor::openPort(s_, port); }))
        return std::nullopt;
    if (!s_.portOpen())
        return WizardMessage::PortProblem;

    show(WizardMessage::Loading);
    baud_ = 9600;
    resent_ = 0;
    if (!step([this] {
            return checked_ ? loader::startCheckedLoader(s_, *checked_)
                            : loader::startAlgorithm(s_, s_.text(Text::lblFilename));
        }))
        return std::nullopt;
    if (!s_.loaderRunning())
        return WizardMessage::NotStarted;

    // The checked loader takes the speed switch only as its first byte.
    if (checked_ && fast_ && checked_->canSpeedUp() && !step([this] { return loader::speedUp(s_, baud_); }))
        return std::nullopt;
    if (!step([this] {
            const QString address = s_.text(Text::txtHandAdr);
            return checked_ ? loader::handshakeChecked(s_, address) : loader::handshake(s_, address);
        }))
        return std::nullopt;
    if (!s_.handshakeOk())
        return WizardMessage::NoHandshake;

    show(WizardMessage::Erasing);
    flashTouched_ = true;
    if (!step([this] { return checked_ ? loader::eraseChecked(s_) : loader::erase(s_); }))
        return std::nullopt;
    if (last_ != Outcome::Ok)
        return WizardMessage::ProgrammingProblem;  // the log says why
    if (!s_.portOpen())
        return WizardMessage::ErasedWhileSecured;

    show(WizardMessage::Programming);
    s_.setText(Text::txtDownFile, file);
    s_.image() = checked;
    if (!step([this] { return checked_ ? loader::programChecked(s_, resent_) : loader::program(s_); }))
        return std::nullopt;
    // Programmed only when the run reached its end; otherwise say so.
    if (last_ != Outcome::Ok)
        return WizardMessage::ProgrammingProblem;
    verifyOffered_ = true;
    return WizardMessage::Programmed;
}

std::optional<WizardMessage> WizardFlow::verify()
{
    std::optional<WizardMessage> outcome;
    s_.runExclusive([&] {
        show(WizardMessage::Verifying);
        if (!step([this] {
                loader::VerifyReport report;
                return checked_ ? loader::verifyChecked(s_, loader::VerifyScope::ImageRows, report)
                                : loader::verify(s_);
            }))
            return;
        outcome = s_.verified() ? WizardMessage::Verified : WizardMessage::VerifyProblem;
    });
    if (outcome)
        show(*outcome);
    return outcome;
}

}  // namespace flow
