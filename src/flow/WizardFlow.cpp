#include "flow/WizardFlow.h"

#include "flow/ClockCheck.h"
#include "loader/Operations.h"
#include "monitor/Operations.h"
#include "part/Part.h"
#include "session/Session.h"
#include "srec/FlashImage.h"
#include "srec/Hex.h"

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
    {WizardMessage::ClockProblem,
     {"OK The target's clock does not suit the algorithm", "Check the status box in expert mode for more information"},
     true},
};
// clang-format on

const QString CrLf = QStringLiteral("\r\n");

struct FlashText {
    FlashState state;
    const char* line;      // after a stop
    const char* question;  // before one
};
// clang-format off
const FlashText FlashTexts[] = {
    {FlashState::Untouched, "The flash is untouched: nothing was erased or programmed",
     "Stop now? Nothing has been erased or programmed yet: the flash stays as it is."},
    {FlashState::MaybeErased, "The flash may be erased or as it was: erase it and program it again",
     "Stop now? The flash may be left erased, or as it was."},
    {FlashState::Erased, "The flash is erased and holds no program: program it again",
     "Stop now? The erase ends first: the flash will be left erased, without a program."},
    {FlashState::PartlyProgrammed, "The flash is only partly programmed: erase it and program it again",
     "Stop the programming? The flash will be left partly programmed."},
    {FlashState::Programmed, "The flash is programmed but not verified: verify it",
     "Stop now? The flash is programmed but will be left unverified."},
    {FlashState::Verified, "The flash is programmed and verified",
     "Stop now? The flash is programmed and verified."},
};
// clang-format on

const FlashText& flashText(FlashState f)
{
    for (const FlashText& t : FlashTexts)
        if (t.state == f)
            return t;
    return FlashTexts[0];
}

}  // namespace

QString flashStateLine(FlashState f) { return QString::fromLatin1(flashText(f).line); }

namespace {

bool rowsBelow(const srec::FlashImage& image, std::int32_t address)
{
    for (int i = 0; image.base() + i < address; i += image.rowSize())
        if (!image.rowBlank(i))
            return true;
    return false;
}

// What a failed programming frame (a row's or the vectors') left, in the
// words of the partly programmed line.
QString rowsLeft(const session::FailedFrame& f, const srec::FlashImage& image)
{
    const bool cut = f.reach == session::FrameReach::Cut;
    const QString at = QStringLiteral("$") + srec::hex(f.address);
    if (f.address == image.part().vectors.first)
        return cut ? QStringLiteral("every row of the file is in it, its vectors are not")
                   : QStringLiteral("every row of the file is in it, its vectors perhaps not");
    if (!rowsBelow(image, f.address))
        return QStringLiteral("the row at ") + at + QStringLiteral(" may be in it, the rest is erased");
    return QStringLiteral("the file's rows below ") + at + QStringLiteral(" are in it")
           + (cut ? QString() : QStringLiteral(", the row at ") + at + QStringLiteral(" perhaps too"))
           + QStringLiteral(", the rest is erased");
}

}  // namespace

FlashState flashAfter(FlashState reached, const std::optional<session::FailedFrame>& failed,
                      const srec::FlashImage& image)
{
    if (!failed)
        return reached;
    const bool cut = failed->reach == session::FrameReach::Cut;
    if (reached == FlashState::Erased && failed->address == image.part().userFlash.first) {
        if (cut)
            return FlashState::Untouched;
        return failed->reach == session::FrameReach::LastByte ? FlashState::MaybeErased : FlashState::Erased;
    }
    if (reached == FlashState::PartlyProgrammed && cut && failed->address != image.part().vectors.first
        && !rowsBelow(image, failed->address))
        return FlashState::Erased;
    return reached;
}

QString flashFailureLine(FlashState f, const std::optional<session::FailedFrame>& failed, const srec::FlashImage& image)
{
    if (f != FlashState::PartlyProgrammed || !failed)
        return flashStateLine(f);
    return QStringLiteral("The flash is only partly programmed (") + rowsLeft(*failed, image)
           + QStringLiteral("): erase it and program it again");
}

QString lineFault(Session& s, long wrongEchoesBefore)
{
    if (s.exchange().wrongEchoes() > wrongEchoesBefore)
        return QStringLiteral("the target's echo of a byte came back wrong, damaged on the line");
    return QStringLiteral("the target stopped answering");
}

QString stopQuestion(FlashState f) { return QString::fromLatin1(flashText(f).question); }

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

// A stop between steps: the log says what it left in the flash.
bool WizardFlow::stopped()
{
    if (!s_.stopHere())
        return false;
    reportFlash();
    return true;
}

// Once a sequence. The programming says "partly programmed" itself when it
// was stopped; the session keeps that line from being logged twice.
void WizardFlow::reportFlash()
{
    if (flashReported_)
        return;
    flashReported_ = true;
    if (flash_ == FlashState::PartlyProgrammed)
        s_.reportPartlyProgrammed();
    else
        s_.log().normal(flashStateLine(flash_));
}

QString WizardFlow::flashLine() const { return flashFailureLine(flash_, s_.failedFrame(), s_.image()); }

// Once a sequence, as a stop's line: what a failed run left in the flash,
// after the reason when an echo came back wrong (the exchange's own line
// names only the byte whose echo it missed).
void WizardFlow::reportFailure()
{
    if (flashReported_)
        return;
    flashReported_ = true;
    if (s_.exchange().wrongEchoes() > wrongEchoesBefore_)
        s_.log().normal(QStringLiteral("The target's echo of a byte came back wrong, damaged on the line"));
    if (flash_ == FlashState::PartlyProgrammed && !s_.failedFrame())
        s_.reportPartlyProgrammed();  // as a stop inside the programming says it
    else
        s_.log().normal(flashLine());
}

