#include "ui/MainWindow.h"

#include "ui/FileDialog.h"
#include "ui/Clicks.h"
#include "link/PortNames.h"
#include "ui/ElidedLabel.h"
#include "ui/ListPicks.h"
#include "ui/MainForm.h"
#include "ui/PortField.h"
#include "ui/WizardWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>

namespace ui {

namespace {

using session::Text;

// The buttons that start an operation of the core, and the operation.
struct OperationButton {
    const char* name;
    void (*op)(session::Session&);
};
constexpr OperationButton OperationButtons[] = {
    {"btnComm", ops::btnComm_Click},
    {"btnAlog", ops::btnAlog_Click},
    {"btnDownloadAlog", ops::btnDownloadAlog_Click},
    {"btnStack", ops::btnStack_Click},
    {"btnRunAlog", ops::btnRunAlog_Click},
    {"btnHand", ops::btnHand_Click},
    {"btnErase", ops::btnErase_Click},
    {"btnDownUSer", ops::btnDownUSer_Click},
    {"btnVerify", ops::btnVerify_Click},
    {"btnRead", ops::btnRead_Click},
    {"btnWrite", ops::btnWrite_Click},
};

// Controls that the session never disables but that must wait while an
// operation runs: a second operation, a new port or file, or the wizard
// would act on the target or on the inputs of the running operation.
constexpr const char* IdleOnly[] = {
    "btnComm", "btnWiz", "btnAlogChoose", "Command1", "cmbSer", "txtAddrs", "txtDat", "cmbBytes", "txtHandAdr",
};

// The input fields: the user types into them, the session holds the text.
constexpr Text InputFields[] = {Text::cmbSer, Text::txtAddrs, Text::txtDat, Text::cmbBytes, Text::txtHandAdr};

struct LevelOption {
    const char* name;
    serial::Level level;
};
constexpr LevelOption LevelOptions[] = {
    {"opt1", serial::Level::None},
    {"opt2", serial::Level::Normal},
    {"opt3", serial::Level::All},
};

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
        if (box->currentText() == value)
            return;
        const int item = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0 && item != box->currentIndex())
            box->setCurrentIndex(item);
        if (box->currentText() != value)
            box->setEditText(value);
    }
}

}  // namespace

frmMain::frmMain(session::Session& session, ui::FileDialog& dialog, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , dialog_(dialog)
{
    openWizard = [this](QWidget* parent) { ui::openWizard(session_, parent, [this] { endProgram(); }); };
    requestQuit = [] { QCoreApplication::quit(); };
    schedule = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };

    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("HC08 Download Tool"));
    buildMainForm(*this);
    findControls();
    showSession();
    bindSessionToView();
    bindViewToSession();
    bindLog();
}

void frmMain::findControls()
{
    for (int i = 0; i < session::TextCount; ++i)
        textWidgets_[i] = findChild<QWidget*>(QString::fromLatin1(session::TextNames[i]));
    for (int i = 0; i < session::ButtonCount; ++i)
        buttons_[i] = findChild<QAbstractButton*>(QString::fromLatin1(session::ButtonNames[i]));
    for (const char* name : IdleOnly)
        idleOnly_ << findChild<QWidget*>(QString::fromLatin1(name));
    log_ = findChild<QListWidget*>(QStringLiteral("List"));
    dump_ = findChild<QListWidget*>(QStringLiteral("lstDump"));
    bar_ = findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    stop_ = findChild<QAbstractButton*>(QStringLiteral("btnStop"));
    portPicks_ = new ListPicks(qobject_cast<QComboBox*>(textWidgets_[int(Text::cmbSer)]));
}

// The state the session starts with, before any signal is connected, so
// that filling the lists is not taken for typing.
void frmMain::showSession()
{
    fillPortField(qobject_cast<QComboBox*>(textWidgets_[int(Text::cmbSer)]), serial::portList());
    for (int i = 0; i < session::TextCount; ++i)
        showText(Text(i));
    refreshEnabled();
    bar_->setValue(session_.progress());
    showDump();

    serial::StatusLog& log = session_.log();
    log_->addItems(log.lines());
    showLogSelection(log.selected());
    for (const LevelOption& o : LevelOptions)
        findChild<QRadioButton*>(QString::fromLatin1(o.name))->setChecked(o.level == log.level());
}

void frmMain::bindSessionToView()
{
    connect(&session_, &session::Session::textChanged, this, &frmMain::showText);
    connect(&session_, &session::Session::enabledChanged, this, &frmMain::refreshEnabled);
    connect(&session_, &session::Session::busyChanged, this, &frmMain::refreshEnabled);
    connect(&session_, &session::Session::progressChanged, bar_, &QProgressBar::setValue);
    connect(&session_, &session::Session::dumpChanged, this, &frmMain::showDump);
}

