#include "ui/MainWindow.h"

#include "link/PortNames.h"
#include "ui/AppIcon.h"
#include "ui/Clicks.h"
#include "ui/ClockFields.h"
#include "ui/Controls.h"
#include "ui/ElidedLabel.h"
#include "ui/FileDialog.h"
#include "ui/ListPicks.h"
#include "ui/MainForm.h"
#include "ui/PartChoice.h"
#include "ui/PortField.h"
#include "ui/StopQuestion.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>

namespace ui {

namespace {

using session::Text;

using session::Button;

// The buttons whose enabled state the session holds, and their operation.
struct OperationButton {
    Button button;
    void (*op)(session::Session&);
};
// clang-format off
constexpr OperationButton OperationButtons[] = {
    {Button::btnAlog, ops::btnAlog_Click},
    {Button::btnDownloadAlog, ops::btnDownloadAlog_Click},
    {Button::btnStack, ops::btnStack_Click},
    {Button::btnRunAlog, ops::btnRunAlog_Click},
    {Button::btnHand, ops::btnHand_Click},
    {Button::btnErase, ops::btnErase_Click},
    {Button::btnDownUSer, ops::btnDownUSer_Click},
    {Button::btnVerify, ops::btnVerify_Click},
    {Button::btnRead, ops::btnRead_Click},
    {Button::btnWrite, ops::btnWrite_Click},
};
// clang-format on

// What ending the program leaves, by the operation that runs; the others
// leave the flash as it was.
struct StopText {
    Button button;
    const char* question;
};
// clang-format off
constexpr StopText StopTexts[] = {
    {Button::btnErase, "End the program? The erase ends first: the flash will be left erased, without a program."},
    {Button::btnDownUSer, "End the program? The programming stops: the flash will be left partly programmed."},
};
// clang-format on
constexpr const char* StopOther = "End the program? The running operation stops; the flash stays as it was.";

// The input fields: the user types into them, the session holds the text.
constexpr Text InputFields[] = {Text::cmbSer, Text::txtAddrs, Text::txtDat, Text::cmbBytes, Text::txtHandAdr};

// opt1..opt3, in the order of MainControls::opt.
constexpr serial::Level LevelOptions[] = {serial::Level::None, serial::Level::Normal, serial::Level::All};

// Shows `value` in a label, a button caption, a text field or the field of
// a drop-down list. Fields are only written when they differ, so that the
// echo of the user's own typing does not move the cursor.
void setWidgetText(QWidget* w, const QString& value)
{
    if (auto* path = qobject_cast<ElidedLabel*>(w)) {
        path->setPath(value);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != value)
            edit->setText(value);
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        controls::showInCombo(box, value);
    }
}

}  // namespace

frmMain::frmMain(session::Session& session, ui::FileDialog& dialog, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , dialog_(dialog)
{
    openWizard = [this](QWidget* owner) { ui::openWizard(session_, owner, [this] { endProgram(); }); };
    requestQuit = [] { QCoreApplication::quit(); };
    confirmStop = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    schedule = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };

    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("HC08 Download Tool"));
    setWindowIcon(appIcon());
    c_ = buildMainForm(*this);
    findControls();
    showSession();
    bindSessionToView();
    bindViewToSession();
    bindLog();
}

// Controls that the session never disables but that must wait while an
// operation runs: a second operation, a new port or file, or the wizard
// would act on the target or on the inputs of the running operation.
void frmMain::findControls()
{
    idleOnly_ = {c_.btnComm, c_.btnWiz, c_.btnAlogChoose, c_.Command1, c_.chkClassic};
    for (Text t : InputFields)
        idleOnly_ << c_.text[int(t)];
    portPicks_ = new ListPicks(c_.cmbSer);
    openingInputs_ = {c_.cmbPart, c_.txtClock, c_.cmbDivide, c_.chkFileCode};
}

// The state the session starts with, before any signal is connected, so
// that filling the lists is not taken for typing.
void frmMain::showSession()
{
    fillPortField(c_.cmbSer, serial::portList());
    for (int i = 0; i < session::TextCount; ++i)
        showText(Text(i));
    refreshEnabled();
    c_.ProgressBar1->setValue(session_.progress());
    c_.chkClassic->setChecked(session_.classicFrames());
    c_.chkFileCode->setChecked(session_.codeFromFile());
    new PartChoice(session_, c_.cmbPart);
    new ClockFields(session_, c_.txtClock, c_.cmbDivide);
    showDump();

    serial::StatusLog& log = session_.log();
    c_.List->addItems(log.lines());
    showLogSelection(log.selected());
    for (std::size_t i = 0; i < c_.opt.size(); ++i)
        c_.opt[i]->setChecked(LevelOptions[i] == log.level());
}

