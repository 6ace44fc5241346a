#include "ui/WizardWindow.h"

#include "link/PortNames.h"
#include "session/Defaults.h"
#include "session/Session.h"
#include "session/SettingsStore.h"
#include "ui/AppIcon.h"
#include "ui/Controls.h"
#include "ui/ElidedLabel.h"
#include "ui/FileDialog.h"
#include "ui/ListPicks.h"
#include "ui/PortField.h"
#include "ui/QtFileDialog.h"
#include "ui/StopQuestion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

namespace {

using flow::WizardMessage;

// The stages of the sequences, named under the progress bar while their
// message is shown. The stages without a measure of their own show a busy
// bar; the others show the progress of the operation.
struct Stage {
    WizardMessage message;
    const char* name;
    bool measured;
};
// clang-format off
constexpr Stage Stages[] = {
    {WizardMessage::Starting, "Opening the port", false},
    {WizardMessage::Loading, "Loading the algorithm", true},
    {WizardMessage::Erasing, "Erasing the flash", false},
    {WizardMessage::Programming, "Programming", true},
    {WizardMessage::Verifying, "Verifying", true},
};
// clang-format on

using controls::button;
using controls::keepPlaceWhenHidden;
using controls::label;
using controls::named;

// The message area: large type, disabled so that its text can be neither
// edited nor selected, but drawn in the normal text colour to stay legible.
// Wide and high enough for the longest message where the screen has the
// room; on a small one it gives way, wrapping its lines and scrolling.
class MessageArea final : public QPlainTextEdit {
public:
    MessageArea()
    {
        QFont f = font();
        f.setPointSize(12);
        setFont(f);
        setReadOnly(true);
        setEnabled(false);
        QPalette p = palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        setPalette(p);
    }

    QSize sizeHint() const override
    {
        const QString longest = QStringLiteral("Remember to Turn off the power and slide the Pgm/Run to the right");
        return {fontMetrics().horizontalAdvance(longest) + 48, 380};
    }