void frmMain::bindViewToSession()
{
    for (const OperationButton& b : OperationButtons) {
        auto* button = findChild<QAbstractButton*>(QString::fromLatin1(b.name));
        connect(button, &QAbstractButton::clicked, this, [this, button, op = b.op] { runOperation(button, op); });
    }
    connect(findChild<QAbstractButton*>(QStringLiteral("Command1")), &QAbstractButton::clicked, this,
            [this] { chooseFile(Text::txtDownFile, &session::Session::chooseUserFile); });
    connect(findChild<QAbstractButton*>(QStringLiteral("btnAlogChoose")), &QAbstractButton::clicked, this,
            [this] { chooseFile(Text::lblFilename, &session::Session::chooseAlgorithm); });
    connect(findChild<QAbstractButton*>(QStringLiteral("btnWiz")), &QAbstractButton::clicked, this,
            [this] { openWizard(this); });
    connect(findChild<QAbstractButton*>(QStringLiteral("btnExit")), &QAbstractButton::clicked, this,
            &frmMain::endProgram);
    // Stop (or Esc) ends the running operation at its next boundary.
    connect(stop_, &QAbstractButton::clicked, this, [this] { session_.cancel(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, stop_, &QAbstractButton::click);

    // Typing goes into the session as it happens.
    for (Text t : InputFields) {
        QWidget* w = textWidgets_[int(t)];
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            connect(edit, &QLineEdit::textEdited, this, [this, t](const QString& s) { session_.setText(t, s); });
        else if (auto* box = qobject_cast<QComboBox*>(w))
            connect(box, &QComboBox::editTextChanged, this, [this, t](const QString& s) { session_.setText(t, s); });
    }
    // Only a pick from the port list is saved, typed text is not.
    connect(portPicks_, &ListPicks::picked, this, [this](const QString& text) { session_.pickPort(text); });

    for (const LevelOption& o : LevelOptions) {
        auto* option = findChild<QRadioButton*>(QString::fromLatin1(o.name));
        connect(option, &QRadioButton::toggled, this, [this, level = o.level](bool on) {
            if (on)
                session_.log().setLevel(level);
        });
    }
}

void frmMain::bindLog()
{
    serial::StatusLog& log = session_.log();
    connect(&log, &serial::StatusLog::appended, this, [this](const QString& line) { log_->addItem(line); });
    connect(&log, &serial::StatusLog::trimmed, this, [this](int count) { log_->model()->removeRows(0, count); });
    connect(&log, &serial::StatusLog::selectionChanged, this, &frmMain::showLogSelection);
    connect(&log, &serial::StatusLog::levelChanged, this, [this](serial::Level level) {
        for (const LevelOption& o : LevelOptions)
            if (o.level == level)
                findChild<QRadioButton*>(QString::fromLatin1(o.name))->setChecked(true);
    });
}

void frmMain::showText(Text t)
{
    setWidgetText(textWidgets_[int(t)], session_.text(t));
}

// Each button shows the session's state, except that nothing but Exit and
// the level options can be used while an operation runs.
void frmMain::refreshEnabled()
{
    const bool idle = !session_.busy();
    for (int i = 0; i < session::ButtonCount; ++i)
        buttons_[i]->setEnabled(idle && session_.enabled(session::Button(i)));
    for (QWidget* w : idleOnly_)
        w->setEnabled(idle);
    stop_->setEnabled(!idle);
}

void frmMain::showDump()
{
    dump_->clear();
    dump_->addItems(session_.dump());
}

// The newest line is selected and brought into view; -1 selects nothing.
void frmMain::showLogSelection(int index)
{
    if (index < 0 || index >= log_->count()) {
        log_->setCurrentRow(-1);
        log_->clearSelection();
        return;
    }
    log_->setCurrentRow(index);
    log_->scrollToItem(log_->item(index));
}

// Every control is disabled while the operation runs, which takes the
// focus away; it goes back to the button that started it, or, when that
// button is disabled now, to the next control that can take it.
void frmMain::runOperation(QAbstractButton* button, void (*op)(session::Session&))
{
    if (!session_.runExclusive([this, op] { op(session_); }) || ending_)
        return;
    QWidget* next = button;
    while (!next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(this)) {
        next = next->nextInFocusChain();
        if (next == button || next == this)
            return;
    }
    next->setFocus(Qt::OtherFocusReason);
}

void frmMain::chooseFile(Text preset, void (session::Session::*choose)(const QString&))
{
    if (const auto path = dialog_.open(session_.text(preset)))
        (session_.*choose)(*path);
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
    QMetaObject::invokeMethod(this, [this] { runStartup(); }, Qt::QueuedConnection);
}

void frmMain::runStartup()
{
    if (!ending_ && session_.wizardAtStartup())
        openWizard(this);
    StartupDone = true;
}

void frmMain::closeEvent(QCloseEvent* e)
{
    endProgram();
    e->accept();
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
    disconnect(&session_, nullptr, bar_, nullptr);
}

}  // namespace ui