void frmMain::bindSessionToView()
{
    connect(&session_, &session::Session::textChanged, this, &frmMain::showText);
    connect(&session_, &session::Session::enabledChanged, this, &frmMain::refreshEnabled);
    connect(&session_, &session::Session::busyChanged, this, &frmMain::refreshEnabled);
    connect(&session_, &session::Session::progressChanged, c_.ProgressBar1, &QProgressBar::setValue);
    connect(&session_, &session::Session::dumpChanged, this, &frmMain::showDump);
}

void frmMain::bindViewToSession()
{
    auto bindOperation = [this](QAbstractButton* button, void (*op)(session::Session&)) {
        connect(button, &QAbstractButton::clicked, this, [this, button, op] { runOperation(button, op); });
    };
    bindOperation(c_.btnComm, ops::btnComm_Click);
    for (const OperationButton& b : OperationButtons)
        bindOperation(c_.button[int(b.button)], b.op);
    connect(c_.Command1, &QAbstractButton::clicked, this,
            [this] { chooseFile(Text::txtDownFile, &session::Session::chooseUserFile); });
    connect(c_.btnAlogChoose, &QAbstractButton::clicked, this,
            [this] { chooseFile(Text::lblFilename, &session::Session::chooseAlgorithm); });
    connect(c_.btnWiz, &QAbstractButton::clicked, this, [this] { openWizard(this); });
    connect(c_.chkClassic, &QCheckBox::clicked, this, [this](bool on) { session_.setClassicFrames(on); });
    connect(c_.chkFileCode, &QCheckBox::toggled, this, [this](bool on) { session_.setCodeFromFile(on); });
    connect(c_.btnReadFile, &QAbstractButton::clicked, this, &frmMain::readFlashToFile);
    connect(c_.btnExit, &QAbstractButton::clicked, this, &frmMain::endProgram);
    // Stop (or Esc) ends the running operation at its next boundary.
    connect(c_.btnStop, &QAbstractButton::clicked, this, [this] { session_.cancel(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, c_.btnStop, &QAbstractButton::click);

    // Typing goes into the session as it happens.
    for (Text t : InputFields) {
        QWidget* w = c_.text[int(t)];
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            connect(edit, &QLineEdit::textEdited, this, [this, t](const QString& s) { session_.setText(t, s); });
        else if (auto* box = qobject_cast<QComboBox*>(w))
            connect(box, &QComboBox::editTextChanged, this, [this, t](const QString& s) { session_.setText(t, s); });
    }
    // Only a pick from the port list is saved, typed text is not.
    connect(portPicks_, &ListPicks::picked, this, [this](const QString& text) { session_.pickPort(text); });

    for (std::size_t i = 0; i < c_.opt.size(); ++i) {
        connect(c_.opt[i], &QRadioButton::toggled, this, [this, level = LevelOptions[i]](bool on) {
            if (on)
                session_.log().setLevel(level);
        });
    }
}

void frmMain::bindLog()
{
    serial::StatusLog& log = session_.log();
    connect(&log, &serial::StatusLog::appended, this, [this](const QString& line) { c_.List->addItem(line); });
    connect(&log, &serial::StatusLog::trimmed, this, [this](int count) { c_.List->model()->removeRows(0, count); });
    connect(&log, &serial::StatusLog::selectionChanged, this, &frmMain::showLogSelection);
    connect(&log, &serial::StatusLog::levelChanged, this, [this](serial::Level level) {
        for (std::size_t i = 0; i < c_.opt.size(); ++i)
            if (LevelOptions[i] == level)
                c_.opt[i]->setChecked(true);
    });
    // A smaller list (after un-maximising, say) keeps its top line, which
    // would push the newest line out of view.
    c_.List->viewport()->installEventFilter(this);
}

bool frmMain::eventFilter(QObject* watched, QEvent* e)
{
    // Queued: the list lays out its lines and scroll range after the
    // resize has been delivered.
    if (watched == c_.List->viewport() && e->type() == QEvent::Resize) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QListWidgetItem* current = c_.List->currentItem())
                    c_.List->scrollToItem(current);
                else
                    c_.List->scrollToBottom();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}

void frmMain::showText(Text t)
{
    setWidgetText(c_.text[int(t)], session_.text(t));
    if (t == Text::btnComm)
        refreshEnabled();
}

// Each button shows the session's state, except that nothing but Exit and
// the level options can be used while an operation runs.
void frmMain::refreshEnabled()
{
    const bool idle = !session_.busy();
    for (int i = 0; i < session::ButtonCount; ++i)
        c_.button[i]->setEnabled(idle && session_.enabled(session::Button(i)));
    for (QWidget* w : idleOnly_)
        w->setEnabled(idle);
    // The port keeps the rate and the code it was opened with: those change
    // while it is closed.
    for (QWidget* w : openingInputs_)
        w->setEnabled(idle && !session_.portOpen());
    c_.btnStop->setEnabled(!idle);
    // The read needs the loader, as the handshake does.
    c_.btnReadFile->setEnabled(idle && session_.enabled(Button::btnHand));
}

void frmMain::showDump()
{
    c_.lstDump->clear();
    c_.lstDump->addItems(session_.dump());
}

// The newest line is selected and brought into view; -1 selects nothing.
void frmMain::showLogSelection(int index)
{
    if (index < 0 || index >= c_.List->count()) {
        c_.List->setCurrentRow(-1);
        c_.List->clearSelection();
        return;
    }
    c_.List->setCurrentRow(index);
    c_.List->scrollToItem(c_.List->item(index));
}

// Every control is disabled while the operation runs, which takes the
// focus away; it goes back to the button that started it, or, when that
// button is disabled now, to the next control that can take it.
void frmMain::runOperation(QAbstractButton* button, const std::function<void(session::Session&)>& op)
{
    if (session_.busy())
        return;
    running_ = button;
    session_.runExclusive([this, &op] { op(session_); });
    running_ = nullptr;
    if (ending_)
        return;
    QWidget* next = button;
    while (!next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(this)) {
        next = next->nextInFocusChain();
        if (next == button || next == this)
            return;
    }
    next->setFocus(Qt::OtherFocusReason);
}

// Asks for the file first, in the folder of the last one or of the
// download file; the read then runs as the other operations do.
void frmMain::readFlashToFile()
{
    const QString folder = QFileInfo(session_.findUserFile(session_.text(Text::txtDownFile))).absolutePath();
    const QString preset = lastRead_.isEmpty() ? QDir(folder).filePath(QStringLiteral("flash.s19")) : lastRead_;
    const auto path = dialog_.save(preset);
    if (!path)
        return;
    lastRead_ = *path;
    runOperation(c_.btnReadFile, [file = *path](session::Session& s) { ops::readFlashToFile(s, file); });
}

void frmMain::chooseFile(Text preset, void (session::Session::*choose)(const QString&))
{
    // The dialog opens where the file is read from: a bare algorithm name
    // beside the program, a user file where findUserFile finds it.
    const QString current = session_.text(preset);
    QString found = current;
    if (preset == Text::txtDownFile)
        found = session_.findUserFile(current);
    else if (QFileInfo(current).isRelative() && !session_.programDir().isEmpty())
        found = QDir(session_.programDir()).filePath(current);
    if (const auto path = dialog_.open(controls::dialogPreset(QFileInfo::exists(found) ? found : current)))
        (session_.*choose)(*path);
}

QSize frmMain::sizeHint() const
{
    const int more = listHeight(c_.List, LogLinesOpened) - listHeight(c_.List, LogLinesAtLeast);
    return QWidget::sizeHint() + QSize(0, more);
}

bool frmMain::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        queueStartup();
    return QWidget::event(e);
}