std::optional<WizardMessage> WizardFlow::next(const QString& port, const QString& file, const QString& loaderFile,
                                              const QString& handshakeAddress, std::uint32_t offset)
{
    std::optional<WizardMessage> outcome;
    s_.runExclusive([&] {
        flashReported_ = false;
        outcome = runNext(port, file, loaderFile, handshakeAddress, offset);
        // A run that failed after it may have changed the flash says what it left.
        if (outcome && *outcome != WizardMessage::Programmed && (flash_ != FlashState::Untouched || s_.failedFrame()))
            reportFailure();
        stopped();  // a stop after the last boundary
    });
    if (outcome)
        show(*outcome);
    return outcome;
}

std::optional<WizardMessage> WizardFlow::runNext(const QString& port, const QString& file, const QString& loaderFile,
                                                 const QString& handshakeAddress, std::uint32_t offset)
{
    flash_ = FlashState::Untouched;
    s_.setFailedFrame(std::nullopt);
    wrongEchoesBefore_ = s_.exchange().wrongEchoes();

    // Read before anything is opened: a file that cannot be used must not
    // cost the target its firmware.
    srec::FlashImage checked(s_.part());
    s_.setProgress(0);
    if (loader::readUserFile(s_, file, checked, offset) != Outcome::Ok)
        return WizardMessage::ReadProblem;
    // Nor is a port opened for a clock the loader cannot serve.
    if (const auto refusal = clockRefusal(s_, loaderFile)) {
        s_.log().normal(*refusal);
        return WizardMessage::ClockProblem;
    }

    show(WizardMessage::Starting);
    s_.setText(Text::cmbSer, port);
    if (s_.portOpen())
        monitor::closePort(s_);  // so the entry starts afresh
    if (!step([&] { return monitor::openPort(s_, port); }))
        return std::nullopt;
    // A status that never read cleanly ends the run as well: an erase on
    // that guess would cost an unlocked part its firmware.
    if (!s_.portOpen() || last_ == Outcome::StatusUnread)
        return WizardMessage::PortProblem;
    if (afterEntry_ && !afterEntry_(checked, last_ == Outcome::Locked))
        return WizardMessage::ProgrammingProblem;

    show(WizardMessage::Loading);
    baud_ = s_.monitorBaud();
    resent_ = 0;
    protocol_ = loader::chooseProtocol(s_, loaderFile, choice_);
    if (!step([this] { return protocol_->start(s_); }))
        return std::nullopt;
    if (!s_.loaderRunning())
        return WizardMessage::NotStarted;

    // The checked loader takes the speed switch only as its first byte.
    if (!step([this] { return protocol_->agreeRate(s_); }))
        return std::nullopt;
    if (!s_.loaderRunning())
        return WizardMessage::NotStarted;
    if (!step([&] { return protocol_->handshake(s_, handshakeAddress); }))
        return std::nullopt;
    if (!s_.handshakeOk())
        return WizardMessage::NoHandshake;

    show(WizardMessage::Erasing);
    // The erase takes a stop only before its frame; once the frame is on
    // the wire it runs to its end.
    flash_ = FlashState::Erased;
    const bool erasing = step([this] {
        const Outcome erased = protocol_->erase(s_);
        if (erased == Outcome::Stopped)
            flash_ = FlashState::Untouched;
        return erased;
    });
    if (!erasing)
        return std::nullopt;
    // Refused: the erase did not take (block protection), or the checked
    // frames' line failed its proof and nothing was sent: the flash is as
    // it was. The log says why.
    if (last_ != Outcome::Ok) {
        if (last_ == Outcome::Refused)
            flash_ = FlashState::Untouched;
        flash_ = flashAfter(flash_, s_.failedFrame(), s_.image());
        return WizardMessage::ProgrammingProblem;
    }
    if (!s_.portOpen())
        return WizardMessage::ErasedWhileSecured;

    show(WizardMessage::Programming);
    s_.setText(Text::txtDownFile, file);
    s_.image() = checked;
    flash_ = FlashState::PartlyProgrammed;
    const bool programming = step([this] {
        const Outcome programmed = protocol_->program(s_, resent_);
        if (programmed == Outcome::Ok)
            flash_ = FlashState::Programmed;
        return programmed;
    });
    if (!programming)
        return std::nullopt;
    // Programmed only when the run reached its end; otherwise say so.
    baud_ = protocol_->baud(s_);
    if (last_ != Outcome::Ok) {
        flash_ = flashAfter(flash_, s_.failedFrame(), s_.image());
        return WizardMessage::ProgrammingProblem;
    }
    verifyOffered_ = true;
    return WizardMessage::Programmed;
}

std::optional<WizardMessage> WizardFlow::verify()
{
    std::optional<WizardMessage> outcome;
    s_.runExclusive([&] {
        flashReported_ = false;
        show(WizardMessage::Verifying);
        const bool verifying = step([this] {
            if (!protocol_)
                protocol_ = loader::runningProtocol(s_, s_.text(Text::lblFilename));
            const Outcome verified = protocol_->verify(s_);
            if (verified == Outcome::Ok && s_.verified())
                flash_ = FlashState::Verified;
            return verified;
        });
        if (verifying)
            outcome = s_.verified() ? WizardMessage::Verified : WizardMessage::VerifyProblem;
        stopped();  // a stop after the last boundary
    });
    if (outcome)
        show(*outcome);
    return outcome;
}

}  // namespace flow