    QSize minimumSizeHint() const override
    {
        const QString shortest = QStringLiteral("OK There was a problem Getting Started ");
        return {fontMetrics().horizontalAdvance(shortest) + 48, 6 * fontMetrics().lineSpacing() + 2 * frameWidth()};
    }
};

QPlainTextEdit* messageArea(QWidget* form) { return named(form, "txtMainBox", new MessageArea); }

// The frame with the port and file choice.
QGroupBox* stepFrame(QWidget* form, WizardControls& c)
{
    auto* frame = named(form, "frmStepA", new QGroupBox(QStringLiteral("...")));
    auto* port = named(frame, "cmbSer", new QComboBox);
    c.cmbSer = port;
    port->setEditable(true);
    port->setInsertPolicy(QComboBox::NoInsert);
    auto* file = named(frame, "txtDownFile", new ElidedLabel);
    c.txtDownFile = file;
    c.btnChooseFile = button(frame, "btnChooseFile", "Choose Download File");
    file->setFrameShape(QFrame::StyledPanel);
    file->setFrameShadow(QFrame::Sunken);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(label(frame, "Label2", "Serial Port"), 0, 0);
    grid->addWidget(port, 0, 1, Qt::AlignLeft);
    grid->addWidget(label(frame, "Label9", "Download File:"), 1, 0);
    grid->addWidget(c.btnChooseFile, 1, 1);
    grid->addWidget(file, 2, 0, 1, 2);
    keepPlaceWhenHidden(frame);
    return frame;
}

// The stage's name over a progress bar, below the message area; hidden
// until a sequence starts.
QLayout* stageRow(QWidget* form, WizardControls& c)
{
    QLabel* stage = label(form, "lblStage");
    QProgressBar* bar = controls::progressBar(form, "barStage");
    c.lblStage = stage;
    c.barStage = bar;
    for (QWidget* w : {static_cast<QWidget*>(stage), static_cast<QWidget*>(bar)}) {
        keepPlaceWhenHidden(w);
        w->hide();
    }
    auto* row = new QVBoxLayout;
    row->addWidget(stage);
    row->addWidget(bar);
    return row;
}

// Message area on the left, the frame and Verify on the right, the stage
// and its progress below, a row of four controls along the bottom.
WizardControls buildWizardForm(QWidget* form)
{
    WizardControls c;
    c.btnVerify = button(form, "btnVerify", "Verify Program");
    keepPlaceWhenHidden(c.btnVerify);
    c.btnVerify->hide();

    auto* right = new QVBoxLayout;
    c.frmStepA = stepFrame(form, c);
    right->addWidget(c.frmStepA);
    right->addWidget(c.btnVerify);
    right->addStretch();

    c.chkAlways = named(form, "chkAlways", new QCheckBox(QStringLiteral("Run Wizard at startup")));
    c.btnClose = button(form, "btnClose", "Close Wizard - Goto Expert Mode");
    c.btnExit = button(form, "btnExit", "Exit Utility");
    c.btnNext = button(form, "btnNext", "Next -> (Start Programming)");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(c.chkAlways);
    bottom->addStretch();
    for (QAbstractButton* b : {c.btnClose, c.btnExit, c.btnNext})
        bottom->addWidget(b);

    c.txtMainBox = messageArea(form);
    auto* grid = new QGridLayout(form);
    grid->addWidget(c.txtMainBox, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->addLayout(stageRow(form, c), 1, 0, 1, 2);
    grid->addLayout(bottom, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    return c;
}

}  // namespace

frmWizard::frmWizard(session::Session& session, ui::FileDialog& dialog, QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , dialog_(dialog)
    , flow_(session)
{
    requestQuit = [] { QCoreApplication::quit(); };
    confirmStop = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };

    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QStringLiteral("HC08-Download Wizard"));
    setWindowIcon(appIcon());
    c_ = buildWizardForm(this);
    load();
    bindControls();
}

// Every opening starts from the settings store and the instructions.
void frmWizard::load()
{
    c_.chkAlways->setChecked(session_.wizardAtStartup());
    // A port picked from the list goes to the store at once, a typed one
    // when Next uses it; either reaches the main window only through Next.
    connect(new ListPicks(c_.cmbSer), &ListPicks::picked, this,
            [this](const QString& text) { session_.saveSetting(session::Key::Serial, text); });
    fillPortField(c_.cmbSer, serial::portList());
    controls::showInCombo(c_.cmbSer, session_.settings().read(session::Key::Serial, session::DefaultPort));
    c_.txtDownFile->setPath(session_.settings().read(session::Key::Filename, session::DefaultUserFile));
    showMessage(WizardMessage::Instructions);
}

void frmWizard::bindControls()
{
    connect(&flow_, &flow::WizardFlow::message, this, &frmWizard::showMessage);
    connect(&session_, &session::Session::progressChanged, c_.barStage, [this](int percent) {
        if (c_.barStage->maximum() > 0)
            c_.barStage->setValue(percent);
    });
    connect(c_.btnNext, &QAbstractButton::clicked, this, &frmWizard::btnNext_Click);
    // Enter in the port field is the Next that the typed port asks for.
    clickOnEnter(c_.cmbSer, c_.btnNext);
    connect(c_.btnVerify, &QAbstractButton::clicked, this, &frmWizard::btnVerify_Click);
    connect(c_.btnChooseFile, &QAbstractButton::clicked, this, &frmWizard::btnChooseFile_Click);
    connect(c_.chkAlways, &QCheckBox::clicked, this, [this](bool on) { session_.setWizardAtStartup(on); });
    connect(c_.btnClose, &QAbstractButton::clicked, this, &frmWizard::reject);
    connect(c_.btnExit, &QAbstractButton::clicked, this, &frmWizard::btnExit_Click);
}

void frmWizard::showMessage(WizardMessage m)
{
    showStage(m);
    message_ = flow::wizardText(m);
    if (m == WizardMessage::PortProblem && !session_.openFailure().isEmpty())
        message_ += QStringLiteral("\r\n") + openFailureLine();
    c_.txtMainBox->setPlainText(message_);
}

// Why the port did not open, as the log says it: power cycling does not
// mend a wrong name. "cannot open 3 (/dev/ttyS2): no such device"
QString frmWizard::openFailureLine() const
{
    const QString port = session_.text(session::Text::cmbSer);
    const QString device = serial::portDeviceName(port);
    QString why = session_.openFailure();
    why[0] = why[0].toLower();
    return QStringLiteral("cannot open ") + port + (device == port ? QString() : QStringLiteral(" (") + device + ")")
           + QStringLiteral(": ") + why;
}

// A stage's message names it over the bar; an outcome leaves the last
// stage's name and how far it got in view.
void frmWizard::showStage(WizardMessage m)
{
    c_.barStage->setRange(0, 100);
    c_.barStage->setValue(session_.progress());
    for (const Stage& s : Stages) {
        if (s.message != m)
            continue;
        c_.lblStage->setText(QString::fromLatin1(s.name));
        if (!s.measured)
            c_.barStage->setRange(0, 0);  // busy
        c_.lblStage->show();
        c_.barStage->show();
    }
}

void frmWizard::btnNext_Click()
{
    if (session_.busy())
        return;  // the Verify sequence runs
    c_.btnNext->setEnabled(false);
    c_.frmStepA->hide();
    std::optional<WizardMessage> outcome;
    programming_ = true;
    // The expert window's "Classic frames" holds for the wizard too.
    flow_.setProtocolChoice({session_.classicFrames()});
    const QString port = c_.cmbSer->currentText();
    session_.savePort(port);
    // It erases anyway: an erased part takes eight $FF, a secured one is
    // erased, whatever the expert window's openings sent.
    session_.setSecurityCode(session::Session::ErasedCode);
    runSequence([this, &outcome, &port] {
        outcome = flow_.next(port, session_.findUserFile(c_.txtDownFile->text()),
                             session_.text(session::Text::lblFilename), session_.text(session::Text::txtHandAdr));
    });
    programming_ = false;
    if (outcome == WizardMessage::Programmed)
        logProtocol(QStringLiteral("Programmed"));
    // So that another file or port can be chosen.
    if (outcome == WizardMessage::ReadProblem || outcome == WizardMessage::PortProblem)
        c_.frmStepA->show();
    if (flow_.verifyOffered())
        c_.btnVerify->show();
    c_.btnNext->setEnabled(true);
    c_.btnNext->setFocus(Qt::OtherFocusReason);  // it lost the focus when disabled
}

void frmWizard::btnVerify_Click()
{
    if (session_.busy())
        return;  // the Next sequence runs
    std::optional<WizardMessage> outcome;
    runSequence([this, &outcome] { outcome = flow_.verify(); });
    if (outcome == WizardMessage::Verified)
        logProtocol(QStringLiteral("Verified"));
    if (outcome == WizardMessage::VerifyProblem)
        c_.btnNext->setEnabled(true);
}

// The protocol and the rate the sequence ended at, as the command line's
// closing line names them: "Programmed (checked protocol, 57600 baud)".
void frmWizard::logProtocol(const QString& what)
{
    if (const loader::Protocol* protocol = flow_.protocol())
        session_.log().normal(what + QStringLiteral(" (") + protocol->name(session_) + QStringLiteral(")"));
}

// Runs a sequence of the core. Clicks that arrive while it waits run inside
// it, so a close there only marks the window, and it closes here, once the
// sequence has returned.
void frmWizard::runSequence(const std::function<void()>& sequence)
{
    running_ = true;
    sequence();
    running_ = false;
    if (closeRequested_)
        QDialog::reject();
}

// The file goes to the store at once and to the main window at Next.
void frmWizard::btnChooseFile_Click()
{
    const auto path = dialog_.open(controls::dialogPreset(session_.findUserFile(c_.txtDownFile->text())));
    if (!path)
        return;  // cancelled: nothing changes
    c_.txtDownFile->setPath(*path);
    session_.saveSetting(session::Key::Filename, *path);
}

void frmWizard::reject()
{
    if (running_ && !ending_) {
        if (closeRequested_ || (programming_ && !askToStop()))
            return;
        closeRequested_ = true;
        session_.cancel();
        return;
    }
    QDialog::reject();
}

bool frmWizard::askToStop()
{
    return askHoldingTheWait(session_, [this] { return confirmStop(flow::stopQuestion(flow_.flashState())); });
}

// Ends the program at once: the waiting exchange gives up, and the window
// closes now, also while its sequence unwinds, since the program's end
// closes every window and a window that refused would stop it. The window
// itself is deleted only after its modal loop has returned.
void frmWizard::btnExit_Click()
{
    ending_ = true;
    session_.cancel();
    requestQuit();
    QDialog::reject();
}

void openWizard(session::Session& session, QWidget* parent, std::function<void()> quit)
{
    QtFileDialog dialog;
    frmWizard wizard(session, dialog, parent);
    dialog.setParentWidget(&wizard);
    if (quit)
        wizard.requestQuit = std::move(quit);
    wizard.exec();
}

}  // namespace ui
