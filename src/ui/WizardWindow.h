#pragma once

#include "flow/WizardFlow.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace session {
class Session;
}
namespace ui {
class FileDialog;
}

namespace ui {

class ElidedLabel;

// The wizard's controls, as its form creates them.
struct WizardControls {
    QPlainTextEdit* txtMainBox = nullptr;
    QGroupBox* frmStepA = nullptr;
    QComboBox* cmbSer = nullptr;
    ElidedLabel* txtDownFile = nullptr;
    QAbstractButton* btnChooseFile = nullptr;
    QAbstractButton* btnVerify = nullptr;
    QCheckBox* chkAlways = nullptr;
    QAbstractButton* btnClose = nullptr;
    QAbstractButton* btnExit = nullptr;
    QAbstractButton* btnNext = nullptr;
    QLabel* lblStage = nullptr;
    QProgressBar* barStage = nullptr;
};

// The download wizard: a view of the core's wizard sequences. Next and
// Verify run a sequence of the core; the window shows its messages and
// keeps its own port and file choice until Next hands them over.
class frmWizard : public QDialog {
    Q_OBJECT
public:
    frmWizard(session::Session& session, ui::FileDialog& dialog, QWidget* parent = nullptr);

    // Ends the program; by default QCoreApplication::quit.
    std::function<void()> requestQuit;

    // Asks `question`, whether to stop the Next sequence (it says what the
    // stop leaves in the flash); by default a Yes/No box. True for Yes.
    std::function<bool(const QString& question)> confirmStop;

    // The message shown, exactly, CR LF included. The text area keeps its
    // lines but not the CR of each line end, so this is the text to compare.
    const QString& message() const { return message_; }

    // Close, Escape and the window's close control. While the Next sequence
    // runs it first asks; a stop then takes effect after the frame on the
    // wire and the window closes once the sequence is over, and No lets the
    // sequence go on as if nothing was asked. During Verify it stops without
    // asking. After Exit it closes at once.
    void reject() override;

private:
    void load();
    void bindControls();
    void showMessage(flow::WizardMessage m);
    void showStage(flow::WizardMessage m);
    QString openFailureLine() const;

    void btnNext_Click();
    void btnVerify_Click();
    void btnChooseFile_Click();
    void btnExit_Click();
    void runSequence(const std::function<void()>& sequence);
    void logProtocol(const QString& what);
    bool askToStop();

    session::Session& session_;
    ui::FileDialog& dialog_;
    flow::WizardFlow flow_;
    QString message_;
    bool running_ = false;         // a sequence of this window is on the stack
    bool programming_ = false;     // ... and it is the Next sequence
    bool closeRequested_ = false;  // close once it has returned
    bool ending_ = false;          // Exit: the program ends, close at once

    WizardControls c_;
};

// Opens a fresh wizard modally over `parent`, with a file dialog of its own,
// and returns once it has been closed and is gone. `quit` ends the program.
void openWizard(session::Session& session, QWidget* parent, std::function<void()> quit);

}  // namespace ui