// An activation that does not come soon after the first show is not waited
// for any longer.
void frmMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    schedule(ActivationWaitMs, [this] { queueStartup(); });
}

// The first activation opens the wizard unless the user turned that off.
// It runs from the event loop, not inside the activation event, so that the
// wizard's modal loop does not nest in the window system's handler.
void frmMain::queueStartup()
{
    if (StartupDone || startupQueued_)
        return;
    startupQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { runStartup(); }, Qt::QueuedConnection);
}

void frmMain::runStartup()
{
    if (!ending_ && session_.wizardAtStartup())
        openWizard(this);
    StartupDone = true;
}

// A close while an operation runs asks first, as the wizard's does: No goes
// on as if nothing was asked, Yes ends the program as Exit does.
void frmMain::closeEvent(QCloseEvent* e)
{
    if (session_.busy() && !ending_ && !askToEnd()) {
        e->ignore();
        return;
    }
    endProgram();
    e->accept();
}

bool frmMain::askToEnd()
{
    QString question = QString::fromLatin1(StopOther);
    for (const StopText& t : StopTexts)
        if (running_ && running_ == c_.button[int(t.button)])
            question = QString::fromLatin1(t.question);
    return askHoldingTheWait(session_, [&] { return confirmStop(question); });
}

// Exit and the window's close end the program and write nothing. An
// operation that runs stops after the frame on the wire; its last log lines
// reach only the session, not this window.
void frmMain::endProgram()
{
    if (ending_)
        return;
    ending_ = true;
    detachFromSession();
    session_.cancel();
    requestQuit();
}

void frmMain::detachFromSession()
{
    session_.disconnect(this);
    session_.log().disconnect(this);
    disconnect(&session_, nullptr, c_.ProgressBar1, nullptr);
}

}  // namespace ui
