#pragma once

#include "loader/Protocol.h"
#include "part/Part.h"
#include "session/Outcome.h"
#include "session/Session.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace session {
class Session;
}

namespace flow {

using session::Session;

// What the wizard says; each replaces the whole message area.
enum class WizardMessage {
    Instructions,
    ReadProblem,
    Starting,
    PortProblem,
    Loading,
    NotStarted,
    NoHandshake,
    Erasing,
    ErasedWhileSecured,
    Programming,
    Programmed,
    ProgrammingProblem,
    Verifying,
    Verified,
    VerifyProblem,
    ClockProblem,
};

QString wizardText(WizardMessage m);

// What the flash holds by the stage a run had reached: what a stop leaves.
enum class FlashState {
    Untouched,         // nothing erased or programmed yet
    MaybeErased,       // the erase frame's last byte went out unechoed
    Erased,            // the erase frame went out, no row yet
    PartlyProgrammed,  // rows went out, the run did not reach its end
    Programmed,        // every row and the vectors, not verified
    Verified,          // and a verify found every byte right
};

// The log line that says what a stop left ("The flash is ...").
QString flashStateLine(FlashState f);

// What a run that reached `reached` left after the classic frame `failed`
// (nothing: no frame failed, or the checked frames were spoken): a frame
// cut before its last byte did nothing.
FlashState flashAfter(FlashState reached, const std::optional<session::FailedFrame>& failed,
                      const srec::FlashImage& image);
// The line for that: the state's, with the rows a failed programming left.
QString flashFailureLine(FlashState f, const std::optional<session::FailedFrame>& failed,
                         const srec::FlashImage& image);

// Why a run's last exchange failed, from the exchange's counts since
// `wrongEchoesBefore`: an echo that came back wrong, or none at all.
QString lineFault(Session& s, long wrongEchoesBefore);

// The question before a stop in this state, when it is the state the stop
// will leave.
QString stopQuestion(FlashState f);

// The wizard's sequences: which operation follows which, and what each
// outcome means. The window (or the command line) shows the messages.
class WizardFlow : public QObject {
    Q_OBJECT
public:
    explicit WizardFlow(Session& s, QObject* parent = nullptr);

    // The Next sequence with the port and file chosen in the wizard: the file
    // is read and checked first, and nothing is opened when it cannot be
    // used. The loader comes from LOADERFILE, in the protocol its file
    // speaks, and shakes hands at HANDSHAKEADDRESS (hexadecimal). Returns the
    // closing message, or nothing when another operation was running or the
    // sequence was stopped.
    std::optional<WizardMessage> next(const QString& port, const QString& file, const QString& loaderFile,
                                      const QString& handshakeAddress, std::uint32_t offset = 0);

    // The Verify sequence, in the protocol of the last Next. Nothing when
    // another operation was running.
    std::optional<WizardMessage> verify();

    // How Next picks the protocol from the loader file: by default the
    // checked frames at their fastest rate wherever the file carries their signature.
    void setProtocolChoice(const loader::ProtocolChoice& choice) { choice_ = choice; }
    // Called in Next once the monitor's entry got through, before the loader
    // is downloaded or anything erased, with the file's image and whether the
    // part stayed locked: the command line reads the bytes it keeps there and
    // puts them into the image. False ends the sequence with the flash as it
    // was (ProgrammingProblem); the hook says why.
    using AfterEntry = std::function<bool(srec::FlashImage& image, bool locked)>;
    void setAfterEntry(AfterEntry hook) { afterEntry_ = std::move(hook); }
    // The protocol of the last Next (nothing before one).
    const loader::Protocol* protocol() const { return protocol_.get(); }
    int baud() const { return baud_; }      // of the last Next
    int resent() const { return resent_; }  // frames sent again in it

    // How the last operation of the last sequence ended.
    session::Outcome lastOutcome() const { return last_; }

    // Verify is offered once a Next sequence has programmed the target.
    bool verifyOffered() const { return verifyOffered_; }

    // What the flash holds as far as the sequences know: during a sequence,
    // what a stop taken now would leave.
    FlashState flashState() const { return flash_; }
    // The line that says so after a failed sequence.
    QString flashLine() const;
    // Why the last sequence's exchange failed (lineFault).
    QString fault() const { return lineFault(s_, wrongEchoesBefore_); }

signals:
    void message(flow::WizardMessage m);

private:
    std::optional<WizardMessage> runNext(const QString& port, const QString& file, const QString& loaderFile,
                                         const QString& handshakeAddress, std::uint32_t offset);
    bool step(const std::function<session::Outcome()>& op);
    bool stopped();
    void show(WizardMessage m);
    void reportFlash();
    void reportFailure();

    Session& s_;
    bool verifyOffered_ = false;
    FlashState flash_ = FlashState::Untouched;
    bool flashReported_ = false;                    // the stop's line is in the log
    session::Outcome last_ = session::Outcome::Ok;  // of the last step
    loader::ProtocolChoice choice_;
    std::unique_ptr<loader::Protocol> protocol_;
    int baud_ = part::Gp32.monitorBaud;
    int resent_ = 0;
    AfterEntry afterEntry_;
    long wrongEchoesBefore_ = 0;  // at the start of the last sequence
};

}  // namespace flow
