#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace core {

class Session;

// What the wizard says; each replaces the whole message area.
enum class WizardMessage {
    Instructions, Starting, PortProblem, Loading, NotStarted, NoHandshake, Erasing, ErasedWhileSecured,
    Programming, Programmed, ProgrammingProblem, Verifying, Verified, VerifyProblem,
};

QString wizardText(WizardMessage m);

// The wizard's sequences: which operation follows which, and what each
// outcome means. The window (or the command line) shows the messages.
class WizardFlow : public QObject {
    Q_OBJECT
public:
    explicit WizardFlow(Session& s, QObject* parent = nullptr);

    // The Next sequence with the port and file chosen in the wizard. Returns
    // the closing message, or nothing when another operation was running or
    // the sequence was cancelled.
    std::optional<WizardMessage> next(const QString& port, const QString& file);

    // The Verify sequence. Nothing when another operation was running.
    std::optional<WizardMessage> verify();

    // Verify is offered once a Next sequence has programmed the target.
    bool verifyOffered() const { return verifyOffered_; }

signals:
    void message(core::WizardMessage m);

private:
    std::optional<WizardMessage> runNext(const QString& port, const QString& file);
    bool step(void (*op)(Session&));
    void show(WizardMessage m);

    Session& s_;
    bool verifyOffered_ = false;
};

}  // namespace core
